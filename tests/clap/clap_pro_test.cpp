// The Pro class through the CLAP file: its parameters, and its tagged state through awkward
// streams, the same bytes as through its VST 3 class.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clap/preset_discovery.h"
#include "editor/presets.h"
#include "host/clap_host.h"
#include "host/module.h"
#include "host/plugin.h"
#include "params/parameter_table.h"
#include "tools/vst3_class_id.h"

namespace orvel::test {
namespace {

constexpr const char* kProId = "example.brennwald-audio.orvel-comp-pro";

host::ClapModule& ProBundle() {
    static host::ClapModule module(ORVEL_CLAP_BUNDLE);
    return module;
}

std::unique_ptr<host::ClapPlugin> ProWithSettings() {
    auto p = std::make_unique<host::ClapPlugin>(ProBundle(), kProId);
    host::ClapEvents in, out;
    in.paramValue(0, kType, 4);
    in.paramValue(0, kMsMode, 1);
    in.paramValue(0, kSideThreshold, -33.3);
    in.paramValue(0, kAnalogUnit, 12);
    in.paramValue(0, 0x10000, 1);
    p->params().flush(p->plugin(), in.input(), out.output());
    return p;
}

TEST(ClapPro, ParametersAndStateAsThroughVst3) {
    auto a = ProWithSettings();
    EXPECT_EQ(a->params().count(a->plugin()), static_cast<uint32_t>(kNumProParams) + 1);
    const auto saved = a->save();
    ASSERT_TRUE(saved);
    ASSERT_GE(saved->size(), 8u);
    EXPECT_EQ(std::string(saved->begin(), saved->begin() + 4), "OCPS");
    for (size_t step : {size_t{0}, size_t{1}, size_t{7}}) {
        SCOPED_TRACE(step);
        host::ClapPlugin b(ProBundle(), kProId);
        ASSERT_TRUE(b.load(*saved, step));
        EXPECT_EQ(b.save(), saved);
        EXPECT_EQ(b.value(kSideThreshold), -33.3);
        EXPECT_EQ(b.value(kType), 4);
        EXPECT_EQ(b.value(0x10000), 1);
    }
    host::Module module(ORVEL_BUNDLE);
    host::Plugin v(module, kProClassId);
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
        for (const ParameterDescription& d : kProParameters) expected[d.id] = p->value(d.id);
        orvel::ApplyPresetRows(
            orvel::PresetTagByName(name), true, [&](int param) { return expected[param]; },
            [&](int param, double value) { expected[param] = value; });
        const auto* load = p->extension<clap::clap_plugin_preset_load>(clap::ext::kPresetLoad);
        ASSERT_NE(load, nullptr);
        ASSERT_TRUE(load->from_location(p->plugin(), clap::preset::kLocationPlugin, nullptr, name.c_str()));
        for (const ParameterDescription& d : kProParameters) EXPECT_EQ(p->value(d.id), expected[d.id]) << d.name;
    }
    auto p = ProWithSettings();
    const auto* load = p->extension<clap::clap_plugin_preset_load>(clap::ext::kPresetLoad);
    ASSERT_TRUE(load->from_location(p->plugin(), clap::preset::kLocationPlugin, nullptr, "Room Mics Nuke (Stress)"));
    EXPECT_EQ(p->value(kType), 5) << "Stress, which only the Pro class has";
}

}  // namespace
}  // namespace orvel::test
