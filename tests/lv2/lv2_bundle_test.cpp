// The LV2 bundle from the build tree, loaded by a lilv host, against the VST 3 bundle loaded
// by our VST 3 host: the same input, settings, blocks and transport must give the same
// samples, bit for bit. The mono plug-in against the stereo one fed the same on both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "editor/control_table.h"
#include "editor/presets.h"
#include "host/module.h"
#include "host/parameter_changes.h"
#include "host/plugin.h"
#include "tests/lv2/lv2_host.h"
#include "tools/vst3_class_id.h"

namespace orvel::test {
namespace {

using Channels = std::vector<std::vector<float>>;

constexpr vst3::ParamID kBypassId = 0x10000;  // the bypass parameter, as the VST 3 bundle lists it

// Programme with bursts and level steps, and a key of its own.
struct Material {
    // Two channels each of equal length. The renderers index both channels of `in` and `key`
    // without a check, so a Material with one channel would be read out of bounds.
    Channels in, key;
};

// Everything follows from the rate, the frame count and a fixed seed, so two calls with the same
// arguments give the same samples and a failing comparison can be repeated.
Material MakeMaterial(double rate, size_t frames) {
    Material m{Channels(2, std::vector<float>(frames)), Channels(2, std::vector<float>(frames))};
    uint32_t seed = 12345;
    for (size_t i = 0; i < frames; ++i) {
        const double t = i / rate;
        // A linear congruential step. Unsigned arithmetic wraps at 2^32, which serves as the
        // generator's modulus, so the sequence is the same on each platform.
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, so the quotient lies in [0, 1) and the noise in [-0.1, 0.1).
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.2;
        // The first 50 ms of every 250 ms are at full size, the rest at a fifth. Together with the
        // next line, the burst at 0 s peaks near 0.4 and the one at 0.25 s near 0.9.
        const double burst = std::fmod(t, 0.25) < 0.05 ? 1.0 : 0.2;
        const double level = std::fmod(t, 0.5) < 0.25 ? 0.4 : 0.9;
        // The two sides differ in pitch and in the size and sign of their noise, so swapped
        // channels or a different stereo link show in the samples.
        m.in[0][i] = static_cast<float>(level * burst * std::sin(2 * M_PI * 110 * t) + burst * noise);
        m.in[1][i] = static_cast<float>(level * burst * std::sin(2 * M_PI * 165 * t) - 0.5 * burst * noise);
        // The key has its own rhythm, 20 ms loud in every 125 ms, so a plug-in that listened to
        // the programme instead of the key would reduce at other moments.
        m.key[0][i] = m.key[1][i] =
            static_cast<float>((std::fmod(t, 0.125) < 0.02 ? 0.9 : 0.01) * std::sin(2 * M_PI * 60 * t));
    }
    return m;
}

// Block sizes from 1 to 8192, in an order that mixes them.
const std::vector<uint32_t> kBlocks = {1, 8192, 37, 512, 4096, 3, 1000, 64, 8191, 2, 2048, 129};

// How often the host tells the plug-in its position: not at all, before each block, or only with
// the first one. With kOnce the plug-in has to count the beats on by itself.
enum class Time { kNone, kEveryBlock, kOnce };

// One set-up to be given to both formats. `key` says whether key audio is connected; whether the
// plug-in listens to it is a parameter of its own, kSidechainSource, which has to be set in
// `plain`.
struct Setting {
    std::vector<std::pair<int, double>> plain;  // parameter id, value
    bool key = false;
};

// The position `start` frames into a transport that plays at 120 BPM in 4/4 from bar 3.
Position PositionAt(size_t start, double rate) {
    // Tempo and metre are the defaults of Position; the lines below read them from `p` and do not
    // repeat them.
    Position p;
    // Twelve beats are three bars of four, counted from zero. At 48 kHz, frame 24000 is one beat
    // further: 13 beats, so bar 3 and barBeat 1.
    const double beats = 12 + static_cast<double>(start) * p.bpm / (60.0 * rate);
    p.bar = static_cast<int64_t>(std::floor(beats / p.beatsPerBar));
    p.barBeat = beats - static_cast<double>(p.bar) * p.beatsPerBar;
    p.frame = static_cast<int64_t>(start);
    return p;
}

// What a host changes before the block that starts at `start` (the `block`th).
using Automation = std::function<void(Lv2Instance&, size_t block)>;

// Runs the whole material through the instance in the block sizes of kBlocks, starting with the
// first size in each call. RenderVst3 cuts its blocks the same way; the two loops have to stay in
// step, as changes and positions take effect at block starts.
Channels RenderLv2(Lv2Instance& lv2, const Material& m, Time time, double rate, const Automation& automate = {}) {
    const size_t frames = m.in[0].size();
    Channels out(lv2.Channels(), std::vector<float>(frames));
    // Run takes pointers to non-const samples. The same Material is rendered again for the other
    // side of a comparison, so the inputs must come out of a run unchanged.
    auto& in = const_cast<Channels&>(m.in);
    auto& key = const_cast<Channels&>(m.key);
    size_t start = 0;
    for (size_t b = 0; start < frames; ++b) {
        // The last block is cut to what is left. With 20000 frames the first eight blocks make
        // 13905, so the ninth is 6095 frames long instead of 8191.
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kBlocks[b % kBlocks.size()], frames - start));
        float* i[2] = {in[0].data() + start, in[1].data() + start};
        float* k[2] = {key[0].data() + start, key[1].data() + start};
        // For a mono plug-in out.back() is out[0], so both pointers are valid and name the same
        // buffer.
        float* o[2] = {out[0].data() + start, out.back().data() + start};
        // Before Run, so that the new port values hold for the whole of this block.
        if (automate) automate(lv2, b);
        const bool send = time == Time::kEveryBlock || (time == Time::kOnce && start == 0);
        lv2.Run(i, k, o, n, send ? std::optional<Position>(PositionAt(start, rate)) : std::nullopt);
        start += n;
    }
    return out;
}

