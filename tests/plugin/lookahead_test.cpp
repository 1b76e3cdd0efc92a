// Lookahead in the Pro class through the built module: the latency it reports in whole frames,
// bypassed audio delayed by exactly that, the host told of a change and given it at the next
// activation, and a transient caught with less overshoot than without.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "host/parameter_changes.h"
#include "params/parameter_table.h"
#include "tests/plugin/bundle_fixture.h"

namespace orvel {
namespace {

using namespace vst3;
constexpr ParamID kBypassId = 0x10000;

void SetPlain(host::Plugin& p, int id, double plain) { p.setParamNormalized(id, p.plainToNormalized(id, plain)); }

// Two different channels of a deterministic, busy signal.
std::vector<std::vector<float>> Programme(size_t frames) {
    std::vector<std::vector<float>> s(2, std::vector<float>(frames));
    uint32_t seed = 99;
    for (size_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s[0][i] = static_cast<float>(static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
        s[1][i] = static_cast<float>(0.7 * std::sin(0.013 * static_cast<double>(i)));
    }
    return s;
}

// The output is the input `delay` frames late, silence before; the first differing frame.
::testing::AssertionResult DelayedBy(const std::vector<std::vector<float>>& out,
                                     const std::vector<std::vector<float>>& in, size_t delay) {
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < out[c].size(); ++i) {
            const float expected = i >= delay ? in[c][i - delay] : 0.0f;
            if (out[c][i] != expected)
                return ::testing::AssertionFailure()
                       << "channel " << c << " frame " << i << ": " << out[c][i] << " against " << expected;
        }
    return ::testing::AssertionSuccess();
}

TEST(Lookahead, BypassedOutputIsTheInputDelayedByTheReportedLatency) {
    const struct {
        double rate, ms;
        uint32 frames;  // ms x rate, rounded
    } cases[] = {{44100, 1.5, 66},  {44100, 10, 441},   {48000, 5, 240},   {88200, 0.3, 26},
                 {96000, 2.5, 240}, {176400, 0.7, 123}, {192000, 10, 1920}};
    for (const auto& c : cases)
        for (int block : {1, 37, 512, 8192}) {
            SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.ms << " ms, blocks of " << block);
            auto p = test::MakeProInstance();
            SetPlain(*p, kLookahead, c.ms);
            ASSERT_EQ(p->start(c.rate, block), kResultOk);
            EXPECT_EQ(p->latencySamples(), c.frames);
            const auto in = Programme(std::max<size_t>(2 * block, 3 * c.frames + 100));
            host::ParameterChanges changes;
            changes.add(kBypassId, 0, 1.0);
            std::vector<std::vector<float>> out(2, std::vector<float>(in[0].size()));
            auto work = in;
            for (size_t start = 0; start < in[0].size(); start += block) {
                host::AudioBlock<float> b;
                b.numSamples = static_cast<int32>(std::min<size_t>(block, in[0].size() - start));
                b.inputs = {{work[0].data() + start, work[1].data() + start}, {}};
                b.outputs = {{out[0].data() + start, out[1].data() + start}};
                b.inputChanges = start == 0 ? &changes : nullptr;
                ASSERT_EQ(p->process(b), kResultOk);
            }
            EXPECT_TRUE(DelayedBy(out, in, c.frames));
            EXPECT_EQ(p->latencySamples(), c.frames) << "bypassed";
            p->stop();
            EXPECT_EQ(p->latencySamples(), c.frames) << "not processing";
        }
}

// Bypass switched on and off in the stream: below the threshold, without colour or noise, the
// processed audio is the bypassed audio, so neither switch moves the track.
TEST(Lookahead, SwitchingBypassNeverShiftsTheTrack) {
    auto p = test::MakeProInstance();
    for (const auto& [id, plain] : std::vector<std::pair<int, double>>{
             {kLookahead, 4}, {kThreshold, 0}, {kColor, 0}, {kAnalogAmount, 0}, {kAutoGain, 0}, {kSoftClip, 0}})
        SetPlain(*p, id, plain);
    ASSERT_EQ(p->start(48000, 256), kResultOk);
    ASSERT_EQ(p->latencySamples(), 192u);
    auto in = Programme(256 * 12);
    for (auto& ch : in)
        for (float& x : ch) x *= 0.01f;  // -40 dB: far below the threshold
    std::vector<std::vector<float>> out(2, std::vector<float>(in[0].size()));
    for (size_t b = 0; b * 256 < in[0].size(); ++b) {
        host::ParameterChanges changes;
        if (b % 3 == 1) changes.add(kBypassId, 100, b % 2 == 0 ? 1.0 : 0.0);
        host::AudioBlock<float> block;
        block.numSamples = 256;
        block.inputs = {{in[0].data() + b * 256, in[1].data() + b * 256}, {}};
        block.outputs = {{out[0].data() + b * 256, out[1].data() + b * 256}};
        block.inputChanges = &changes;
        ASSERT_EQ(p->process(block), kResultOk);
    }
    // The engine's gain is exactly 1 there; what stays is rounding of the mix.
    double worst = 0;
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < in[c].size(); ++i)
            worst = std::max(worst, std::fabs(double(out[c][i]) - (i >= 192 ? double(in[c][i - 192]) : 0.0)));
    EXPECT_LT(worst, 1e-7);
}

