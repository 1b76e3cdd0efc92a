// Output stage: soft clip and its lamp, the output matrix, where the analog hum and noise
// end up, and the dry path of the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace orvel {
namespace {

TEST(SoftClip, CurveAndLamp) {
    // NAN: only the lamp is checked.
    const struct {
        double in, out;
        bool lamp;
    } cases[] = {
        {0.5, 0.5, false},
        {0.7, 0.7, false},
        {0.8, 251.0 / 315, false},
        {0.85, NAN, false},
        {0.89, NAN, false},
        {0.8901, NAN, true},
        {1.0, 14.0 / 15, true},
        {1.2, 577.0 / 585, true},
        {1.6, 1.0, true},
        {1.7, 1.0, true},
        {40.0, 1.0, true},
        {-1.0, -14.0 / 15, true},
        {-0.8, -251.0 / 315, false},
    };
    for (const auto& c : cases) {
        auto e = test::MakeEngine(44100);
        const double y = SoftClip(*e, c.in);
        if (!std::isnan(c.out)) {
            EXPECT_NEAR(y, c.out, 1e-14) << c.in;
        }
        EXPECT_EQ(e->clipIndicator, c.lamp ? 44100 * 0.3 : 0.0) << c.in;
    }
}

TEST(SoftClip, BendsOffWithSlopeOneAndNeverPassesFullScale) {
    auto e = test::MakeEngine();
    const double h = 1e-7;
    EXPECT_NEAR((SoftClip(*e, 0.7 + h) - 0.7) / h, 1.0, 1e-5);
    double last = 0;
    for (double x = 0; x < 3; x += 0.001) {
        const double y = SoftClip(*e, x);
        EXPECT_GE(y, last) << x;
        EXPECT_LE(y, 1.0) << x;
        EXPECT_EQ(SoftClip(*e, -x), -y);
        last = y;
    }
}

// Side only with Output -6 dB: the Mid bypasses everything (colour, analog noise and hum,
// mix) and is only scaled, while the Side is compressed.
TEST(OutputMatrix, SideOnlyPassesTheMidScaledByTheOutputGain) {
    auto e = test::MakeEngine();
    e->msMode = 3;
    e->msListen = 1;  // Mid solo shows the Mid as it leaves the matrix
    e->output = -6;
    e->analogAmount = 100;
    e->Setup();
    const double g = std::pow(10.0, -6.0 / 20);
    auto source = [](long i, double& L, double& R) {
        const double t = static_cast<double>(i) / 48000;
        const double m = 0.3 * std::sin(2 * M_PI * 440 * t);
        const double s = 0.4 * std::sin(2 * M_PI * 1300 * t);
        L = m + s;
        R = m - s;
    };
    long mismatches = 0;
    double maxSideGr = 0;
    test::Run(*e, 9600, 480, source, [&](long i, double L, double R) {
        double inL, inR;
        source(i, inL, inR);
        const double mid = (inL + inR) * 0.5 * g;
        mismatches += (L != mid) + (R != mid);
        maxSideGr = std::max(maxSideGr, e->grPeakAccumSide);
        EXPECT_EQ(e->grPeakAccumMid, 0);
    });
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(maxSideGr, 3);
}

TEST(OutputMatrix, LeftRightWithUnityMidSideGainsLeavesTheMixAlone) {
    const struct {
        double midGain, sideGain;
        bool matrix;
    } cases[] = {
        {0, 0, false},
        {0, -6, true},
        {1e-4, 0, true},
        {3, -3, true},
    };
    for (const auto& c : cases) {
        auto e = test::MakeEngine();
        e->stereoLink = 0;
        e->analogAmount = 0;
        e->autoGain = 0;
        e->color = 0;
        e->threshold = 0;
        e->output = -3;
        e->msListen = 1;  // a solo left selected in the editor means nothing in L/R
        e->midGain = c.midGain;
        e->sideGain = c.sideGain;
        e->Setup();
        EXPECT_EQ(e->matrixActive != 0, c.matrix);
        const double g = std::pow(10.0, -3.0 / 20);
        const double mg = test::FromDb(c.midGain), sg = test::FromDb(c.sideGain);
        long exact = 0;
        double worst = 0;
        auto tone = [](double amp, double hz, long i) {
            return amp * std::sin(2 * M_PI * hz * static_cast<double>(i) / 48000);
        };
        auto inL = [&](long i) { return tone(0.03, 440, i); };
        auto inR = [&](long i) { return tone(0.02, 700, i); };
        test::Run(
            *e, 4800, 480,
            [&](long i, double& L, double& R) {
                L = inL(i);
                R = inR(i);
            },
            [&](long i, double L, double R) {
                const double l = inL(i) * g, r = inR(i) * g;
                exact += L == l && R == r;  // a matrix round trip would round some samples
                const double m = (l + r) / 2 * mg, s = (l - r) / 2 * sg;
                worst = std::max({worst, std::fabs(L - (m + s)), std::fabs(R - (m - s))});
            });
        EXPECT_LT(worst, 1e-15) << c.midGain << " " << c.sideGain;
        if (!c.matrix) {
            EXPECT_EQ(exact, 4800);
        }
    }
}

// Silence in, analog model at full depth (Opto: hum -98 dBFS, noise -90 dBFS RMS): the
// hum's dominant line at 100 Hz shows where it was added.
TEST(OutputMatrix, HumGoesIntoTheMidOnly) {
    const struct {
        double msMode, listen;
        bool hum;
    } cases[] = {
        {0, 0, true}, {1, 1, true}, {1, 2, false}, {2, 1, true}, {2, 2, false}, {3, 1, false}, {3, 2, false},
    };
    for (const auto& c : cases) {
        auto e = test::MakeEngine();
        e->type = 0;
        e->analogAmount = 100;
        e->msMode = c.msMode;
        e->msListen = c.listen;
        e->Setup();
        e->BeginBlock(1);
        const double expected = e->humAmp * e->wetGain0;
        std::vector<double> outL, outR;
        test::Run(
            *e, 48000, 480, [](long, double& L, double& R) { L = R = 0; },
            [&](long, double L, double R) {
                outL.push_back(L);
                outR.push_back(R);
            });
        const double hum = test::ToneAmplitude(outL, 100, 48000);
        const std::string label = "msMode " + std::to_string(c.msMode) + " listen " + std::to_string(c.listen);
        if (c.hum) {
            EXPECT_NEAR(hum / expected, 1.0, 0.15) << label;
            // sin 2t + 0.3 sin t + 0.4 sin 3t
            EXPECT_NEAR(test::ToneAmplitude(outL, 50, 48000) / hum, 0.3, 0.05) << label;
            EXPECT_NEAR(test::ToneAmplitude(outL, 150, 48000) / hum, 0.4, 0.05) << label;
            EXPECT_NEAR(test::ToneAmplitude(outR, 100, 48000) / expected, 1.0, 0.15) << label;
        } else {
            EXPECT_LT(hum / expected, 0.15) << label;
        }
        if (ModeOf<MsMode>(c.msMode) == MsMode::kSideOnly && ModeOf<MsListen>(c.listen) == MsListen::kMid) {
            for (double v : outL) ASSERT_EQ(v, 0) << "the bypassed Mid is silent";
        }
    }
}

TEST(OutputStage, ResetSeedsTheNoiseOfTheFirstSample) {
    auto e = test::MakeEngine();
    e->type = 1;  // VCA: its hum (-112 dBFS) is small beside the noise (-96 dBFS)
    e->color = 0;
    e->Setup();
    ASSERT_EQ(e->analogUnit, 1);
    ASSERT_GT(e->noiseAmp, 0);
    auto firstSample = [&] {
        e->Reset();
        e->BeginBlock(1);
        double L = 0, R = 0;
        ProcessSample(*e, L, R, 0, 0);
        return std::pair{L / (e->noiseAmp * e->wetGain0), R / (e->noiseAmp * e->wetGain1)};
    };
    const auto [n0, n1] = firstSample();
    // Uniform values of 13354 * 16807 and 56324 * 16807; the first hum sample adds 0.002.
    EXPECT_NEAR(n0, -0.791, 0.003);
    EXPECT_NEAR(n1, -0.118, 0.003);
    EXPECT_EQ(firstSample(), std::pair(n0, n1));
    e->analogUnit = 2;
    EXPECT_NE(firstSample().first, n0);
}

// A steady 17 dB of GR from a DC key (VCA, inf:1, no key filter): with the analog model the
// GR in dB ripples at twice the mains frequency and each channel gets its own GR and gain
// tolerance. Noise, hum and drift are switched off to see only that.
TEST(OutputStage, AnalogModelRipplesAndSkewsTheGain) {
    auto e = test::MakeEngine();
    e->type = 1;
    e->ratio = 9;
    e->threshold = -20;
    e->timeMode = 1;
    e->attackMs = 1;
    e->color = 0;
    e->autoGain = 0;
    e->sidechainSource = 1;
    e->sidechainHpf = 0;
    e->analogAmount = 100;
    e->Setup();
    e->BeginBlock(1);  // the first block runs the set-up again; override after it
    e->noiseAmp = e->humAmp = 0;
    e->analogDepth = 0;  // no drift
    auto dc = [](long, double& L, double& R) { L = R = 0.5; };
    test::Run(*e, 48000, 480, dc, {}, 0.5, 0.5);

    const double g = e->channel[0].grEnv;             // the settled, unscaled GR
    ASSERT_NEAR(g, 20 + 10 * std::log10(0.5), 1e-6);  // RMS of DC 0.5 reads -3 dB
    std::vector<double> gr0, gr1;
    double meter = 0;
    test::Run(
        *e, 48000, 480, dc,
        [&](long, double L, double R) {
            gr0.push_back(-test::Db(L / (0.5 * e->wetGain0 * e->gainTolerance0)));
            gr1.push_back(-test::Db(R / (0.5 * e->wetGain1 * e->gainTolerance1)));
            meter = std::max(meter, e->grPeakAccum);
        },
        0.5, 0.5);
    EXPECT_EQ(e->channel[0].grEnv, g);
    const struct {
        const std::vector<double>& gr;
        double tol;
    } chans[] = {{gr0, e->grTolerance0}, {gr1, e->grTolerance1}};
    for (const auto& c : chans) {
        double mean = 0;
        for (double v : c.gr) mean += v / static_cast<double>(c.gr.size());
        EXPECT_NEAR(mean, g * c.tol, 1e-6);
        EXPECT_NEAR(test::ToneAmplitude(c.gr, 100, 48000), g * c.tol * e->rippleDepth, 1e-7);
    }
    EXPECT_NEAR(meter, g * std::max(e->grTolerance0, e->grTolerance1) * (1 + e->rippleDepth), 1e-4);
}

TEST(OutputStage, MixZeroPassesTheDrySignalExactly) {
    for (double msMode : {0.0, 1.0}) {
        auto e = test::MakeEngine();
        e->mix = e->sideMix = 0;
        e->threshold = e->sideThreshold = -40;
        e->analogAmount = 100;
        e->output = 3;
        e->softClip = 0;
        e->msMode = msMode;
        e->Setup();
        const double g = std::pow(10.0, 3.0 / 20);
        long mismatches = 0;
        test::Run(*e, 4800, 480, test::Sine(0.5, 440, 48000), [&](long i, double L, double) {
            const double x = 0.5 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 48000);
            mismatches += L != x * g;
        });
        EXPECT_EQ(mismatches, 0) << msMode;
        EXPECT_GT(e->grPeakMeter, 10);  // heavily compressed, none of it audible
    }
}

}  // namespace
}  // namespace orvel