// The static is built on the first call and kept until the program ends, so the module is loaded
// once and outlives the plug-ins the tests create from it.
const host::Module& Vst3Bundle() {
    static const host::Module module(ORVEL_BUNDLE);
    return module;
}

// The key bus is activated in every case, before the start; a test without a key hands over an
// empty bus later. 8192 is the largest size in kBlocks, so no block exceeds what was announced
// here. A refused start throws, which ends the test before anything is rendered.
std::unique_ptr<host::Plugin> StartVst3(double rate, Edition edition = Edition::kNarrow) {
    auto p = std::make_unique<host::Plugin>(Vst3Bundle(), edition == Edition::kPro ? kProClassId : kClassId);
    p->activateBus(vst3::kAudio, vst3::kInput, 1, true);
    if (p->start(rate, 8192, vst3::kSample32) != vst3::kResultOk) throw std::runtime_error("set-up refused");
    return p;
}

// Ports are floats: the VST 3 side gets the value the LV2 port holds.
void SetVst3(host::Plugin& p, host::ParameterChanges& changes, int id, double plain) {
    // The cast comes before the normalizing: a value that a float cannot hold exactly would
    // otherwise reach the two plug-ins with different last bits and break the bitwise comparison.
    const double normalized = p.plainToNormalized(id, static_cast<float>(plain));
    // The value goes two ways: into the plug-in object, from which the preset test reads current
    // values back, and into the queue, which the caller has to pass on to RenderVst3.
    p.setParamNormalized(id, normalized);
    changes.add(id, 0, normalized);
}

// The changes the VST 3 side gets with the block that starts at `start` (the `block`th).
using Vst3Automation = std::function<host::ParameterChanges*(size_t block)>;

// The counterpart of RenderLv2. `first` goes with the first block only; when `automate` is given,
// its result replaces `first` and is asked for anew before each block.
Channels RenderVst3(host::Plugin& p, const Material& m, Time time, double rate, bool key, host::ParameterChanges* first,
                    const Vst3Automation& automate = {}) {
    const size_t frames = m.in[0].size();
    Channels out(2, std::vector<float>(frames));
    auto& in = const_cast<Channels&>(m.in);
    auto& k = const_cast<Channels&>(m.key);
    size_t start = 0;
    for (size_t b = 0; start < frames; ++b) {
        const auto n = static_cast<vst3::int32>(std::min<size_t>(kBlocks[b % kBlocks.size()], frames - start));
        host::AudioBlock<float> block;
        block.numSamples = n;
        block.inputs.push_back({in[0].data() + start, in[1].data() + start});
        // Without a key the second input bus is still listed, but has no channels. That is the
        // match for LV2 key ports left unconnected.
        if (key)
            block.inputs.push_back({k[0].data() + start, k[1].data() + start});
        else
            block.inputs.push_back({});
        block.outputs.push_back({out[0].data() + start, out[1].data() + start});
        if (start == 0) block.inputChanges = first;
        // This comes after the line for `first`, so with automation block 0 gets the automation's
        // changes too.
        if (automate) block.inputChanges = automate(b);
        // With Time::kNone the block carries no transport at all, as the LV2 side then gets no
        // position.
        if (time != Time::kNone) {
            // What the LV2 side works out from its positions: the position's bar and beat,
            // or, from one position on, the beats the frames since make at the tempo.
            const Position at = PositionAt(time == Time::kEveryBlock ? start : 0, rate);
            // Recomputed from bar and barBeat, not taken from PositionAt's running count:
            // splitting and adding again may round differently, and the comparison allows no
            // difference.
            double beats = static_cast<double>(at.bar) * at.beatsPerBar + at.barBeat;
            // Here `at` is the position of frame 0 and the frames since are added. At 48 kHz the
            // block at frame 8193 starts at 12 + 8193 * 120 / (60 * 48000) = 12.341375 beats.
            // Regrouping the factors could change the last bit.
            if (time == Time::kOnce) beats += static_cast<double>(start) * 1.0 * at.bpm / (60.0 * rate);
            host::Transport t;
            t.playing = true;
            t.tempo = static_cast<float>(at.bpm);
            t.timeSignature = host::Transport::TimeSignature{4, 4};
            // Converts beats of the metre's unit into quarter notes, which VST 3 counts in. With a
            // unit of 4 the factor is 1; with 8 it would be a half.
            t.projectTimeMusic = beats * (4.0 / at.beatUnit);
            block.transport = t;
        }
        if (p.process(block) != vst3::kResultOk) throw std::runtime_error("process failed");
        start += n;
    }
    return out;
}

// Bit for bit, NaN included; on failure the first differing sample.
::testing::AssertionResult Identical(const Channels& a, const Channels& b) {
    // Both sizes are compared before any sample, since the loops index `b` by the extents of `a`.
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "channel counts differ";
    for (size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size()) return ::testing::AssertionFailure() << "lengths differ";
        // The bytes are compared because == would call two identical NaNs different, and 0.0 and
        // -0.0 equal.
        for (size_t i = 0; i < a[c].size(); ++i)
            if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) != 0)
                return ::testing::AssertionFailure()
                       << "channel " << c << " frame " << i << ": " << a[c][i] << " against " << b[c][i];
    }
    return ::testing::AssertionSuccess();
}

