// The Pro class through the CLAP file: its parameters, and its tagged state through awkward
// streams, the same bytes as through its VST 3 class.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "clap/extensions.h"
#include "clap/preset_discovery.h"
#include "editor/presets.h"
#include "host/clap_host.h"
#include "host/module.h"
#include "host/plugin.h"
#include "params/parameter_table.h"
#include "tools/vst3_class_id.h"

namespace orvel::test {
namespace {

// Drives one plug-in class through its CLAP interface and compares what comes back with an
// independent source: the VST 3 class for state, the shared preset rows for presets, and a
// sample-exact delay for latency. Two of the three tests start from one helper that pushes
// non-default settings through a parameter flush, so a load or preset that changes nothing shows
// up. The module is shared, while every scenario gets its own plug-in instance.
constexpr const char* kProId = "example.brennwald-audio.orvel-comp-pro";

// Loaded on the first call and kept until the process exits, so it outlives the instances the
// tests create from it.
host::ClapModule& ProBundle() {
    static host::ClapModule module(ORVEL_CLAP_BUNDLE);
    return module;
}

// The settings go in by flush on an instance that has not been activated, so no audio block is
// needed before they can be read or saved.
std::unique_ptr<host::ClapPlugin> ProWithSettings() {
    auto p = std::make_unique<host::ClapPlugin>(ProBundle(), kProId);
    host::ClapEvents in, out;
    in.paramValue(0, kType, 4);
    in.paramValue(0, kMsMode, 1);
    in.paramValue(0, kSideThreshold, -33.3);
    in.paramValue(0, kAnalogUnit, 12);
    // This id is the bypass switch. It lies outside the parameter table, which is why the count
    // checked below is the table's size plus one.
    in.paramValue(0, 0x10000, 1);
    p->params().flush(p->plugin(), in.input(), out.output());
    return p;
}

TEST(ClapPro, ParametersAndStateAsThroughVst3) {
    auto a = ProWithSettings();
    EXPECT_EQ(a->params().count(a->plugin()), static_cast<uint32_t>(kNumProParams) + 1);
    const auto saved = a->save();
    ASSERT_TRUE(saved);
    // Stops the test before the four-byte tag is read and, further down, before three bytes are
    // cut off the end.
    ASSERT_GE(saved->size(), 8u);
    EXPECT_EQ(std::string(saved->begin(), saved->begin() + 4), "OCPS");
    for (size_t step : {size_t{0}, size_t{1}, size_t{7}}) {
        SCOPED_TRACE(step);
        // A new instance for each step size, so neither settings nor recorded rescans carry over
        // from the previous load.
        host::ClapPlugin b(ProBundle(), kProId);
        ASSERT_TRUE(b.load(*saved, step));
        EXPECT_EQ(b.rescans, std::vector<uint32_t>{clap::param::kRescanValues}) << "the host rereads the values";
        EXPECT_EQ(b.save(), saved);
        // Compared exactly: -33.3 has no exact binary form, so a trip through float would already
        // change it.
        EXPECT_EQ(b.value(kSideThreshold), -33.3);
        EXPECT_EQ(b.value(kType), 4);
        EXPECT_EQ(b.value(0x10000), 1);
    }
    host::Module module(ORVEL_BUNDLE);
    host::Plugin v(module, kProClassId);
    // Bytes written by the CLAP side go into the VST 3 class, which must write the same ones back.
    ASSERT_EQ(v.setState(*saved), vst3::kResultOk);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(v.getState(bytes), vst3::kResultOk);
    EXPECT_EQ(bytes, *saved);

    // Damaged: refused, the instance keeps its settings.
    std::vector<uint8_t> cut(saved->begin(), saved->end() - 3);
    const auto before = a->save();
    EXPECT_FALSE(a->load(cut, 1));
    EXPECT_EQ(a->save(), before);
}

// The Pro class's factory presets through preset-load: each sets what the extended editor's
// menu sets, the model presets their model and type option too.
TEST(ClapPro, FactoryPresetsLoadInTheExtendedForm) {
    for (const std::string& name : orvel::FactoryPresetNames()) {
        SCOPED_TRACE(name);
        auto p = ProWithSettings();
        std::vector<double> expected(kNumProParams);
        // Starts from the live values, so a parameter the preset leaves alone is expected to keep
        // its setting.
        for (const ParameterDescription& d : kProParameters) expected[d.id] = p->value(d.id);
        // Reads and writes both go to the expected array, so a row that reads a parameter sees
        // what earlier rows wrote.
        orvel::ApplyPresetRows(
            orvel::PresetTagByName(name), true, [&](int param) { return expected[param]; },
            [&](int param, double value) { expected[param] = value; });
        const auto* load = p->extension<clap::clap_plugin_preset_load>(clap::ext::kPresetLoad);
        ASSERT_NE(load, nullptr);
        ASSERT_TRUE(load->from_location(p->plugin(), clap::preset::kLocationPlugin, nullptr, name.c_str()));
        for (const ParameterDescription& d : kProParameters) EXPECT_EQ(p->value(d.id), expected[d.id]) << d.name;
    }
    // The helper leaves the type at 4, so reading 5 afterwards can only come from the preset.
    auto p = ProWithSettings();
    const auto* load = p->extension<clap::clap_plugin_preset_load>(clap::ext::kPresetLoad);
    ASSERT_TRUE(load->from_location(p->plugin(), clap::preset::kLocationPlugin, nullptr, "Room Mics Nuke (Stress)"));
    EXPECT_EQ(p->value(kType), 5) << "Stress, which only the Pro class has";
}

// Lookahead's latency: reported from the activation that takes it (and told to the host
// there, where CLAP allows it), the bypassed audio delayed by exactly that; a change while
// active is a restart request and waits for the next activation. Not offered for automation.
TEST(ClapPro, LookaheadLatencyComesWithTheActivation) {
    host::ClapPlugin p(ProBundle(), kProId);
    clap::clap_param_info info{};
    // The list index is one above the parameter id; the name check below confirms the right entry
    // was found.
    ASSERT_TRUE(p.params().get_info(p.plugin(), kLookahead + 1, &info));
    EXPECT_STREQ(info.name, "Lookahead");
    EXPECT_EQ(info.flags & (clap::param::kIsAutomatable | clap::param::kIsModulatable), 0u);
    host::ClapEvents in, out;
    // 5 ms at 48000 Hz is 5 * 48 = 240 samples, the latency expected after activation.
    in.paramValue(0, kLookahead, 5);
    p.params().flush(p.plugin(), in.input(), out.output());
    ASSERT_TRUE(p.activate(48000, 1, 300));
    EXPECT_EQ(p.latency(), 240u);
    EXPECT_EQ(p.latencyChangedInActivate, 1);

    std::vector<float> l(3000), r(3000), ol(3000), orr(3000);
    // The sides differ, so swapped channels would fail. The right one starts at 0.5, which marks
    // the first delayed frame, 240, clearly against the silence before it.
    for (size_t i = 0; i < l.size(); ++i) {
        l[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
        r[i] = static_cast<float>(0.5 * std::cos(0.037 * static_cast<double>(i)));
    }
    host::ClapEvents bypass, none;
    bypass.paramValue(0, 0x10000, 1);
    // Ten blocks of 300 frames, with the bypass event in the first only. The 240-frame delay has
    // to carry over block edges: output frame 300 is input frame 60.
    for (size_t start = 0; start < l.size(); start += 300)
        p.process<float>({l.data() + start, r.data() + start}, {}, {ol.data() + start, orr.data() + start}, 300,
                         start == 0 ? bypass : none);
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(ol[i], i >= 240 ? l[i - 240] : 0.0f) << i;
        ASSERT_EQ(orr[i], i >= 240 ? r[i - 240] : 0.0f) << i;
    }

    host::ClapEvents change;
    change.paramValue(0, kLookahead, 1);
    p.process<float>({l.data(), r.data()}, {}, {ol.data(), orr.data()}, 300, change);
    EXPECT_EQ(p.latency(), 240u) << "until the next activation";
    EXPECT_EQ(p.restartRequests.load(), 1) << "asked from the block that brought it";
    p.process<float>({l.data(), r.data()}, {}, {ol.data(), orr.data()}, 300, none);
    EXPECT_EQ(p.restartRequests.load(), 1) << "once";
    // The 1 ms setting takes effect only through this deactivate and activate pair: 1 * 48 = 48
    // samples.
    p.deactivate();
    ASSERT_TRUE(p.activate(48000, 1, 300));
    EXPECT_EQ(p.latency(), 48u);
    // The counter runs over the instance's life: one change per activation, 240 and then 48.
    EXPECT_EQ(p.latencyChangedInActivate, 2);
    EXPECT_EQ(p.latencyChangedElsewhere, 0);
}

}  // namespace
}  // namespace orvel::test
