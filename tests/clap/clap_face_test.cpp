// The CLAP face in-process around the plug-in's core: the editor's edits as the core hands
// them to its face, reaching the host as gesture and value output events.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "clap_face/plug_clap.h"
#include "framework/plugin_class.h"
#include "host/clap_host.h"
#include "params/parameter_table.h"

namespace orvel::test {
namespace {

using namespace clap;

// A host with params: it counts the plug-in's flush requests.
struct Face {
    Face() {
        host.version = kVersion;
        host.host_data = this;
        host.name = host.version_text = "in-process";
        host.vendor = host.url = "";
        hostParams.rescan = [](const clap_host*, uint32_t) {};
        hostParams.clear = [](const clap_host*, clap_id, uint32_t) {};
        hostParams.request_flush = [](const clap_host* h) { ++static_cast<Face*>(h->host_data)->flushRequests; };
        host.get_extension = [](const clap_host* h, const char* id) -> const void* {
            return std::string(id) == ext::kParams ? &static_cast<Face*>(h->host_data)->hostParams : nullptr;
        };
        host.request_restart = host.request_process = host.request_callback = [](const clap_host*) {};
        desc.version = kVersion;
        desc.id = desc.name = "in-process";
        plug = new iplug::PlugClap(std::unique_ptr<iplug::IPlug>(iplug::PluginClasses()[0].create()), &desc, &host);
        plugin = plug->Plugin();
        plugin->init(plugin);
        params = static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, ext::kParams));
    }
    ~Face() { plugin->destroy(plugin); }

    // What the next flush gives the host.
    std::vector<clap_event_param_value> Flush(bool accept = true) {
        host::ClapEvents in, out;
        out.accept = accept;
        params->flush(plugin, in.input(), out.output());
        return out.events();
    }
    // The editor's gesture: as the core hands it to the face.
    void Edit(int param, double plain) {
        iplug::IPlug& core = plug->Core();
        core.BeginInformHostOfParamChange(param);
        core.SetParameterValue(param, core.GetParam(param)->ToNormalized(plain));
        core.EndInformHostOfParamChange(param);
    }

    clap_host host{};
    clap_host_params hostParams{};
    clap_plugin_descriptor desc{};
    iplug::PlugClap* plug;
    const clap_plugin* plugin;
    const clap_plugin_params* params;
    int flushRequests = 0;
};

struct Seen {
    uint16_t type;
    clap_id id;
    double value;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> Of(const std::vector<clap_event_param_value>& events) {
    std::vector<Seen> seen;
    for (const auto& e : events) {
        EXPECT_EQ(e.header.flags & kEventIsLive, kEventIsLive);
        seen.push_back({e.header.type, e.param_id, e.header.type == event::kParamValue ? e.value : 0});
    }
    return seen;
}

TEST(ClapEdits, EditorGesturesReachTheHostAsOutputEvents) {
    Face f;
    f.Edit(kThreshold, -20);
    EXPECT_GT(f.flushRequests, 0) << "not processing: the host is asked for a flush";
    const std::vector<Seen> gesture = {{event::kParamGestureBegin, kThreshold, 0},
                                       {event::kParamValue, kThreshold, -20},
                                       {event::kParamGestureEnd, kThreshold, 0}};
    EXPECT_EQ(Of(f.Flush()), gesture);
    EXPECT_TRUE(f.Flush().empty());

    // A host that refuses them gets them at the next chance.
    f.Edit(kThreshold, -20);
    EXPECT_TRUE(f.Flush(false).empty());
    EXPECT_EQ(Of(f.Flush()), gesture);

    // While processing, the block carries them.
    ASSERT_TRUE(f.plugin->activate(f.plugin, 48000, 1, 64));
    ASSERT_TRUE(f.plugin->start_processing(f.plugin));
    f.Edit(kRatio, 6);
    std::vector<float> l(64), r(64), ol(64), orr(64);
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {ol.data(), orr.data()};
    clap_audio_buffer in{ins, nullptr, 2, 0, 0}, out{outs, nullptr, 2, 0, 0};
    host::ClapEvents none, sent;
    clap_process p{};
    p.steady_time = 0;
    p.frames_count = 64;
    p.audio_inputs = &in;
    p.audio_outputs = &out;
    p.audio_inputs_count = p.audio_outputs_count = 1;
    p.in_events = none.input();
    p.out_events = sent.output();
    EXPECT_EQ(f.plugin->process(f.plugin, &p), status::kContinue);
    EXPECT_EQ(Of(sent.events()), (std::vector<Seen>{{event::kParamGestureBegin, kRatio, 0},
                                                    {event::kParamValue, kRatio, 6},
                                                    {event::kParamGestureEnd, kRatio, 0}}));
    f.plugin->stop_processing(f.plugin);
    f.plugin->deactivate(f.plugin);
}

// A host that stops listening for longer than the ring holds still hears every gesture end,
// at its last value, and nothing after it comes before it.
TEST(ClapEdits, AFullRingNeverLosesAGesturesEnd) {
    Face f;
    iplug::IPlug& core = f.plug->Core();
    core.BeginInformHostOfParamChange(kThreshold);
    for (int i = 0; i < 3000; ++i) core.SetParameterValue(kThreshold, (i % 100) / 100.0);
    core.EndInformHostOfParamChange(kThreshold);
    const double last = core.GetParam(kThreshold)->Value();
    f.Edit(kMix, 50);  // a whole gesture behind the full ring
    std::vector<Seen> seen;
    for (int i = 0; i < 4; ++i) {
        const auto more = Of(f.Flush());
        seen.insert(seen.end(), more.begin(), more.end());
    }
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front(), (Seen{event::kParamGestureBegin, kThreshold, 0}));
    // The ring's own are in order; what waited behind it follows, by parameter.
    const auto end = std::find(seen.begin(), seen.end(), Seen{event::kParamGestureEnd, kThreshold, 0});
    ASSERT_NE(end, seen.end());
    EXPECT_EQ(*(end - 1), (Seen{event::kParamValue, kThreshold, last}));
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.type == event::kParamGestureEnd; }),
              2);
    EXPECT_EQ(seen.back(), (Seen{event::kParamGestureEnd, kMix, 0}));
    EXPECT_EQ(*(seen.end() - 2), (Seen{event::kParamValue, kMix, 50}));
    // Then the ring is the way again.
    f.Edit(kRatio, 4);
    EXPECT_EQ(Of(f.Flush()).size(), 3u);
}