// Gives one Setting to a new instance of each format and renders the same material through both.
// The LV2 output is returned, the VST 3 output is written to *vst3Out. A frame count of 0 stands
// for 0.6 seconds, 28800 frames at 48 kHz, which takes in both level steps and several bursts.
Channels RenderBoth(double rate, const Setting& s, Time time, Channels* vst3Out, size_t frames = 0) {
    const Material m = MakeMaterial(rate, frames ? frames : static_cast<size_t>(rate * 0.6));
    Lv2Instance lv2(rate);
    // Has to agree with the `key` argument of RenderVst3 below, or one side would hear a key and
    // the other not.
    if (!s.key) lv2.KeepKeyUnconnected();
    auto vst3 = StartVst3(rate);
    // adopt takes over the reference the new object starts with, so it is released when `changes`
    // goes out of scope.
    auto changes = vst3::IPtr<host::ParameterChanges>::adopt(new host::ParameterChanges());
    for (const auto& [id, value] : s.plain) {
        lv2.Control(id) = static_cast<float>(value);
        SetVst3(*vst3, *changes.get(), id, value);
    }
    *vst3Out = RenderVst3(*vst3, m, time, rate, s.key, changes.get());
    return RenderLv2(lv2, m, time, rate);
}

// ---- The description hosts read -----------------------------------------------------------

TEST(Lv2Description, PortsFollowTheParameterTable) {
    // The nodes made here belong to the test and are freed after the loop over the plug-ins.
    World& w = World::Get();
    LilvNode* enabled = w.Uri("http://lv2plug.in/ns/lv2core#enabled");
    LilvNode* control = w.Uri("http://lv2plug.in/ns/lv2core#ControlPort");
    LilvNode* input = w.Uri("http://lv2plug.in/ns/lv2core#InputPort");
    LilvNode* audio = w.Uri("http://lv2plug.in/ns/lv2core#AudioPort");
    LilvNode* sidechain = w.Uri("http://lv2plug.in/ns/lv2core#isSideChain");
    for (const lv2::Plugin& description : lv2::kPlugins) {
        SCOPED_TRACE(description.uri);
        const LilvPlugin* plugin = w.plugin(description);
        const lv2::PortMap& ports = description.ports;
        // An ASSERT, because the loops below look ports up by index and a wrong count would make
        // their messages misleading.
        ASSERT_EQ(lilv_plugin_get_num_ports(plugin), ports.Count());
        const auto table = ParameterTable(description.edition);
        ASSERT_EQ(static_cast<int>(table.size()), ports.params);
        for (const ParameterDescription& p : table) {
            LilvNode* symbol = lilv_new_string(w.world(), p.symbol);
            // Found by symbol, then checked by index: the symbol is what saved states refer to,
            // while the index must equal the parameter id, since the tests here use ids as port
            // numbers.
            const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, symbol);
            lilv_node_free(symbol);
            ASSERT_NE(port, nullptr) << p.symbol;
            EXPECT_EQ(lilv_port_get_index(plugin, port), static_cast<uint32_t>(p.id)) << p.symbol;
            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            // Hands out new nodes, which the caller frees below.
            lilv_port_get_range(plugin, port, &def, &min, &max);
            // The table's values are cast to float, as a port holds no more; compared as doubles,
            // a default such as 0.1 would never match.
            EXPECT_EQ(lilv_node_as_float(def), static_cast<float>(p.defaultValue)) << p.symbol;
            EXPECT_EQ(lilv_node_as_float(min), static_cast<float>(p.minValue)) << p.symbol;
            EXPECT_EQ(lilv_node_as_float(max), static_cast<float>(p.maxValue)) << p.symbol;
            lilv_node_free(def);
            lilv_node_free(min);
            lilv_node_free(max);
            LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
            // A parameter with texts is a list and needs one scale point per text. A continuous
            // one has neither, and lilv then returns null, which counts as 0 here.
            EXPECT_EQ(points ? lilv_scale_points_size(points) : 0u, p.texts.size()) << p.symbol;
            lilv_scale_points_free(points);
        }
        // Hosts find their bypass switch by this designation and not by name. Its sense is the
        // reverse of a bypass: 1 means the plug-in works.
        const LilvPort* bypass = lilv_plugin_get_port_by_designation(plugin, input, enabled);
        ASSERT_NE(bypass, nullptr);
        EXPECT_EQ(lilv_port_get_index(plugin, bypass), ports.Enabled());
        int controlInputs = 0, audioInputs = 0, audioOutputs = 0;
        for (uint32_t i = 0; i < ports.Count(); ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            // With one channel both comparisons name the same port, so the line holds for mono and
            // stereo.
            const bool key = i == ports.Key(0) || i == ports.Key(ports.channels - 1);
            EXPECT_EQ(lilv_port_has_property(plugin, port, sidechain), key) << i;
            controlInputs += lilv_port_is_a(plugin, port, control) && lilv_port_is_a(plugin, port, input);
            // Key ports are audio inputs too and are left out, so that the counts below cover the
            // main signal only.
            if (lilv_port_is_a(plugin, port, audio) && !key)
                ++(lilv_port_is_a(plugin, port, input) ? audioInputs : audioOutputs);
        }
        // One more than the parameters: the enabled switch is a control input as well, but not in
        // the parameter table.
        EXPECT_EQ(controlInputs, ports.params + 1);
        EXPECT_EQ(audioInputs, ports.channels);
        EXPECT_EQ(audioOutputs, ports.channels);
    }
    for (LilvNode* n : {enabled, control, input, audio, sidechain}) lilv_node_free(n);
}

// ---- The same samples as the VST 3 bundle ----------------------------------------------------

