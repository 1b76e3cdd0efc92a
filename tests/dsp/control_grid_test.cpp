// The control grid: the engine's once-per-block control runs at fixed points of its own clock,
// so the output does not depend on how the host cuts its blocks; and the mix gains glide to a
// new setting instead of jumping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace orvel {
namespace {

constexpr double kRate = 48000;
constexpr long kFrames = 110000;  // the Learn pass (two bars at 240 BPM) ends inside

// Kicks with a noise tail, and a bass line; the sides differ.
const std::vector<double>& Drums() {
    static const std::vector<double> s = [] {
        std::vector<double> s;
        uint32_t rng = 77;
        for (long i = 0; i < kFrames; ++i) {
            rng = rng * 1664525u + 1013904223u;
            const double noise = static_cast<double>(rng) / 2147483648.0 - 1.0;
            const double t = static_cast<double>(i) / kRate, beat = std::fmod(t, 0.25);
            const double kick =
                0.9 * std::exp(-beat * 20) * std::sin(2 * M_PI * 60 * beat * (1 + 3 * std::exp(-beat * 40)));
            const double bass = 0.2 * std::sin(2 * M_PI * 55 * t);
            s.push_back(kick + bass + 0.3 * std::exp(-beat * 30) * noise);
            s.push_back(0.8 * kick + bass - 0.2 * std::exp(-beat * 10) * noise);
        }
        return s;
    }();
    return s;
}

struct Case {
    double model, oversampling, analog;
};

// Host blocks of `block` frames, the engine on its grid as the plug-in runs it: Learn from the
// start, groove or accent, and at the first grid point after a third of the way in new settings
// (Output among them, which then glides).
std::vector<double> Render(const Case& c, int block) {
    auto e = std::make_unique<CompressorEngine>();
    e->twoTypeMode = false;
    e->sampleRate = kRate;
    e->type = c.model;
    e->oversampling = c.oversampling;
    e->analogAmount = c.analog;
    e->threshold = -24;
    e->transportRunning = 1;
    e->hostTempo = 240;
    e->groove = static_cast<int>(c.model) % 2;
    e->accent = static_cast<int>(c.model) % 2 ? 0 : 3;
    e->Reset();
    e->learnRequest = 1;
    const std::vector<double>& s = Drums();
    std::vector<double> out(s);
    bool changed = false;
    for (long start = 0; start < kFrames; start += block) {
        const int n = static_cast<int>(std::min<long>(block, kFrames - start));
        e->ppqPosition = static_cast<double>(start) * 240 / 60 / kRate;
        e->BeginHostBlock(n);
        double* L = out.data() + 2 * start;
        std::vector<double> l(n), r(n);
        for (int i = 0; i < n; ++i) l[i] = L[2 * i], r[i] = L[2 * i + 1];
        RunOnGrid(
            *e, n,
            [&](int f) {
                if (!changed && start + f >= kFrames / 3) {
                    e->ratio = 7;
                    e->color = 80;
                    e->mix = 70;
                    e->output = 6;
                    e->Setup();
                    changed = true;
                }
                return 0;
            },
            [&](int from, int count) { ProcessBlock(*e, l.data() + from, r.data() + from, nullptr, nullptr, count); });
        for (int i = 0; i < n; ++i) L[2 * i] = l[i], L[2 * i + 1] = r[i];
    }
    EXPECT_EQ(e->learnState, ValueOf(LearnState::kThresholdSet)) << "the Learn pass did not finish";
    return out;
}

TEST(ControlGrid, OutputIsTheSameForEveryHostBlockSize) {
    for (double model = 0; model <= 5; ++model)
        for (double os : {0.0, 1.0})
            for (double analog : {0.0, 100.0}) {
                const Case c{model, os, analog};
                const std::vector<double> want = Render(c, 64);
                for (int block : {1, 7, 512, 4096, 8192}) {
                    const std::vector<double> got = Render(c, block);
                    double worst = 0;
                    for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::fabs(got[i] - want[i]));
                    // -200 dBFS: what lane kernels may round differently on other chunk lengths.
                    EXPECT_LE(worst, 1e-10)
                        << "model " << model << " os " << os << " analog " << analog << " block " << block;
                }
            }
}

// Output +12 dB with nothing but the dry path: the gain moves in equal steps from the old value
// to exactly the new one in the glide time, and stays there.
TEST(ControlGrid, GainsGlideLinearlyToExactlyTheNewSetting) {
    auto e = test::MakeEngine(kRate);
    e->mix = 0;
    e->analogAmount = 0;
    e->Setup();
    const double glide = std::round(kGainGlideSeconds * kRate);
    ASSERT_EQ(e->glideFrames, glide);
    std::vector<double> out;  // 0.1 times the gain
    bool changed = false;
    for (long start = 0; start < 4096; start += 512) {
        e->BeginHostBlock(512);
        std::vector<double> l(512, 0.1), r(512, 0.1);
        RunOnGrid(
            *e, 512,
            [&](int f) {
                if (!changed && start + f >= 640) {
                    e->output = 12;
                    e->Setup();
                    changed = true;
                }
                return 0;
            },
            [&](int from, int count) { ProcessBlock(*e, l.data() + from, r.data() + from, nullptr, nullptr, count); });
        for (double v : l) out.push_back(v);
    }
    const double before = 1, after = std::pow(10.0, 12.0 / 20);
    for (long i = 0; i < 640; ++i) ASSERT_EQ(out[i], 0.1 * before) << i;
    for (long i = 640; i < 640 + glide - 1; ++i) {
        const double expected = before + (after - before) * static_cast<double>(i - 639) / glide;
        ASSERT_NEAR(out[i], 0.1 * expected, 1e-13) << i;
    }
    for (long i = 640 + static_cast<long>(glide) - 1; i < 4096; ++i) ASSERT_EQ(out[i], 0.1 * after) << i;
}

}  // namespace
}  // namespace orvel