// A change while active: the host is asked to restart once, and the new latency comes with the
// next activation; until then the old one holds, for the audio and the report alike.
TEST(Lookahead, AChangeAsksForARestartAndTakesEffectAtTheNextActivation) {
    auto p = test::MakeProInstance();
    ASSERT_EQ(p->start(48000, 512), kResultOk);
    EXPECT_EQ(p->latencySamples(), 0u);
    auto restarts = [&] {
        int n = 0;
        for (const host::HandlerCall& call : p->componentHandler().calls())
            n += call.kind == host::HandlerCall::kRestartComponent && (call.flags & kLatencyChanged) != 0;
        return n;
    };
    SetPlain(*p, kLookahead, 2);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(p->latencySamples(), 0u);
    SetPlain(*p, kLookahead, 2);
    EXPECT_EQ(restarts(), 1) << "the same value again";
    const auto in = Programme(512);
    auto rendered = [&] {
        host::ParameterChanges changes;
        changes.add(kBypassId, 0, 1.0);
        std::vector<std::vector<float>> out(2, std::vector<float>(512));
        auto work = in;
        host::AudioBlock<float> b;
        b.numSamples = 512;
        b.inputs = {{work[0].data(), work[1].data()}, {}};
        b.outputs = {{out[0].data(), out[1].data()}};
        b.inputChanges = &changes;
        p->process(b);
        return out;
    };
    EXPECT_TRUE(DelayedBy(rendered(), in, 0));
    p->stop();
    ASSERT_EQ(p->start(48000, 512), kResultOk);
    EXPECT_EQ(p->latencySamples(), 96u);
    EXPECT_TRUE(DelayedBy(rendered(), in, 96));
    // The state keeps it: a restored instance starts with the same latency.
    std::vector<uint8_t> state;
    ASSERT_EQ(p->getState(state), kResultOk);
    auto restored = test::MakeProInstance();
    ASSERT_EQ(restored->setState(state), kResultOk);
    ASSERT_EQ(restored->start(48000, 512), kResultOk);
    EXPECT_EQ(restored->latencySamples(), 96u);
    // Back to none: asked for again.
    SetPlain(*p, kLookahead, 0);
    EXPECT_EQ(restarts(), 2);
    // Not offered for automation: hosts take a latency only at activation.
    const auto info = p->findParameter("Lookahead");
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->has(ParameterInfo::kCanAutomate));
}