TEST(Lv2Processing, BitIdenticalWithTheVst3BundleAtEveryRate) {
    // Sync times, the external key and the musical grid: everything the transport and the key reach.
    const Setting keyed{{{kThreshold, -32}, {kRatio, 6}, {kColor, 60}, {kSidechainSource, 1}, {kStereoLink, 50}}, true};
    // Each rate is run with both ways of sending positions: one that corrects the plug-in at every
    // block and one that leaves it to count the beats itself.
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        for (Time time : {Time::kEveryBlock, Time::kOnce}) {
            Channels vst3;
            const Channels lv2 = RenderBoth(rate, keyed, time, &vst3);
            EXPECT_TRUE(Identical(lv2, vst3)) << rate << " Hz, time " << static_cast<int>(time);
        }
    }
}

// The counterpart of the test above: no position is ever sent, no key is connected, and the times
// are given in milliseconds, so the result must not depend on a musical grid.
TEST(Lv2Processing, BitIdenticalWithoutTransportAndWithMsTimes) {
    const Setting plain{{{kType, 1},
                         {kThreshold, -40},
                         {kTimeMode, 1},
                         {kAttackMs, 2.5},
                         {kReleaseMs, 80},
                         {kAutoRelease, 1},
                         {kOversampling, 1}}};
    Channels vst3;
    const Channels lv2 = RenderBoth(48000, plain, Time::kNone, &vst3);
    EXPECT_TRUE(Identical(lv2, vst3));
}

// A host moving controls between runs: each LV2 port change is a VST 3 queue point at the
// block's start, bypass included, through blocks of every size.
TEST(Lv2Processing, BitIdenticalWithTheVst3BundleThroughAutomationAndBypass) {
    // One schedule for both sides, so they cannot drift apart. Block 5, for example, sets the
    // threshold to -45, the ratio to 4 and the colour to 50; block 2 sets only the threshold, to
    // -30.
    const auto plainAt = [](size_t block) {
        std::vector<std::pair<int, double>> plain = {{kThreshold, -20.0 - static_cast<double>(block % 7) * 5}};
        if (block % 5 == 0) plain.push_back({kRatio, static_cast<double>(block % 3 + 2)});
        if (block % 4 == 1) plain.push_back({kColor, static_cast<double>(block % 9) * 10});
        return plain;
    };
    // Two neighbouring blocks, 6 and 7 of every eleven, so there is a block that enters bypass,
    // one that stays in it and one that leaves it.
    const auto bypassedAt = [](size_t block) { return block % 11 == 6 || block % 11 == 7; };
    for (double rate : {44100.0, 96000.0}) {
        const Material m = MakeMaterial(rate, static_cast<size_t>(rate * 0.6));
        Lv2Instance lv2(rate);
        lv2.KeepKeyUnconnected();
        const Channels viaLv2 = RenderLv2(lv2, m, Time::kEveryBlock, rate, [&](Lv2Instance& instance, size_t block) {
            for (const auto& [id, value] : plainAt(block)) instance.Control(id) = static_cast<float>(value);
            // The port's sense is reversed: bypassed is 0 here and 1 on the VST 3 side below.
            instance.Control(lv2::kEnabled) = bypassedAt(block) ? 0.f : 1.f;
        });
        auto vst3 = StartVst3(rate);
        auto changes = vst3::IPtr<host::ParameterChanges>::adopt(new host::ParameterChanges());
        // What was last sent, with one more slot at the end for bypass. NaN is unequal to
        // everything, so the first value of each parameter is queued whatever it is.
        std::vector<double> sent(kNumParams + 1, std::numeric_limits<double>::quiet_NaN());
        const Channels viaVst3 = RenderVst3(*vst3, m, Time::kEveryBlock, rate, false, nullptr, [&](size_t block) {
            // The same object serves all blocks; without this the points of earlier blocks would
            // be sent again.
            changes->clear();
            for (const auto& [id, value] : plainAt(block)) {
                const double normalized = vst3->plainToNormalized(id, static_cast<float>(value));
                // Only a real change becomes a point, since a port that is written with the value
                // it already holds is no change for the LV2 side either.
                if (normalized != sent[id]) changes->add(id, 0, normalized);
                sent[id] = normalized;
            }
            const double bypass = bypassedAt(block) ? 1 : 0;
            if (bypass != sent[kNumParams]) changes->add(kBypassId, 0, bypass);
            sent[kNumParams] = bypass;
            // The pointer stays owned by `changes`, which outlives the render.
            return changes.get();
        });
        EXPECT_TRUE(Identical(viaLv2, viaVst3)) << rate << " Hz";
    }
}

TEST(Lv2Processing, EnabledOffPassesTheInputAndGainReductionIsReported) {
    const Material m = MakeMaterial(48000, 24000);
    Lv2Instance lv2(48000);
    lv2.Control(kThreshold) = -50;
    lv2.Control(kRatio) = 9;
    Channels out = RenderLv2(lv2, m, Time::kNone, 48000);
    // The meter is an output port, so it is read after the render and shows the state at its last
    // run.
    EXPECT_GT(lv2.GainReduction(), 3.0f);
    EXPECT_LE(lv2.GainReduction(), static_cast<float>(lv2::kGainReductionMaxDb));
    EXPECT_EQ(lv2.Latency(), 0.0f);
    EXPECT_NE(out[0], m.in[0]);
    // The second render goes on with the same instance, straight out of heavy reduction. Its
    // output must equal the input from the first frame, so nothing of the earlier gain may be left
    // over.
    lv2.Control(lv2::kEnabled) = 0;
    out = RenderLv2(lv2, m, Time::kNone, 48000);
    EXPECT_EQ(out, m.in);
}

// ---- Lookahead (Pro) -------------------------------------------------------------------------

