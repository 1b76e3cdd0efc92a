// Level detector and sidechain path: floors, the three level laws, the high-pass
// slopes, and which signal each channel detects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine_fixture.h"

namespace orvel {
namespace {

// Models chosen for their detector law: FET peak, VCA RMS, Diode peak x RMS.

std::unique_ptr<CompressorEngine> EngineWithModel(double model, double fs = 48000) {
    auto e = std::make_unique<CompressorEngine>();
    e->twoTypeMode = false;
    e->type = model;
    e->timeMode = 1;  // ms times: attack 10, release 200
    e->sampleRate = fs;
    e->Reset();
    return e;
}

double PowerDb(double power) { return 10 * std::log10(power); }

TEST(Detector, SilenceSitsOnTheLawsFloor) {
    const struct {
        double model;
        double db;
    } cases[] = {
        {ValueOf(Model::kFet), -200.0},                                       // peakFloor^2
        {ValueOf(Model::kVca), 10 * std::log10(2e-20)},                       // 2 antiDenormal, -196.99
        {ValueOf(Model::kDiode), 10 * std::log10(std::sqrt(2e-20) * 1e-10)},  // -198.49
    };
    for (const auto& c : cases) {
        for (double hpf : {80.0, 0.0}) {  // with and without the sidechain filter
            auto e = EngineWithModel(c.model);
            e->sidechainHpf = hpf;
            e->Setup();
            double p = 0;
            for (int i = 0; i < 4800; ++i) p = DetectLevel(*e, e->channel[0], 0.0);
            EXPECT_NEAR(PowerDb(p), c.db, 1e-6) << "model " << c.model << " hpf " << hpf;
            EXPECT_TRUE(std::isfinite(4.342944819 * std::log(p)));
        }
    }
}

TEST(Detector, FullScaleSineReadsZeroDbInEveryLaw) {
    // The top of the ripple is the sine's level; the dip below it comes from the peak hold
    // decaying between the peaks of |x| (2 ms FET, 1 ms Stress, 5 ms Diode) or from the
    // mean square rippling at twice the frequency.
    const struct {
        double model;
        double minDb;
    } cases[] = {
        {ValueOf(Model::kFet), -2.0},  {ValueOf(Model::kStress), -3.5}, {ValueOf(Model::kVca), -0.3},
        {ValueOf(Model::kOpto), -0.3}, {ValueOf(Model::kDiode), -0.6},
    };
    for (const auto& c : cases) {
        auto e = EngineWithModel(c.model);
        double lo = 1e9, hi = -1e9;
        const int settle = 9600, window = 2400;
        for (int i = 0; i < settle + window; ++i) {
            const double x = std::sin(2 * M_PI * 1000 * i / 48000.0);
            const double db = PowerDb(DetectLevel(*e, e->channel[0], x));
            if (i >= settle) {
                lo = std::min(lo, db);
                hi = std::max(hi, db);
            }
        }
        EXPECT_NEAR(hi, 0.0, 0.15) << "model " << c.model;
        EXPECT_GT(lo, c.minDb) << "model " << c.model;
    }
}

TEST(Detector, CornerBelow20HzLeavesSignalUnfilteredAndUnoffset) {
    auto e = EngineWithModel(ValueOf(Model::kVca));
    e->sidechainHpf = 19;
    e->sidechainHpfSlope = 2;  // biquad and one-pole would both run
    e->Setup();
    ChannelState& ch = e->channel[0];

    // A DC level near the floor: any filter would remove it, and the 1e-20 offset would
    // shift its power by 2e-10 relative.
    const double x = 1e-10;
    double p = 0;
    for (int i = 0; i < 48000; ++i) p = DetectLevel(*e, ch, x);
    EXPECT_NEAR(p / (2 * x * x), 1.0, 1e-12);
    EXPECT_EQ(ch.scHpf1.z1, 0);
    EXPECT_EQ(ch.scHpf1.z2, 0);
    EXPECT_EQ(ch.scOnePoleX1, 0);
    EXPECT_EQ(ch.scOnePoleY1, 0);

    // At 20 Hz the filter runs and the DC is gone.
    e->sidechainHpf = 20;
    e->Setup();
    for (int i = 0; i < 48000; ++i) p = DetectLevel(*e, ch, 0.5);
    EXPECT_LT(PowerDb(p), -100);
}

// Butterworth high-pass of order n after the bilinear transform (prewarped at the corner).
double ButterworthHighpassDb(int order, double f, double fc, double fs) {
    const double ratio = std::tan(M_PI * fc / fs) / std::tan(M_PI * f / fs);
    return -10 * std::log10(1 + std::pow(ratio, 2 * order));
}

TEST(Detector, SidechainSlopesGiveButterworthResponses) {
    const double fs = 48000, fc = 250;
    auto e = EngineWithModel(ValueOf(Model::kFet), fs);
    e->sidechainHpf = fc;
    // Steepest first, so every stage holds a live design when the gentler slopes run.
    for (int slope = 3; slope >= 0; --slope) {
        e->sidechainHpfSlope = slope;
        e->Setup();
        const int order = slope + 1;
        for (double f : {fc / 4, fc / 2, fc, 10 * fc}) {
            const int settle = 14400, window = 4800;
            double peak = 0;
            for (int i = 0; i < settle + window; ++i) {
                const double p = DetectLevel(*e, e->channel[0], std::sin(2 * M_PI * f * i / fs));
                if (i >= settle) peak = std::max(peak, p);
            }
            EXPECT_NEAR(PowerDb(peak), ButterworthHighpassDb(order, f, fc, fs), 0.1)
                << order * 6 << " dB/oct at " << f << " Hz";
        }
    }
}

TEST(Detector, EachChannelDetectsItsSignal) {
    // Programme and key differ, so each expectation tells which one was detected.
    const double inL = 0.9, inR = -0.5, scL = 0.6, scR = 0.2;
    const struct {
        double msMode, source, det0, det1;
    } cases[] = {
        {0, 0, 0.9, 0.5},  // L and R
        {1, 0, 0.2, 0.7},  // Mid and Side of the programme
        {0, 1, 0.6, 0.2},  // key as it comes
        {1, 1, 0.4, 0.2},  // (scL + scR)/2, (scL - scR)/2
        {2, 1, 0.4, 0.2}, {3, 1, 0.4, 0.2},
    };
    for (const auto& c : cases) {
        auto e = EngineWithModel(ValueOf(Model::kFet));
        e->sidechainHpf = 0;  // peak state then holds |input| after one sample
        e->msMode = c.msMode;
        e->sidechainSource = c.source;
        e->Setup();
        e->BeginBlock(1);
        double L = inL, R = inR;
        ProcessSample(*e, L, R, scL, scR);
        const std::string label = "msMode " + std::to_string(c.msMode) + " source " + std::to_string(c.source);
        EXPECT_DOUBLE_EQ(e->channel[0].peakState, c.det0) << label;
        EXPECT_DOUBLE_EQ(e->channel[1].peakState, c.det1) << label;
    }
}

TEST(Detector, ExternalSourceWithSilentKeyNeverCompresses) {
    for (double model = 0; model <= 5; ++model) {
        for (double msMode : {0.0, 1.0}) {
            auto e = EngineWithModel(model);
            e->sidechainSource = 1;
            e->threshold = e->sideThreshold = -60;
            e->msMode = msMode;
            e->Setup();
            double maxGr = 0;
            test::Run(*e, 9600, 480, test::Sine(1.0, 997, 48000), [&](long, double, double) {
                maxGr = std::max({maxGr, e->grPeakAccum, e->channel[0].grEnv, e->channel[1].grEnv});
            });
            EXPECT_EQ(maxGr, 0) << "model " << model << " msMode " << msMode;
        }
    }
}

}  // namespace
}  // namespace orvel
