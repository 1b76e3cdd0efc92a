// The listen modes: the key as the detector hears it, and what the compression takes away. Both
// only replace what comes out; the compressor behind them runs on as before (the block path's
// test runs them against the per-sample path, meters and Learn included).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace orvel {
namespace {

constexpr double kFs = 48000;

// A drum-like programme on the main input and another one on the key input, different per side.
struct Programme {
    std::vector<double> left, right, keyL, keyR;
};

Programme MakeProgramme(long frames) {
    Programme p;
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kFs;
        const double hit = std::exp(-std::fmod(t, 0.25) * 12);
        p.left.push_back(1.2 * hit * std::sin(2 * M_PI * 110 * t) + 0.1 * std::sin(2 * M_PI * 3100 * t));
        p.right.push_back(0.9 * hit * std::sin(2 * M_PI * 165 * t + 1) + 0.2 * std::sin(2 * M_PI * 40 * t));
        p.keyL.push_back(0.8 * hit * std::sin(2 * M_PI * 60 * t));
        p.keyR.push_back(0.5 * std::sin(2 * M_PI * 700 * t) * (std::fmod(t, 0.5) < 0.2));
    }
    return p;
}

struct Settings {
    double msMode = 0, link = 100, external = 0, hpf = 0, slope = 1, color = 0, analog = 0;
    bool block = false;  // ProcessBlock, else ProcessSample frame by frame
};

std::unique_ptr<CompressorEngine> MakeEngine(const Settings& s) {
    auto e = std::make_unique<CompressorEngine>();
    e->twoTypeMode = false;
    e->sampleRate = kFs;
    e->type = ValueOf(Model::kVca);
    e->threshold = -30;
    e->ratio = 6;
    e->msMode = s.msMode;
    e->stereoLink = s.link;
    e->sidechainSource = s.external;
    e->sidechainHpf = s.hpf;
    e->sidechainHpfSlope = s.slope;
    e->color = s.color;
    e->oversampling = s.color > 0 ? 1 : 0;
    e->analogAmount = s.analog;
    e->softClip = 0;
    e->Reset();
    return e;
}

// The engine's output for the programme, left and right interleaved, in 300-frame blocks.
std::vector<double> Render(CompressorEngine& e, const Programme& p, bool block) {
    const long frames = static_cast<long>(p.left.size());
    std::vector<double> out;
    std::vector<double> L(300), R(300);
    for (long start = 0; start < frames; start += 300) {
        const int n = static_cast<int>(std::min<long>(300, frames - start));
        e.BeginBlock(n);
        std::copy_n(p.left.begin() + start, n, L.begin());
        std::copy_n(p.right.begin() + start, n, R.begin());
        const double* kl = p.keyL.data() + start;
        const double* kr = p.keyR.data() + start;
        if (block)
            ProcessBlock(e, L.data(), R.data(), kl, kr, n);
        else
            for (int i = 0; i < n; ++i) ProcessSample(e, L[i], R[i], kl[i], kr[i]);
        for (int i = 0; i < n; ++i) out.insert(out.end(), {L[i], R[i]});
    }
    return out;
}

std::string Label(const Settings& s) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "msMode %g link %g key %s hpf %g colour %g analog %g %s", s.msMode, s.link,
                  s.external != 0 ? "ext" : "int", s.hpf, s.color, s.analog, s.block ? "block" : "per sample");
    return buf;
}

// With the high-pass off the detector hears the key itself: the input, or the key input.
// Exactly, in left and right; to the rounding of the matrix there and back in M/S.
TEST(KeyListen, WithTheFilterOffIsTheKey) {
    const Programme p = MakeProgramme(24000);
    for (bool block : {false, true})
        for (double external : {0.0, 1.0})
            for (const auto& [msMode, link] : {std::pair{0.0, 100.0}, {0.0, 0.0}, {1.0, 100.0}, {2.0, 100.0}}) {
                const Settings s{.msMode = msMode, .link = link, .external = external, .block = block};
                auto e = MakeEngine(s);
                e->keyListen = 1;
                e->deltaListen = 1;  // key listen wins
                const std::vector<double> out = Render(*e, p, block);
                const std::vector<double>& wantL = external != 0 ? p.keyL : p.left;
                const std::vector<double>& wantR = external != 0 ? p.keyR : p.right;
                const double tolerance = msMode != 0 ? 4e-16 : 0;
                double worst = 0;
                for (size_t i = 0; i < wantL.size(); ++i)
                    worst = std::max({worst, std::fabs(out[2 * i] - wantL[i]), std::fabs(out[2 * i + 1] - wantR[i])});
                EXPECT_LE(worst, tolerance) << Label(s);
            }
}