// The latency port of a run is the delay of that run's output, from the first run on and
// across a change between runs (the delayed audio then starts from silence), through blocks
// of every size.
TEST(Lv2Lookahead, TheLatencyPortIsTheDelayOfTheSameRun) {
    for (double rate : {44100.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(::testing::Message() << rate << " Hz");
        const Material m = MakeMaterial(rate, 40000);
        Lv2Instance lv2(rate, true, lv2::kProStereo);
        lv2.KeepKeyUnconnected();
        lv2.Control(kLookahead) = 7.5f;
        // Switched off, the plug-in passes its input through with the delay only, so the delay can
        // be checked sample by sample against the material.
        lv2.Control(lv2::kProStereo.ports.Enabled()) = 0;
        // Rounded to the nearest frame: at 44.1 kHz, 7.5 ms are 330.75 and become 331, and the
        // later 2 ms are 88.2 and become 88.
        const size_t first = static_cast<size_t>(std::lround(7.5 * rate / 1000));
        const size_t second = static_cast<size_t>(std::lround(2 * rate / 1000));
        Channels out(2, std::vector<float>(40000));
        auto& in = const_cast<Channels&>(m.in);
        size_t start = 0, changedAt = 0;
        for (size_t b = 0; start < 40000; ++b) {
            const auto n = static_cast<uint32_t>(std::min<size_t>(kBlocks[b % kBlocks.size()], 40000 - start));
            // Block 6 starts at frame 12841, the sum of the first six sizes in kBlocks.
            if (b == 6) {
                lv2.Control(kLookahead) = 2;
                changedAt = start;
            }
            float* i[2] = {in[0].data() + start, in[1].data() + start};
            float* o[2] = {out[0].data() + start, out[1].data() + start};
            lv2.Run(i, i, o, n, std::nullopt);
            // Read after each run and before the next, because the port has to tell the delay of
            // the run that has just ended, including the very first one of a single frame.
            ASSERT_EQ(lv2.Latency(), static_cast<float>(b < 6 ? first : second)) << "run " << b;
            start += n;
        }
        ASSERT_GT(changedAt, 0u);
        for (size_t c = 0; c < 2; ++c)
            for (size_t f = 0; f < 40000; ++f) {
                // Each stretch has its own origin. At 44.1 kHz the change at frame 12841 is
                // followed by 88 silent frames, and frame 12929 carries input frame 12841 again.
                const size_t from = f < changedAt ? 0 : changedAt, delay = f < changedAt ? first : second;
                // The condition also keeps the unsigned difference f - delay from wrapping below
                // zero.
                const float expected = f >= from + delay ? m.in[c][f - delay] : 0.0f;
                ASSERT_EQ(out[c][f], expected) << "channel " << c << " frame " << f;
            }
    }
}

// The compressor with lookahead sounds the same through both formats, with the internal and
// the external key.
TEST(Lv2Lookahead, BitIdenticalWithTheVst3Bundle) {
    for (const bool key : {false, true}) {
        SCOPED_TRACE(key ? "external key" : "internal key");
        const double rate = 96000;
        const Material m = MakeMaterial(rate, 50000);
        const std::vector<std::pair<int, double>> plain = {
            {kLookahead, 3}, {kThreshold, -32}, {kRatio, 6}, {kSidechainSource, key ? 1 : 0}, {kStereoLink, 50}};
        Lv2Instance lv2(rate, true, lv2::kProStereo);
        if (!key) lv2.KeepKeyUnconnected();
        // The Pro class, as kLookahead is set here; the default edition is the other one.
        auto vst3 = StartVst3(rate, Edition::kPro);
        auto changes = vst3::IPtr<host::ParameterChanges>::adopt(new host::ParameterChanges());
        for (const auto& [id, value] : plain) {
            lv2.Control(id) = static_cast<float>(value);
            SetVst3(*vst3, *changes.get(), id, value);
        }
        vst3->stop();  // the new latency comes with the next activation
        ASSERT_EQ(vst3->start(rate, 8192, vst3::kSample32), vst3::kResultOk);
        // 3 ms at 96 kHz. Checked before rendering, as a latency that was not taken over would
        // shift the whole output against the LV2 side.
        ASSERT_EQ(vst3->latencySamples(), 288u);
        // The restart does not replace the queue: the settings still go along with the first
        // block.
        const Channels viaVst3 = RenderVst3(*vst3, m, Time::kEveryBlock, rate, key, changes.get());
        const Channels viaLv2 = RenderLv2(lv2, m, Time::kEveryBlock, rate);
        EXPECT_EQ(lv2.Latency(), 288.0f);
        EXPECT_TRUE(Identical(viaLv2, viaVst3));
    }
}

// ---- Mono ------------------------------------------------------------------------------------

// The mono plug-in is the stereo one on a signal that is the same on both sides: its output
// is the stereo left, bit for bit, through automation and bypass, with the key and without.
TEST(Lv2Mono, SoundsAsTheStereoLeftFedTheSameOnBothSides) {
    // Moves between blocks of every size in kBlocks: threshold each block, ratio now and then,
    // bypass on for one block in eleven.
    const Automation automate = [](Lv2Instance& lv2, size_t block) {
        // The block number alone decides the values, so the stereo and the mono instance get the
        // same moves although they are rendered one after the other.
        lv2.Control(kThreshold) = -20.f - static_cast<float>(block % 7) * 5;
        if (block % 5 == 0) lv2.Control(kRatio) = static_cast<float>(block % 3 + 2);
        lv2.Control(lv2::kEnabled) = block % 11 == 6 ? 0.f : 1.f;
    };
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        for (bool key : {false, true}) {
            Material m = MakeMaterial(rate, static_cast<size_t>(rate * 0.6));
            // Both sides of the programme and of the key are made equal, as the comparison holds
            // only for such a signal: MakeMaterial gives the programme two different sides.
            m.in[1] = m.in[0];
            m.key[1] = m.key[0];
            Lv2Instance stereo(rate), mono(rate, true, lv2::kMono);
            for (Lv2Instance* lv2 : {&stereo, &mono}) {
                // The source parameter and the connection of the key ports change together, so the
                // external key is asked for only when there is one.
                lv2->Control(kSidechainSource) = key ? 1.f : 0.f;
                lv2->Control(kColor) = 60;
                if (!key) lv2->KeepKeyUnconnected();
            }
            // Only the left channel is kept, wrapped as a one-channel Channels, since Identical
            // also compares the channel counts.
            const Channels left = {RenderLv2(stereo, m, Time::kEveryBlock, rate, automate)[0]};
            EXPECT_TRUE(Identical(RenderLv2(mono, m, Time::kEveryBlock, rate, automate), left))
                << rate << " Hz, key " << key;
            // The output ports are compared after the renders, when both instances have run the
            // same blocks.
            EXPECT_EQ(mono.Latency(), stereo.Latency());
            EXPECT_EQ(mono.GainReduction(), stereo.GainReduction());
        }
    }
}