// What the host heard of one parameter makes whole gestures: begin and end alternate, values
// come inside them, and the last value is the parameter's.
::testing::AssertionResult WholeGestures(const std::vector<Seen>& seen, clap_id id, double last) {
    bool open = false;
    double value = std::numeric_limits<double>::quiet_NaN();
    for (size_t i = 0; i < seen.size(); ++i) {
        const Seen& s = seen[i];
        if (s.id != id) continue;
        if (s.type == event::kParamValue && !open) return ::testing::AssertionFailure() << "a value outside at " << i;
        if (s.type == event::kParamGestureBegin && open) return ::testing::AssertionFailure() << "two begins at " << i;
        if (s.type == event::kParamGestureEnd && !open) return ::testing::AssertionFailure() << "an end alone at " << i;
        if (s.type == event::kParamValue) value = s.value;
        if (s.type != event::kParamValue) open = s.type == event::kParamGestureBegin;
    }
    if (open) return ::testing::AssertionFailure() << "a gesture that never ends";
    if (value != last) return ::testing::AssertionFailure() << "the last value heard is " << value << ", not " << last;
    return ::testing::AssertionSuccess();
}

// The editor's gestures while the audio thread sends them to a host that refuses some blocks'
// worth and some long stretches (so that the ring fills): nothing is lost or out of order.
TEST(ClapEdits, GesturesStayWholeWhileTheAudioThreadSendsThem) {
    Face f;
    iplug::IPlug& core = f.plug->Core();
    ASSERT_TRUE(f.plugin->activate(f.plugin, 48000, 1, 64));
    std::atomic<bool> editing{true};
    std::vector<Seen> seen;
    std::thread audio([&] {
        f.plugin->start_processing(f.plugin);
        std::vector<float> l(64), r(64), ol(64), orr(64);
        float* ins[2] = {l.data(), r.data()};
        float* outs[2] = {ol.data(), orr.data()};
        clap_audio_buffer in{ins, nullptr, 2, 0, 0}, out{outs, nullptr, 2, 0, 0};
        host::ClapEvents none, sent;
        clap_process p{};
        p.steady_time = -1;
        p.frames_count = 64;
        p.audio_inputs = &in;
        p.audio_outputs = &out;
        p.audio_inputs_count = p.audio_outputs_count = 1;
        p.in_events = none.input();
        p.out_events = sent.output();
        std::mt19937 rng(3);
        for (int block = 0; editing.load() || block % 4096 != 0; ++block) {
            sent.accept = block % 4096 >= 3000 && rng() % 3 != 0;
            f.plugin->process(f.plugin, &p);
        }
        sent.accept = true;
        for (int i = 0; i < 3; ++i) f.plugin->process(f.plugin, &p);
        f.plugin->stop_processing(f.plugin);
        seen = Of(sent.events());
    });
    std::mt19937 rng(9);
    for (int gesture = 0; gesture < 400; ++gesture) {
        const int param = gesture % 3 == 0 ? kMix : kThreshold;
        core.BeginInformHostOfParamChange(param);
        for (int i = 0, n = static_cast<int>(rng() % 40); i < n; ++i)
            core.SetParameterValue(param, (rng() % 1000) / 999.0);
        core.EndInformHostOfParamChange(param);
    }
    editing = false;
    audio.join();
    f.plugin->deactivate(f.plugin);
    EXPECT_TRUE(WholeGestures(seen, kThreshold, core.GetParam(kThreshold)->Value()));
    EXPECT_TRUE(WholeGestures(seen, kMix, core.GetParam(kMix)->Value()));
}

}  // namespace
}  // namespace orvel::test
