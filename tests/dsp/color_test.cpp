// Colour stage: the shaper curve, what reaches the output at DC, the bias clamp, and
// how much of the shaper's aliasing the oversampling keeps out of the audio band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace orvel {
namespace {

std::unique_ptr<CompressorEngine> ColourEngine(double model, double harmonics, double oversampling = 0,
                                               double color = 100) {
    auto e = std::make_unique<CompressorEngine>();
    e->twoTypeMode = false;
    e->type = model;
    e->harmonics = harmonics;
    e->oversampling = oversampling;
    e->color = e->sideColor = color;
    e->Reset();
    return e;
}

TEST(Shaper, SaturateEndsAndSlope) {
    EXPECT_EQ(Saturate(3), 1);
    EXPECT_EQ(Saturate(-5), -1);
    EXPECT_EQ(Saturate(0), 0);
    EXPECT_NEAR(Saturate(2.999999), 1, 1e-9);  // continuous into the flat part
    EXPECT_EQ(SaturateSlope(0), 1);
    EXPECT_EQ(SaturateSlope(3), 0);
    EXPECT_EQ(SaturateSlope(-4), 0);
    for (int k = -299; k <= 299; ++k) {
        const double x = k * 0.01, h = 1e-5;
        const double numeric = (Saturate(x + h) - Saturate(x - h)) / (2 * h);
        EXPECT_NEAR(SaturateSlope(x), numeric, 1e-8) << x;
        EXPECT_GT(SaturateSlope(x), 0) << x;
        EXPECT_EQ(Saturate(-x), -Saturate(x));
    }
}

TEST(Colour, ZeroColourNeverRunsTheStage) {
    for (double model = 0; model <= 5; ++model) {
        auto e = ColourEngine(model, 0, 1, 0);
        e->analogAmount = 0;
        e->autoGain = 0;
        e->threshold = 0;
        e->Setup();
        ASSERT_EQ(e->maxDrive, 0);
        long mismatches = 0;
        test::Run(*e, 4800, 256, test::Sine(0.01, 1000, 48000), [&](long i, double L, double R) {
            const double in = 0.01 * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / 48000);
            mismatches += (L != in) + (R != in);
        });
        EXPECT_EQ(mismatches, 0) << "model " << model;
        for (const ChannelState& ch : e->channel) {
            EXPECT_EQ(ch.colorState.up2[0].x1, 0);
            EXPECT_EQ(ch.colorState.down2[3].y1, 0);
            EXPECT_EQ(ch.colorState.dcX1, 0);
        }
        EXPECT_EQ(e->postPower, 0);
    }
}

TEST(Colour, ConstantInputSettlesToTheShapersResidue) {
    // Odd harmonics only: no bias, no DC blocker. Opto keeps its GR-following drive, which
    // is neutral at 0 dB GR.
    for (double model : {ValueOf(Model::kVca), ValueOf(Model::kFet), ValueOf(Model::kOpto)}) {
        for (double os : {0.0, 1.0}) {
            auto e = ColourEngine(model, 2, os);
            ASSERT_EQ(e->colorDcBlock, 0);
            ChannelState& ch = e->channel[0];
            const double F = ch.drive;
            for (double c : {0.1, 0.5, -0.8, 2.0, 3.0}) {
                double y = 0;
                for (int i = 0; i < 2000; ++i) y = ColorSample(*e, ch, c, 0);
                EXPECT_NEAR(y - c, Saturate(F * c) / F - c, 1e-9) << "model " << model << " os " << os << " c " << c;
            }
        }
    }
}

TEST(Colour, DcBlockerRemovesTheBiasedResidue) {
    auto e = ColourEngine(ValueOf(Model::kVca), 0);  // bias 0.03: even harmonics and a DC blocker
    ASSERT_EQ(e->colorDcBlock, 1);
    ChannelState& ch = e->channel[0];
    double first = 0, y = 0;
    for (int i = 0; i < 48000; ++i) {
        y = ColorSample(*e, ch, 0.5, 0);
        if (i == 10) first = y;
    }
    EXPECT_GT(std::fabs(first - 0.5), 1e-3);  // a residue exists before the blocker settles
    EXPECT_NEAR(y, 0.5, 1e-6);
}

