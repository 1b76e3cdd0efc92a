// The built bundle in a session: the same sound at every buffer size, automation at its frame,
// and gains that glide instead of clicking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "audio_driver.h"
#include "bundle_fixture.h"
#include "dsp/compressor_engine.h"
#include "dsp/shared_fields.h"
#include "host/parameter_changes.h"
#include "plugin/parameters.h"

namespace orvel {
namespace {

using vst3::ParamID;
constexpr double kRate = 48000;
using Channels = std::vector<std::vector<double>>;
// The changes a host sends with the block of `frames` frames that starts at `start`.
using Automation = std::function<void(long start, int frames, host::ParameterChanges&)>;

// Kicks with a noise tail over a bass line, as a drum bus sounds; the sides differ.
Channels Drums(long frames) {
    Channels s(2, std::vector<double>(frames));
    uint32_t rng = 5;
    for (long i = 0; i < frames; ++i) {
        rng = rng * 1664525u + 1013904223u;
        const double noise = static_cast<double>(rng) / 2147483648.0 - 1.0;
        const double t = static_cast<double>(i) / kRate, beat = std::fmod(t, 0.5);
        const double kick =
            0.9 * std::exp(-beat * 18) * std::sin(2 * M_PI * 55 * beat * (1 + 2 * std::exp(-beat * 30)));
        const double bass = 0.25 * std::sin(2 * M_PI * 82.4 * t);
        s[0][i] = kick + bass + 0.3 * std::exp(-beat * 25) * noise;
        s[1][i] = 0.8 * kick + bass + 0.1 * noise;
    }
    return s;
}

// A fresh instance with `settings` (plain values by parameter), playing from bar 1 at 120 BPM in
// blocks of `block` frames, 64-bit.
Channels Render(const Channels& in, int block, const std::vector<std::pair<ParamID, double>>& settings = {},
                const Automation& automation = {}) {
    auto p = test::MakeInstance();
    for (const auto& [id, plain] : settings)
        p->setParamNormalized(id, p->controller()->plainParamToNormalized(id, plain));
    EXPECT_EQ(p->start(kRate, 8192, vst3::kSample64), vst3::kResultOk);
    const long frames = static_cast<long>(in[0].size());
    Channels work = in, out(2, std::vector<double>(frames));
    for (long start = 0; start < frames; start += block) {
        host::AudioBlock<double> b;
        b.numSamples = static_cast<vst3::int32>(std::min<long>(block, frames - start));
        b.inputs = {{work[0].data() + start, work[1].data() + start}, {}};
        b.outputs = {{out[0].data() + start, out[1].data() + start}};
        host::ParameterChanges changes;
        if (automation) automation(start, b.numSamples, changes);
        b.inputChanges = &changes;
        host::Transport t;
        t.playing = true;
        t.projectTimeSamples = start;
        t.tempo = 120;
        t.timeSignature = host::Transport::TimeSignature{4, 4};
        t.projectTimeMusic = static_cast<double>(start) * 2 / kRate;
        b.transport = t;
        EXPECT_EQ(p->process(b), vst3::kResultOk);
    }
    return out;
}

double WorstDifferenceDb(const Channels& a, const Channels& b) {
    double worst = 0;
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < a[c].size(); ++i) worst = std::max(worst, std::fabs(a[c][i] - b[c][i]));
    return worst > 0 ? 20 * std::log10(worst) : -HUGE_VAL;
}

TEST(Session, EveryBufferSizeSoundsTheSame) {
    const Channels in = Drums(96000);
    const struct {
        const char* name;
        std::vector<std::pair<ParamID, double>> settings;
    } rows[] = {
        {"defaults", {}},
        {"Opto, Color 100 %", {{kColor, 100}}},
        {"VCA", {{kType, 1}}},
        {"VCA, Color 0", {{kType, 1}, {kColor, 0}}},
    };
    for (const auto& row : rows) {
        const Channels want = Render(in, 64, row.settings);
        for (int block : {1, 7, 512, 4096, 8192}) {
            const double db = WorstDifferenceDb(Render(in, block, row.settings), want);
            std::printf("%-18s block %4d: largest difference from 64 %.1f dBFS\n", row.name, block, db);
            EXPECT_LE(db, -200) << row.name << ", block " << block;
        }
    }
}

// A host's ramp of Threshold with a point every 32 frames: in 1024-frame blocks (32 points a
// block) it sounds as in 32-frame blocks (one point each).
TEST(Session, QueuedPointsLandWhereTheyAre) {
    const Channels in = Drums(48000);
    auto thresholdAt = [](long frame) { return 0.9 - 0.6 * static_cast<double>(frame) / 48000; };
    auto ramp = [&](long start, int frames, host::ParameterChanges& changes) {
        for (int offset = 0; offset < frames; offset += 32)
            changes.add(kThreshold, offset, thresholdAt(start + offset));
    };
    const Channels big = Render(in, 1024, {}, ramp);
    const Channels small = Render(in, 32, {}, ramp);
    EXPECT_LE(WorstDifferenceDb(big, small), -200);
    // And the points matter: only each block's last one gives something else.
    auto lastOnly = [&](long start, int frames, host::ParameterChanges& changes) {
        changes.add(kThreshold, frames - 1, thresholdAt(start + frames - 1));
    };
    EXPECT_GT(WorstDifferenceDb(Render(in, 1024, {}, lastOnly), small), -60);
}

// Bypass from the queue: on at frame 1000, which lands on the grid point at 1024; off at frame
// 3000, where the engine takes over again at once. The same at every buffer size.
TEST(Session, BypassLandsOnTheGridAndLeavesAtItsFrame) {
    constexpr ParamID kBypass = 0x10000;
    const Channels in = Drums(6000);
    auto bypass = [](long start, int frames, host::ParameterChanges& changes) {
        for (const auto& [frame, value] : {std::pair<long, double>{1000, 1}, {3000, 0}})
            if (frame >= start && frame < start + frames)
                changes.add(kBypass, static_cast<int32_t>(frame - start), value);
    };
    const Channels big = Render(in, 512, {}, bypass);
    for (int block : {7, 4096}) EXPECT_LE(WorstDifferenceDb(Render(in, block, {}, bypass), big), -200) << block;
    long processed = 0;
    for (long i = 0; i < 6000; ++i) {
        const bool passed = big[0][i] == in[0][i] && big[1][i] == in[1][i];
        if (i >= 1024 && i < 3000) {
            ASSERT_TRUE(passed) << i;
        }
        processed += !passed;
    }
    EXPECT_GT(processed, 4000 - 24) << "the engine runs up to 1024 and from 3000";
}

// Energy above 5 kHz in the 20 ms after Output jumps by +12 dB on a 100 Hz sine, against the same
// sine whose gain steps at once: what a jump of the gain would leave.
double EnergyAbove5kHzDb(const std::vector<double>& x, long from, long count) {
    Biquad hp[4];
    for (Biquad& b : hp) DesignHighpass(b, 5000, 0.7071, kRate);  // 48 dB per octave
    double sum = 0;
    for (long i = 0; i < from + count; ++i) {
        double y = x[i];
        for (Biquad& b : hp) y = b.Process(y);
        if (i >= from) sum += y * y;
    }
    return 10 * std::log10(sum + 1e-300);
}

// In process, so that the analog model's noise (an editor setting) can be off: only the gain changes.
std::vector<double> SineThroughOutputJump(bool jump, long frames, long at) {
    AudioDriver driver;
    driver.SetUp(kRate, 480);
    RequestSetting(driver.plugin->Engine(), &CompressorEngine::analogAmount, 0);
    driver.face->setParamNormalized(kThreshold, 1);  // 0 dB: no compression
    driver.face->setParamNormalized(kColor, 0);
    std::vector<double> out;
    for (long start = 0; start < frames; start += 480) {
        for (int i = 0; i < 480; ++i)
            driver.buffers[0][i] = driver.buffers[1][i] = 0.1 * std::sin(2 * M_PI * 100 * (start + i) / kRate);
        if (jump && start == at) driver.changes.add(kOutputLevel, 0, 1.0);  // +12 dB
        driver.Process(480);
        out.insert(out.end(), driver.buffers[4].begin(), driver.buffers[4].begin() + 480);
    }
    return out;
}

TEST(Session, OutputGlidesInsteadOfClicking) {
    const long frames = 9600, at = 4800;  // a grid point and a block start
    const std::vector<double> glided = SineThroughOutputJump(true, frames, at);
    std::vector<double> stepped = SineThroughOutputJump(false, frames, at);
    const double g = std::pow(10.0, 12.0 / 20);
    for (long i = at; i < frames; ++i) stepped[i] *= g;  // what a gain that jumps gives
    const double glide = EnergyAbove5kHzDb(glided, at, 960), step = EnergyAbove5kHzDb(stepped, at, 960);
    std::printf("energy above 5 kHz in the 20 ms after +12 dB: step %.1f dB, glide %.1f dB (%.1f dB less)\n", step,
                glide, step - glide);
    EXPECT_GT(step - glide, 30);
    for (long i = frames - 480; i < frames; ++i) ASSERT_DOUBLE_EQ(glided[i], stepped[i]) << "the new gain, exactly";
}

// A block longer than the core's pieces runs in several, which the plug-in does not hear: one
// block to its clock, which moves on from the host's position by the whole block.
TEST(Session, ALongBlockIsOneBlockToThePlugin) {
    AudioDriver host;
    ASSERT_TRUE(host.SetUp(kRate, AudioDriver::kMaxBlock));
    host.Play(true);
    host.context.projectTimeMusic = 8;
    constexpr int n = AudioDriver::kMaxBlock;
    host.Fill(n, 0.9);
    ASSERT_EQ(host.Process(n), vst3::kResultOk);
    EXPECT_NEAR(LoadShared(host.plugin->Engine().ppq), 8 + n * 120 / (60 * kRate), 1e-9);
}

}  // namespace
}  // namespace orvel