// With the high-pass on, what comes out is the key through it: a tone an octave-pair below the
// corner loses what a Butterworth high-pass of the slope's order takes, one far above passes.
TEST(KeyListen, WithTheFilterOnIsTheKeyThroughIt) {
    const double corner = 200, low = 50, high = 2000;
    const long frames = static_cast<long>(1.5 * kFs);
    Programme p;
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kFs;
        const double x = 0.4 * std::sin(2 * M_PI * low * t) + 0.4 * std::sin(2 * M_PI * high * t);
        p.left.push_back(x);
        p.right.push_back(0.5 * x);
        p.keyL.push_back(0.5 * x);
        p.keyR.push_back(x);
    }
    for (double external : {0.0, 1.0})
        for (int order = 1; order <= 4; ++order) {
            Settings s{.external = external, .hpf = corner, .slope = order - 1.0};
            auto e = MakeEngine(s);
            e->keyListen = 1;
            const std::vector<double> out = Render(*e, p, false);
            // The last second, past the filter's onset.
            std::vector<double> left, right;
            for (long i = frames - static_cast<long>(kFs); i < frames; ++i) {
                left.push_back(out[2 * i]);
                right.push_back(out[2 * i + 1]);
            }
            const double x = std::pow(low / corner, 2 * order);
            const double lowGainDb = 10 * std::log10(x / (1 + x));
            const double keyL = external != 0 ? 0.2 : 0.4, keyR = external != 0 ? 0.4 : 0.2;
            SCOPED_TRACE(Label(s) + " order " + std::to_string(order));
            EXPECT_NEAR(test::Db(test::ToneAmplitude(left, low, kFs) / keyL), lowGainDb, 0.2);
            EXPECT_NEAR(test::Db(test::ToneAmplitude(right, low, kFs) / keyR), lowGainDb, 0.2);
            EXPECT_NEAR(test::Db(test::ToneAmplitude(left, high, kFs) / keyL), 0, 0.05);
            EXPECT_NEAR(test::Db(test::ToneAmplitude(right, high, kFs) / keyR), 0, 0.05);
        }
}

// Delta plus the compressed signal is the input. The compressed signal is what the engine puts
// out at full mix with no make-up, output gain or soft clip; the sum is taken in doubles.
TEST(DeltaListen, PlusTheCompressedSignalNullsWithTheInput) {
    const Programme p = MakeProgramme(48000);
    double worst = 0, worstUlps[2] = {}, peakDelta = 0;  // in L/R, in M/S
    for (bool block : {false, true})
        for (double msMode : {0.0, 1.0, 2.0, 3.0})
            for (const auto& [color, analog] : {std::pair{0.0, 0.0}, {60.0, 0.0}, {0.0, 100.0}})
                for (double external : {0.0, 1.0}) {
                    const Settings s{
                        .msMode = msMode, .external = external, .color = color, .analog = analog, .block = block};
                    auto compressed = MakeEngine(s);
                    auto delta = MakeEngine(s);
                    compressed->autoGain = delta->autoGain = 0;
                    delta->deltaListen = 1;
                    const std::vector<double> c = Render(*compressed, p, block);
                    const std::vector<double> d = Render(*delta, p, block);
                    double caseWorst = 0;
                    for (size_t i = 0; i < p.left.size(); ++i)
                        for (int ch = 0; ch < 2; ++ch) {
                            const double dry = ch == 0 ? p.left[i] : p.right[i];
                            const double residual = std::fabs(d[2 * i + ch] + c[2 * i + ch] - dry);
                            caseWorst = std::max(caseWorst, residual);
                            // In units of the last place of the largest of the three.
                            const double big =
                                std::max({std::fabs(dry), std::fabs(c[2 * i + ch]), std::fabs(d[2 * i + ch])});
                            if (big > 0) {
                                double& ulps = worstUlps[msMode != 0];
                                ulps = std::max(ulps, residual / (std::nextafter(big, 1e300) - big));
                            }
                            peakDelta = std::max(peakDelta, std::fabs(d[2 * i + ch]));
                        }
                    // In L/R each channel's sum rounds once; the matrix there and back adds a few.
                    EXPECT_LE(caseWorst, msMode == 0 ? 2.3e-16 : 1.2e-15) << Label(s);
                    worst = std::max(worst, caseWorst);
                }
    EXPECT_GT(peakDelta, 0.5) << "the compressor took something away";
    std::printf(
        "largest residual of delta + compressed - input: %.3g; in units of the last place of the largest "
        "term %.3g in L/R, %.3g in M/S\n",
        worst, worstUlps[0], worstUlps[1]);
}

// What the compression takes away does not depend on what comes after it: make-up (Auto Gain),
// Mix and Output leave the delta as it is, to the bit.
TEST(DeltaListen, IsTakenBeforeMakeUpMixAndOutput) {
    const Programme p = MakeProgramme(24000);
    for (bool block : {false, true}) {
        const Settings s{.color = 40, .block = block};
        auto plain = MakeEngine(s);
        auto dressed = MakeEngine(s);
        plain->autoGain = 0;
        dressed->autoGain = 1;
        dressed->mix = 35;
        dressed->output = 6;
        dressed->softClip = 1;
        plain->deltaListen = dressed->deltaListen = 1;
        plain->Setup();
        dressed->Setup();
        EXPECT_EQ(Render(*plain, p, block), Render(*dressed, p, block)) << Label(s);
    }
}

// Learn measures the compressor's detector, not what is listened to: the same threshold whichever
// listen mode is on.
TEST(Listen, LearnIgnoresTheListenModes) {
    const Programme p = MakeProgramme(static_cast<long>(4.5 * kFs));  // a pass is two bars at 120 bpm
    std::vector<double> learned;
    for (const auto& [key, delta] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}}) {
        auto e = MakeEngine({.hpf = 120});
        e->keyListen = key;
        e->deltaListen = delta;
        e->learnRequest = 1;
        Render(*e, p, true);
        ASSERT_EQ(e->learnState, ValueOf(LearnState::kThresholdSet));
        learned.push_back(e->threshold);
    }
    EXPECT_EQ(learned[1], learned[0]);
    EXPECT_EQ(learned[2], learned[0]);
}

}  // namespace
}  // namespace orvel