TEST(Colour, BiasPointIsClampedToTwoOverDrive) {
    // FET's bias grows with GR (0.0025 per dB) as does its drive (1/12 per dB): at 30 dB
    // G F = 0.075 * 14 = 1.05 is left alone; at 60 dB 0.15 * 24 = 3.6 would sit on the flat
    // part of the curve, where the normalisation 1 / slope is infinite.
    for (double gr : {30.0, 60.0, 100.0}) {
        auto e = ColourEngine(ValueOf(Model::kFet), 0);
        auto ref = ColourEngine(ValueOf(Model::kFet), 0);
        const double F = (1 + gr / 12) * e->channel[0].drive;
        const double G = std::min(gr * 0.0025, 2 / F);
        // The reference has the same drive and bias without any GR dependence.
        ref->grDriveDepth = ref->grAsymDepth = 0;
        ref->channel[0].drive = F;
        ref->colorAsymmetry = G;
        double worst = 0;
        for (int i = 0; i < 2000; ++i) {
            const double x = 0.3 * std::sin(2 * M_PI * 440 * i / 48000.0);
            const double y = ColorSample(*e, e->channel[0], x, gr);
            ASSERT_TRUE(std::isfinite(y)) << gr;
            worst = std::max(worst, std::fabs(y - ColorSample(*ref, ref->channel[0], x, 0)));
        }
        EXPECT_LT(worst, 1e-12) << "gr " << gr;
    }
}

// Opto's drive follows the GR so that the shaper sees the signal as it was before the gain
// reduction: colouring x/L at gr dB is colouring x at 0 dB, scaled by 1/L.
TEST(Colour, OptoColoursTheSignalAsItWasBeforeTheGainReduction) {
    for (double harmonics : {0.0, 2.0}) {  // with and without the bias
        for (double gr : {3.0, 12.0}) {
            auto reduced = ColourEngine(0, harmonics);
            auto full = ColourEngine(0, harmonics);
            const double L = test::FromDb(gr);
            double worst = 0, colour = 0;
            for (int i = 0; i < 4800; ++i) {
                const double x = 0.8 * std::sin(2 * M_PI * 440 * i / 48000.0);
                const double a = ColorSample(*reduced, reduced->channel[0], x / L, gr) * L;
                const double b = ColorSample(*full, full->channel[0], x, 0);
                worst = std::max(worst, std::fabs(a - b));
                colour = std::max(colour, std::fabs(b - x));
            }
            EXPECT_LT(worst, 1e-12) << "harmonics " << harmonics << " gr " << gr;
            EXPECT_GT(colour, 0.01);  // there is colour to compare
        }
    }
}

// An 11 kHz sine at 48 kHz: its 3rd harmonic (33 kHz) folds to 15 kHz and its 5th (55 kHz)
// to 7 kHz in a shaper run at the base rate. Measured with FET, odd harmonics, drive 4,
// amplitude 0.5, relative to what that plain shaper folds back (-26.4 dBFS at 15 kHz,
// -40.0 dBFS at 7 kHz):
//   2x: 15 kHz -68.1 dB, 7 kHz -55.1 dB;  4x: 15 kHz -86.5 dB, 7 kHz -84.3 dB.
TEST(Colour, OversamplingKeepsFoldedHarmonicsOutOfTheBand) {
    const double fs = 48000, f0 = 11000, amp = 0.5;
    const int settle = 4800, n = 4800;  // 0.1 s: every tone sits on an exact bin
    std::vector<double> plain(n);
    double F = 0;
    {
        auto e = ColourEngine(ValueOf(Model::kFet), 2);
        F = e->channel[0].drive;
    }
    for (int i = 0; i < n; ++i) {
        const double x = amp * std::sin(2 * M_PI * f0 * (settle + i) / fs);
        plain[i] = Saturate(F * x) / F - x;
    }
    const double plainH3 = test::ToneAmplitude(plain, 15000, fs);
    const double plainH5 = test::ToneAmplitude(plain, 7000, fs);
    ASSERT_GT(plainH3, 1e-3);

    const struct {
        double os;
        double h3MaxDb, h5MaxDb;
    } cases[] = {{0, -45, -40}, {1, -45, -40}};
    for (const auto& c : cases) {
        auto e = ColourEngine(ValueOf(Model::kFet), 2, c.os);
        std::vector<double> residue(n);
        for (int i = 0; i < settle + n; ++i) {
            const double x = amp * std::sin(2 * M_PI * f0 * i / fs);
            const double y = ColorSample(*e, e->channel[0], x, 0) - x;
            if (i >= settle) residue[i - settle] = y;
        }
        const double h3 = test::Db(test::ToneAmplitude(residue, 15000, fs) / plainH3);
        const double h5 = test::Db(test::ToneAmplitude(residue, 7000, fs) / plainH5);
        RecordProperty(c.os == 0 ? "alias_h3_2x_db" : "alias_h3_4x_db", std::to_string(h3));
        RecordProperty(c.os == 0 ? "alias_h5_2x_db" : "alias_h5_4x_db", std::to_string(h5));
        EXPECT_LT(h3, c.h3MaxDb) << "oversampling " << c.os;
        EXPECT_LT(h5, c.h5MaxDb) << "oversampling " << c.os;
        // The wanted in-band distortion still comes through: the 11 kHz residue is intact.
        EXPECT_NEAR(test::ToneAmplitude(residue, f0, fs) / test::ToneAmplitude(plain, f0, fs), 1.0, 0.1);
    }
}