// ---- State and presets ----------------------------------------------------------------------

TEST(Lv2State, PortValuesSaveAndRestoreThroughTheHost) {
    const Material m = MakeMaterial(48000, 30000);
    Lv2Instance a(48000);
    a.Control(kThreshold) = -27.5f;
    a.Control(kRatio) = 7;
    a.Control(kMix) = 63;
    a.Control(kHarmonics) = 2;
    a.Control(lv2::kEnabled) = 1;
    LilvState* state = a.SaveState();
    ASSERT_NE(state, nullptr);
    Lv2Instance b(48000);
    b.RestoreState(state);
    lilv_state_free(state);
    // The bound is inclusive: the enabled port is part of the state, like the parameters.
    for (uint32_t port = 0; port <= lv2::kEnabled; ++port) EXPECT_EQ(b.Control(port), a.Control(port)) << port;
    // Equal ports alone would not show that the plug-in uses them, so the restored instance is
    // also heard against the saved one.
    EXPECT_TRUE(Identical(RenderLv2(b, m, Time::kEveryBlock, 48000), RenderLv2(a, m, Time::kEveryBlock, 48000)));
}

// Each preset the host lists for each class, against the same preset chosen as that class's
// editor form chooses it through the VST 3 module.
TEST(Lv2State, EveryFactoryPresetSoundsAsThroughVst3) {
    World& w = World::Get();
    LilvNode* presetClass = w.Uri("http://lv2plug.in/ns/ext/presets#Preset");
    const Material m = MakeMaterial(48000, 24000);
    for (const lv2::Plugin* plugin : {&lv2::kStereo, &lv2::kProStereo}) {
        SCOPED_TRACE(plugin->uri);
        const bool pro = plugin->edition == Edition::kPro;
        LilvNodes* presets = lilv_plugin_get_related(w.plugin(*plugin), presetClass);
        std::vector<std::string> expected;
        // The expected names come from the editor's own menus, the plain one and the extended one.
        // Entries of other kinds are not presets and are skipped.
        for (bool extended : {false, true})
            for (const PresetMenuItem& item : PresetMenu(extended))
                if (item.kind == PresetMenuItem::kItem) expected.push_back(item.text);
        EXPECT_EQ(lilv_nodes_size(presets), expected.size());

        std::vector<std::string> seen;
        LILV_FOREACH(nodes, i, presets) {
            const LilvNode* preset = lilv_nodes_get(presets, i);
            // The bundle lists a preset only by its URI; its label and port values have to be
            // loaded before a state can be made from it.
            lilv_world_load_resource(w.world(), preset);
            LilvState* state = lilv_state_new_from_world(w.world(), w.urids().map(), preset);
            ASSERT_NE(state, nullptr);
            // Copied into a string, because the label belongs to the state, which is freed below
            // while the name is still in use.
            const std::string name = lilv_state_get_label(state);
            seen.push_back(name);
            Lv2Instance lv2(48000, true, *plugin);
            lv2.RestoreState(state);
            lilv_state_free(state);

            auto vst3 = StartVst3(48000, plugin->edition);
            auto changes = vst3::IPtr<host::ParameterChanges>::adopt(new host::ParameterChanges());
            // The lookup answers 0 for a name it does not know; going on with that would compare a
            // preset with unchanged settings.
            const int tag = PresetTagByName(name);
            ASSERT_NE(tag, 0) << name;
            // The first function reads a parameter's current value in plain units, the second sets
            // one. SetVst3 updates the plug-in object at once, so a value read later already
            // includes the rows set before.
            ApplyPresetRows(
                tag, pro, [&](int param) { return vst3->normalizedToPlain(param, vst3->paramNormalized(param)); },
                [&](int param, double value) { SetVst3(*vst3, *changes.get(), param, value); });
            if (pro && tag == 109) {
                EXPECT_EQ(lv2.Control(kTypeOption), 1) << "Nuke is a parameter of the Pro class";
            }
            EXPECT_TRUE(Identical(RenderLv2(lv2, m, Time::kEveryBlock, 48000),
                                  RenderVst3(*vst3, m, Time::kEveryBlock, 48000, false, changes.get())))
                << name;
        }
        // lilv promises no order for the presets, so both lists are sorted. The comparison then
        // finds missing, additional and duplicate names, which the count alone could not tell
        // apart.
        std::sort(seen.begin(), seen.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected);
        lilv_nodes_free(presets);
    }
    lilv_node_free(presetClass);
}

