/*
 * Derives settings with Setup() and checks the resulting fields: makeup gain, the character of
 * each model, colour and matrix switches, and the sidechain filters. Parameters are written
 * straight into an engine and take effect at the next Setup(), so a change is followed by that
 * call before anything is read. The tables reuse one engine for all their rows, which means a row
 * inherits whatever it does not set itself. The filter tests at the end bypass the engine and
 * judge the designed biquads by their response or by running samples through them.
 */
#include <gtest/gtest.h>

#include <complex>

#include "engine_fixture.h"

namespace orvel {
namespace {

using test::MakeEngine;

// At 4:1 a full-scale signal is 18 dB over the threshold and loses 18 * (1 - 1/4) = 13.5 dB;
// makeup gives back half of that, 6.75 dB.
TEST(Setup, MakeupRestoresHalfTheFullScaleReduction) {
    auto e = MakeEngine();
    e->type = 1;  // VCA, hard knee
    e->threshold = -18;
    e->ratio = 4;  // 4:1
    e->Setup();
    EXPECT_NEAR(test::Db(e->channel[0].makeupGain), 6.75, 1e-9);
    EXPECT_NEAR(test::Db(e->channel[1].makeupGain), 6.75, 1e-9);

    // autoGain is untouched here, so the source alone forces unity. It is put back to 0 afterwards
    // so that the second unity result comes from autoGain alone.
    e->sidechainSource = 1;
    e->Setup();
    EXPECT_EQ(e->channel[0].makeupGain, 1);

    e->sidechainSource = 0;
    e->autoGain = 0;
    e->Setup();
    EXPECT_EQ(e->channel[0].makeupGain, 1);
}

TEST(Setup, ModelCharacters) {
    auto e = MakeEngine();
    // With this flag off, type indexes the six models of the table, where 1 is FET and 3 is VCA;
    // the makeup test above leaves it alone and gets the VCA from 1.
    e->twoTypeMode = false;
    struct Case {
        double type, typeOption, ratio;
        double knee, detector, driveScale, slope, ratioValue, emphasis;
    };
    // The slope is 1/ratio - 1: 4:1 gives -0.75, 8:1 gives -0.875, 20:1 gives -0.95. An infinite
    // ratio gives -1 and is stored as ratioValue 0, so that field cannot be used as a divisor
    // without a check.
    const Case cases[] = {
        {0, 0, 4, 10, 1, 2.5, -0.75, 4, 0}, {1, 0, 0, 3, 0, 4, -0.75, 4, 0},  // FET: 1:1 runs at 4:1
        {1, 0, 5, 3, 0, 4, -0.875, 8, 0},                                     // 6:1 -> 8:1
        {1, 0, 9, 3, 0, 4, -0.95, 20, 0},                                     // inf:1 -> 20:1
        {1, 1, 2, 6, 0, 6, -0.95, 20, 0},                                     // All-Button
        {2, 0, 1, 18, 1, 3, -0.95, 20, 1},                                    // Vari-Mu: always "20:1"
        {3, 0, 9, 0, 1, 1.2, -1, 0, 0},                                       // VCA inf:1
        {4, 0, 4, 6, 2, 3, -0.75, 4, 1},    {5, 0, 4, 2, 0, 6, -0.75, 4, 1},
        {5, 1, 2, 0, 0, 8, -1, 0, 1},  // Nuke: inf:1, hard knee
    };
    for (const Case& c : cases) {
        e->type = c.type;
        e->typeOption = c.typeOption;
        e->ratio = c.ratio;
        e->Setup();
        SCOPED_TRACE(testing::Message() << "type " << c.type << " option " << c.typeOption << " ratio " << c.ratio);
        EXPECT_EQ(e->kneeDb, c.knee);
        EXPECT_EQ(e->detectorMode, c.detector);
        EXPECT_EQ(e->driveScale, c.driveScale);
        // 1/20 has no exact binary form, hence a tolerance here while the table constants around
        // it are compared exactly.
        EXPECT_NEAR(e->channel[0].slope, c.slope, 1e-12);
        EXPECT_EQ(e->channel[0].ratioValue, c.ratioValue);
        EXPECT_EQ(e->emphasisOn, c.emphasis);
    }
}

TEST(Setup, AllButtonTriplesTheAttack) {
    auto e = MakeEngine();
    e->twoTypeMode = false;
    e->type = 1;
    e->typeOption = 1;
    e->attack = 0;  // Fast 1
    e->Setup();
    // Three times 0.05 ms, the Fast 1 time this test takes as its base.
    EXPECT_NEAR(e->channel[0].attackMsEff, 0.15, 1e-12);
}

TEST(Setup, HarmonicsRules) {
    auto e = MakeEngine();
    e->twoTypeMode = false;
    struct Case {
        double type, harmonics;
        double asym, grAsym, dcBlock, optoFollow;
    };
    // Setting 0 takes the asymmetry from the model, 1 forces 0.35, and 2 removes both asymmetry
    // and gain-reduction bias. The DC blocker is on exactly in the rows where one of the two is
    // nonzero, because an asymmetric curve produces an offset.
    const Case cases[] = {
        {1, 0, 0, 0.0025, 1, 0},  // FET by type: bias follows the gain reduction only
        {1, 1, 0.35, 0.0025, 1, 0}, {1, 2, 0, 0, 0, 0}, {0, 0, 0.2, 0, 1, 1},
        {0, 1, 0.35, 0, 1, 1},      {0, 2, 0, 0, 0, 1},  // Opto odd keeps its gain-following drive
        {4, 1, 0.35, 0, 1, 0},
    };
    for (const Case& c : cases) {
        e->type = c.type;
        e->harmonics = c.harmonics;
        e->Setup();
        SCOPED_TRACE(testing::Message() << "type " << c.type << " harmonics " << c.harmonics);
        EXPECT_EQ(e->colorAsymmetry, c.asym);
        EXPECT_EQ(e->colorAsymmetryBase, c.asym);
        EXPECT_EQ(e->grAsymDepth, c.grAsym);
        EXPECT_EQ(e->colorDcBlock, c.dcBlock);
        EXPECT_EQ(e->optoColorFollow, c.optoFollow);
    }
}

TEST(Setup, SidechainFilterBelow20HzKeepsTheLastDesign) {
    auto e = MakeEngine();
    e->sidechainHpf = 20;
    e->Setup();
    // A copy, not a reference: if the second Setup() redesigned the filter, the comparison below
    // would show it. 20 Hz itself still counts as on.
    const Biquad kept = e->channel[0].scHpf1;
    EXPECT_EQ(e->scHpfOn, 1);

    e->sidechainHpf = 19;
    e->Setup();
    EXPECT_EQ(e->scHpfOn, 0);
    EXPECT_EQ(e->channel[0].scHpf1.b0, kept.b0);
    EXPECT_EQ(e->channel[0].scHpf1.a1, kept.a1);
    EXPECT_EQ(e->channel[1].scHpf1.a2, kept.a2);
}

TEST(Setup, SidechainStagesBySlope) {
    auto e = MakeEngine();
    const struct {
        double slope, biquad, four, onePole, q;
    } cases[] = {
        {0, 0, 0, 1, 0},
        {1, 1, 0, 0, 0.7071},
        {2, 1, 0, 1, 1.0},
        {3, 1, 1, 0, 0.5412},
    };
    // Slopes 0 to 3 build Butterworth filters of order 1 to 4: one-pole alone, one biquad, a
    // biquad of Q 1 plus the one-pole, and two biquads of which the first has Q 0.5412.
    for (const auto& c : cases) {
        e->sidechainHpfSlope = c.slope;
        e->Setup();
        EXPECT_EQ(e->scHpfBiquad, c.biquad);
        EXPECT_EQ(e->scHpf24, c.four);
        EXPECT_EQ(e->scHpfOnePole, c.onePole);
        if (c.q > 0) {
            Biquad ref;
            // 80 Hz and 48 kHz are the engine's own settings here; the same design call with the
            // same inputs must match bit for bit.
            DesignHighpass(ref, 80, c.q, 48000);
            EXPECT_EQ(e->channel[0].scHpf1.a1, ref.a1) << "slope " << c.slope;
        }
    }
}

// Cookbook designs checked against their magnitude responses.
double Magnitude(const Biquad& bq, double hz, double fs) {
    const double w = 2 * M_PI * hz / fs;
    // z1 is one sample of delay on the unit circle. The leading 1.0 in the denominator relies on
    // the coefficients being stored already divided by a0.
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    return std::abs((bq.b0 + bq.b1 * z1 + bq.b2 * z2) / (1.0 + bq.a1 * z1 + bq.a2 * z2));
}

TEST(Setup, FilterDesignResponses) {
    Biquad hp, shelf, peak;
    DesignHighpass(hp, 100, 0.7071, 48000);
    // At the corner the gain equals Q, and 0.7071 is -3.01 dB. The 25 Hz check lies two octaves
    // lower, hence about 24 dB.
    EXPECT_NEAR(test::Db(Magnitude(hp, 100, 48000)), -3.01, 0.02);
    EXPECT_NEAR(test::Db(Magnitude(hp, 10000, 48000)), 0, 0.01);
    EXPECT_NEAR(test::Db(Magnitude(hp, 25, 48000)), -24.1, 0.2);  // 12 dB per octave

    DesignLowShelf(shelf, 120, 6, 48000);
    EXPECT_NEAR(test::Db(Magnitude(shelf, 5, 48000)), 6, 0.05);
    EXPECT_NEAR(test::Db(Magnitude(shelf, 10000, 48000)), 0, 0.05);

    DesignPeak(peak, 900, 0.7, 9, 48000);
    // The centre of a peak filter has exactly the requested gain, so the tolerance is far tighter
    // than for points that only approach their limit.
    EXPECT_NEAR(test::Db(Magnitude(peak, 900, 48000)), 9, 1e-9);
    EXPECT_NEAR(test::Db(Magnitude(peak, 20, 48000)), 0, 0.05);
}

// Negating the gain of a cookbook shelf swaps its numerator and denominator, so the second filter
// is the inverse of the first. This cancels from the first sample only if both start with zero
// state.
TEST(Setup, ShelfUpThenDownPassesUnchanged) {
    Biquad up, down;
    DesignLowShelf(up, 120, 6, 48000);
    DesignLowShelf(down, 120, -6, 48000);
    double worst = 0;
    for (int i = 0; i < 4800; ++i) {
        // Two unrelated sines and a step every 97 samples excite low and high frequencies at once.
        const double x = 0.5 * std::sin(i * 0.013) + 0.3 * std::sin(i * 0.41) + (i % 97 == 0 ? 0.2 : 0);
        worst = std::max(worst, std::fabs(down.Process(up.Process(x)) - x));
    }
    EXPECT_LT(worst, 1e-12);
}

TEST(Setup, ColourAndMatrixSwitchesByMsMode) {
    auto e = MakeEngine();
    e->color = 40;
    e->sideColor = 0;
    const struct {
        double msMode, active0, active1, link, matrix;
    } cases[] = {
        {0, 1, 1, 1, 0},
        {1, 1, 0, 0, 1},
        {2, 1, 0, 0, 1},
        {3, 0, 0, 0, 1},
    };
    // Modes 1 to 3 all switch the matrix on and the link off; mode 0 keeps the link and needs no
    // matrix while the gains are 0.
    for (const auto& c : cases) {
        e->msMode = c.msMode;
        e->Setup();
        SCOPED_TRACE(testing::Message() << "msMode " << c.msMode);
        EXPECT_EQ(e->channel[0].colorActive, c.active0);
        EXPECT_EQ(e->channel[1].colorActive, c.active1);
        EXPECT_EQ(e->linkAmount, c.link);
        EXPECT_EQ(e->matrixActive, c.matrix);
    }
    // Side colour 0 in M+S only silences channel 1; msMode 2 uses the main settings on both.
    e->msMode = 2;
    // Drive is set for channel 1 although the table expects its colour inactive in this mode, so
    // colorActive cannot be inferred from drive.
    e->Setup();
    EXPECT_GT(e->channel[1].drive, 0);

    // A gain on mid alone cannot be applied to left and right directly, so it brings in the matrix
    // even in L/R mode.
    e->msMode = 0;
    e->midGain = 0.5;
    e->Setup();
    EXPECT_EQ(e->matrixActive, 1);
    EXPECT_EQ(e->msListenEff, 0);

    // sideColor is still 0 from the top, so no channel has any drive left.
    e->color = 0;
    e->midGain = 0;
    e->Setup();
    EXPECT_EQ(e->maxDrive, 0);
    EXPECT_EQ(e->channel[0].colorActive, 0);
}

}  // namespace
}  // namespace orvel