// The same measurement over the band: wherever the 3rd or 5th harmonic folds back, 4x keeps it
// at least 6 dB further down than 2x. Measured (2x / 4x, dB relative to the plain shaper):
//    5 kHz  H5 -> 23 kHz  -17.0 / -47.6
//    9 kHz  H3 -> 21 kHz  -47.7 / -99.1    H5 ->  3 kHz  -42.5 / -64.0
//   11 kHz  H3 -> 15 kHz  -68.1 / -86.5    H5 ->  7 kHz  -55.1 / -84.3
//   14 kHz  H3 ->  6 kHz  -41.6 / -85.3    H5 -> 22 kHz  -49.9 / -79.6
//   18 kHz  H3, H5 -> 6 kHz  -11.5 / -42.1
TEST(Colour, FourTimesIsCleanerThanTwiceAcrossTheBand) {
    const double fs = 48000, amp = 0.5;
    const int settle = 4800, n = 4800;  // 0.1 s: every tone below sits on an exact bin
    const double F = ColourEngine(ValueOf(Model::kFet), 2)->channel[0].drive;
    auto folded = [&](double hz) {
        const double f = std::fmod(hz, fs);
        return f > fs / 2 ? fs - f : f;
    };
    for (double f0 : {5000.0, 9000.0, 11000.0, 14000.0, 18000.0}) {
        std::vector<double> plain(n), residue[2];
        for (int i = 0; i < n; ++i) {
            const double x = amp * std::sin(2 * M_PI * f0 * (settle + i) / fs);
            plain[i] = Saturate(F * x) / F - x;
        }
        for (int os = 0; os < 2; ++os) {
            auto e = ColourEngine(ValueOf(Model::kFet), 2, os);
            residue[os].resize(n);
            for (int i = 0; i < settle + n; ++i) {
                const double x = amp * std::sin(2 * M_PI * f0 * i / fs);
                const double y = ColorSample(*e, e->channel[0], x, 0) - x;
                if (i >= settle) residue[os][i - settle] = y;
            }
        }
        for (int h : {3, 5}) {
            if (h * f0 <= fs / 2) continue;  // in the band: wanted, not folded
            const double at = folded(h * f0);
            const double reference = test::ToneAmplitude(plain, at, fs);
            const double twice = test::Db(test::ToneAmplitude(residue[0], at, fs) / reference);
            const double fourTimes = test::Db(test::ToneAmplitude(residue[1], at, fs) / reference);
            EXPECT_LT(fourTimes, twice - 6) << f0 << " Hz, harmonic " << h << " folded to " << at << " Hz";
        }
        // The wanted distortion is intact in both.
        for (const auto& r : residue)
            EXPECT_NEAR(test::ToneAmplitude(r, f0, fs) / test::ToneAmplitude(plain, f0, fs), 1.0, 0.02) << f0;
    }
}

}  // namespace
}  // namespace orvel