// ---- The mixer strip's picture ---------------------------------------------------------------

// The inline display as a host sees it: the plug-in's interface and the surface it returns.
struct StripSurface {
    // The pointer from the plug-in is cast to this type, so the order and types of the members
    // must match the inline display's surface; the compiler cannot check it. The tests never free
    // a surface they get.
    unsigned char* data;
    int width, height, stride;
};
// Has to match the interface behind kInlineDisplayInterfaceUri: a single function pointer with
// this signature.
struct StripInterface {
    StripSurface* (*render)(LV2_Handle, uint32_t maxWidth, uint32_t maxHeight);
};

// How many of the picture's pixels are the gain-reduction colour (orange).
int ReductionPixels(const StripSurface& s) {
    int n = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            uint32_t argb;
            // Copied because the data are plain bytes with no promised alignment for a uint32_t.
            // The stride is in bytes and may exceed 4 * width, so rows are stepped by it.
            std::memcpy(&argb, s.data + y * s.stride + 4 * x, 4);
            // Only the exact opaque colour counts; pixels blended at an edge do not, which is why
            // the checks below use thresholds or zero.
            n += argb == 0xFFE19245u;
        }
    return n;
}

// Narrow strips get the bar, wide ones the curve above it; what it shows follows the
// reduction, and run() asks the host for a new picture only when that has changed.
TEST(Lv2Strip, ThePictureFitsTheStripAndIsAskedForWhenItChanges) {
    // Declared before the instance, so it is destroyed after it: the plug-in holds the feature for
    // its whole life.
    QueueDraw queue;
    Lv2Instance lv2(48000, true, lv2::kStereo, 0, queue.feature());
    const auto* strip = static_cast<const StripInterface*>(
        lilv_instance_get_extension_data(lv2.instance(), lv2::kInlineDisplayInterfaceUri));
    ASSERT_NE(strip, nullptr);
    // Width alone does not decide: 300 x 120 still gets only the bar, while 150 x 400 gets the
    // curve.
    const struct {
        uint32_t width, maxHeight;
        bool curve;
    } sizes[] = {{30, 200, false}, {80, 40, false},   {150, 40, false},
                 {150, 400, true}, {300, 120, false}, {300, 600, true}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.width << " x " << size.maxHeight);
        const StripSurface* s = strip->render(lv2.instance()->lv2_handle, size.width, size.maxHeight);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width, static_cast<int>(size.width));
        EXPECT_LE(s->height, static_cast<int>(size.maxHeight));
        EXPECT_GE(s->stride, 4 * s->width);
        // The height tells the two pictures apart: the bar alone is at most 40 pixels high.
        EXPECT_EQ(s->height > 40, size.curve);
        EXPECT_EQ(ReductionPixels(*s), 0) << "nothing reduced yet";
    }

    const Material m = MakeMaterial(48000, 48000);
    lv2.Control(kThreshold) = -40;
    // One block of silence, used both as input and as key, and again below whenever nothing should
    // be reduced.
    float silence[2][512] = {};
    float* quiet[2] = {silence[0], silence[1]};
    std::vector<float> out(2 * 512);
    float* o[2] = {out.data(), out.data() + 512};
    for (int i = 0; i < 20; ++i) lv2.Run(quiet, quiet, o, 512);
    EXPECT_EQ(queue.requests(), 1) << "one picture of silence, then none while it stays so";

    auto& in = const_cast<Channels&>(m.in);
    // Whole blocks only: of 48000 frames 93 blocks or 47616 frames are run, and the rest is left
    // out so that no run reads past the end.
    for (size_t start = 0; start + 512 <= in[0].size(); start += 512) {
        float* i[2] = {in[0].data() + start, in[1].data() + start};
        lv2.Run(i, quiet, o, 512);
    }
    EXPECT_GT(queue.requests(), 5);
    EXPECT_GT(lv2.GainReduction(), 3.0f);
    const StripSurface* wide = strip->render(lv2.instance()->lv2_handle, 300, 600);
    const int reduced = ReductionPixels(*wide);
    EXPECT_GT(reduced, 20) << "the bar and the operating point";

    // Bypassed: the bar goes, with one request for it.
    lv2.Control(lv2::kEnabled) = 0;
    // Taken before the next run, as requests are made by run() and not by writing the port.
    const int before = queue.requests();
    for (int i = 0; i < 10; ++i) lv2.Run(quiet, quiet, o, 512);
    EXPECT_EQ(queue.requests(), before + 1);
    EXPECT_EQ(ReductionPixels(*strip->render(lv2.instance()->lv2_handle, 300, 600)), 0);
}

// ---- Hostile hosts ----------------------------------------------------------------------------

TEST(Lv2Hostile, BrokenSamplesGoTheVst3Way) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    Material m = MakeMaterial(48000, 20000);
    // Each value replaces the one before it at the same three frames, so there is one kind of bad
    // sample at a time. The frames differ between left, right and key, so each path meets it on
    // its own.
    for (float bad : {nan, inf, -inf, 1e30f}) {
        m.in[0][5000] = bad;
        m.in[1][12000] = bad;
        m.key[0][7000] = bad;
        // New instances for each value: a filter or detector spoilt by one bad sample must not
        // affect the next case.
        Lv2Instance lv2(48000);
        lv2.Control(kSidechainSource) = 1;
        auto vst3 = StartVst3(48000);
        auto changes = vst3::IPtr<host::ParameterChanges>::adopt(new host::ParameterChanges());
        SetVst3(*vst3, *changes.get(), kSidechainSource, 1);
        EXPECT_TRUE(Identical(RenderLv2(lv2, m, Time::kEveryBlock, 48000),
                              RenderVst3(*vst3, m, Time::kEveryBlock, 48000, true, changes.get())))
            << bad;
    }
}