// What lookahead means for the detector: at each frame it has heard the input up to that frame,
// as without lookahead, while the gain goes onto the audio of `L` frames before. So the gain on
// each frame (output over the input it came from) is the gain without lookahead on that frame,
// through the sidechain filter, a partial stereo link and the M/S matrix alike. With an external
// key only the audio is delayed: the key is ahead of it as it is.
TEST(Lookahead, TheDetectorHearsTheInputAsWithoutLookahead) {
    const struct {
        double msMode;
        bool external;
    } cases[] = {{0, false}, {1, false}, {0, true}, {1, true}};
    for (const auto [msMode, external] : cases) {
        SCOPED_TRACE(::testing::Message() << (msMode ? "M + S" : "L/R") << (external ? ", external key" : ""));
        auto render = [&](double lookaheadMs) {
            auto p = test::MakeProInstance();
            for (const auto& [id, plain] : std::vector<std::pair<int, double>>{{kLookahead, lookaheadMs},
                                                                               {kType, 3},
                                                                               {kThreshold, -30},
                                                                               {kRatio, 6},
                                                                               {kTimeMode, 1},
                                                                               {kAttackMs, 3},
                                                                               {kReleaseMs, 80},
                                                                               {kColor, 0},
                                                                               {kSideColor, 0},
                                                                               {kAnalogAmount, 0},
                                                                               {kAutoGain, 0},
                                                                               {kSoftClip, 0},
                                                                               {kSidechainHpf, 150},
                                                                               {kSidechainHpfSlope, 3},
                                                                               {kStereoLink, 30},
                                                                               {kMsMode, msMode},
                                                                               {kSidechainSource, external ? 1 : 0}})
                SetPlain(*p, id, plain);
            if (external) p->activateBus(kAudio, kInput, 1, true);
            EXPECT_EQ(p->start(48000, 256, kSample64), kResultOk);
            std::vector<std::vector<double>> in(2, std::vector<double>(24000)), key = in;
            for (size_t i = 0; i < in[0].size(); ++i) {
                const double t = static_cast<double>(i) / 48000, burst = std::fmod(t, 0.1) < 0.03 ? 1.0 : 0.05;
                in[0][i] = burst * std::sin(2 * M_PI * 300 * t);
                in[1][i] = 0.6 * burst * std::sin(2 * M_PI * 470 * t + 1);
                key[0][i] = key[1][i] = (std::fmod(t, 0.07) < 0.01 ? 1.0 : 0.02) * std::sin(2 * M_PI * 200 * t);
            }
            return std::pair(in, test::Render<double>(*p, in, 256, external ? &key : nullptr));
        };
        const auto [in, without] = render(0);
        const auto with = render(2).second;  // 96 frames
        // The matrix's own channels, where it is on: there each carries its own gain.
        auto channel = [&](const std::vector<std::vector<double>>& x, int c, size_t i) {
            return msMode == 0 ? x[c][i] : c == 0 ? x[0][i] + x[1][i] : x[0][i] - x[1][i];
        };
        double worst = 0;
        size_t compared = 0;
        for (int c = 0; c < 2; ++c)
            for (size_t i = 96; i < in[0].size(); ++i) {
                const double now = channel(in, c, i), before = channel(in, c, i - 96);
                if (std::fabs(now) < 0.01 || std::fabs(before) < 0.01) continue;
                const double gainWithout = channel(without, c, i) / now, gainWith = channel(with, c, i) / before;
                worst = std::max(worst, std::fabs(gainWith - gainWithout) / gainWithout);
                ++compared;
            }
        EXPECT_GT(compared, 10000u);
        EXPECT_LT(worst, 1e-9);
        // The gain did move, with the programme or with the key.
        double lowest = 1;
        for (size_t i = 96; i < in[0].size(); ++i)
            if (std::fabs(in[0][i]) > 0.1) lowest = std::min(lowest, std::fabs(without[0][i] / in[0][i]));
        EXPECT_LT(lowest, 0.5);
    }
}

// A 1 kHz tone that steps from -40 to 0 dBFS into a fast, hard compressor: the peak above the
// level the compressor settles at, in dB, with and without lookahead.
double StepOvershootDb(double lookaheadMs) {
    auto p = test::MakeProInstance();
    for (const auto& [id, plain] : std::vector<std::pair<int, double>>{{kLookahead, lookaheadMs},
                                                                       {kType, 3},  // VCA
                                                                       {kThreshold, -20},
                                                                       {kRatio, 8},  // 20:1
                                                                       {kTimeMode, 1},
                                                                       {kAttackMs, 1},
                                                                       {kReleaseMs, 200},
                                                                       {kColor, 0},
                                                                       {kAnalogAmount, 0},
                                                                       {kAutoGain, 0},
                                                                       {kSoftClip, 0},
                                                                       {kSidechainHpf, 0}})
        SetPlain(*p, id, plain);
    constexpr double kRate = 48000;
    EXPECT_EQ(p->start(kRate, 512), kResultOk);
    const size_t step = 24000, frames = 48000;
    std::vector<std::vector<float>> in(2, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i)
        in[0][i] = in[1][i] = static_cast<float>((i < step ? 0.01 : 1.0) * std::sin(2 * M_PI * 1000 * i / kRate));
    const auto out = test::Render(*p, in);
    const size_t at = step + p->latencySamples();  // where the step comes out
    double peak = 0, settled = 0;
    for (size_t i = at; i < at + 2400; ++i) peak = std::max(peak, std::fabs(double(out[0][i])));
    for (size_t i = frames - 4800; i < frames; ++i) settled = std::max(settled, std::fabs(double(out[0][i])));
    return 20 * std::log10(peak / settled);
}

TEST(Lookahead, ATransientIsCaughtWithLessOvershoot) {
    const double without = StepOvershootDb(0);
    const double with1 = StepOvershootDb(1);
    const double with5 = StepOvershootDb(5);
    std::printf("step overshoot: %.2f dB without lookahead, %.2f dB with 1 ms, %.2f dB with 5 ms\n", without, with1,
                with5);
    EXPECT_GT(without, 6.0) << "the attack lets the step through";
    EXPECT_LT(with1, without - 3.0);
    EXPECT_LT(with5, with1);
}

}  // namespace
}  // namespace orvel