// A control port that turns unusable keeps its last value; one beyond the range is clamped.
TEST(Lv2Hostile, BrokenControlValues) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Values that are not finite are ignored and the threshold stays at -30; finite ones outside
    // the range move to its nearer end, 0 or -60.
    const struct { float bad, meaning; } cases[] = {{nan, -30}, {inf, -30}, {-inf, -30}, {1e30f, 0}, {-1e30f, -60}};
    const Material m = MakeMaterial(48000, 16000);
    for (const auto& c : cases) {
        Lv2Instance hostile(48000), plain(48000);
        hostile.Control(kThreshold) = plain.Control(kThreshold) = -30;
        float* in[2] = {const_cast<float*>(m.in[0].data()), const_cast<float*>(m.in[1].data())};
        std::vector<float> scratch(2 * 64);
        float* out[2] = {scratch.data(), scratch.data() + 64};
        // A short run with good values first, so that there is a last value to keep. Both
        // instances get it, and so have the same history when the renders start; its output is
        // thrown away.
        hostile.Run(in, in, out, 64);
        plain.Run(in, in, out, 64);
        hostile.Control(kThreshold) = c.bad;
        hostile.Control(kRatio) = c.bad;  // a list: same rules
        plain.Control(kThreshold) = c.meaning;
        // The ratio was not set before, so for a value that is not finite it stays at its initial
        // 4. Finite ones are clamped to the ends of the list, 9 or 0.
        plain.Control(kRatio) = std::isfinite(c.bad) ? (c.bad > 0 ? 9 : 0) : 4;
        EXPECT_TRUE(Identical(RenderLv2(hostile, m, Time::kNone, 48000), RenderLv2(plain, m, Time::kNone, 48000)))
            << c.bad;
    }
}

// Optional ports left unconnected and a host without urid:map: the plug-in runs as a VST 3
// host without sidechain and without transport would have it run.
TEST(Lv2Hostile, UnconnectedOptionalPortsAndNoMap) {
    const Material m = MakeMaterial(48000, 20000);
    for (bool withMap : {true, false}) {
        Lv2Instance lv2(48000, withMap);
        lv2.KeepKeyUnconnected();
        lv2.DisconnectOutputs();
        // Only in the pass with a map; the pass without one keeps its control port, and positions
        // are written to it that the plug-in has to ignore.
        if (withMap) lv2.DisconnectControl();
        lv2.Control(kSidechainSource) = 1;  // asks for a key that is not there
        // The reference is the same in both passes: it asks for the external key too, but gets an
        // empty key bus and no transport.
        auto vst3 = StartVst3(48000);
        auto changes = vst3::IPtr<host::ParameterChanges>::adopt(new host::ParameterChanges());
        SetVst3(*vst3, *changes.get(), kSidechainSource, 1);
        // Without a map the events written are not readable: no transport either.
        EXPECT_TRUE(Identical(RenderLv2(lv2, m, withMap ? Time::kNone : Time::kEveryBlock, 48000),
                              RenderVst3(*vst3, m, Time::kNone, 48000, false, changes.get())))
            << (withMap ? "unconnected ports" : "no urid:map");
    }
}

TEST(Lv2Hostile, RatesThePlugInCannotRunAreRefused) {
    // NaN is in the list because it fails every comparison: a check that only asked for too low or
    // too high would let it pass.
    for (double rate : {0.0, 1000.0, 1e7, std::numeric_limits<double>::quiet_NaN()}) {
        for (const lv2::Plugin& p : lv2::kPlugins) {
            LilvInstance* instance = lilv_plugin_instantiate(World::Get().plugin(p), rate, nullptr);
            EXPECT_EQ(instance, nullptr) << rate << " " << p.uri;
            // Not reached when the rate is refused; it keeps an instance that was made against
            // expectation from leaking.
            if (instance) lilv_instance_free(instance);
        }
    }
}

// Positions with unusable fields keep the last good ones.
TEST(Lv2Hostile, BrokenPositions) {
    // Two blocks of 4096 frames: one with a good position, one with the broken one.
    const Material m = MakeMaterial(48000, 8192);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    Position broken[] = {{}, {}, {}, {}};
    broken[0].bpm = nan;
    broken[1].beatUnit = 0;
    broken[1].beatsPerBar = -inf;
    broken[2].barBeat = inf;
    broken[2].bar = std::numeric_limits<int64_t>::min();
    broken[3].speed = nan;
    broken[3].bpm = 1e30;
    for (const Position& bad : broken) {
        // A new instance for each case, so one broken position cannot hide the effect of the next.
        Lv2Instance lv2(48000);
        lv2.Control(kTimeMode) = 0;
        Channels out(2, std::vector<float>(m.in[0].size()));
        float* in[2] = {const_cast<float*>(m.in[0].data()), const_cast<float*>(m.in[1].data())};
        float* o[2] = {out[0].data(), out[1].data()};
        // The good position comes first, so that the plug-in has usable fields to fall back on.
        lv2.Run(in, in, o, 4096, PositionAt(0, 48000));
        // All four pointers move on by the block just run, so the second output lands behind the
        // first and the check below covers both.
        in[0] += 4096, in[1] += 4096, o[0] += 4096, o[1] += 4096;
        lv2.Run(in, in, o, 4096, bad);
        for (const auto& channel : out)
            EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float x) { return std::isfinite(x); }));
    }
}

}  // namespace
}  // namespace orvel::test
