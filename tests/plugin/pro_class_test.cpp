// The Pro class as a VST 3 host sees it through the built module: its parameter list from the
// table, and what every class of the module must do alike.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/shared_fields.h"
#include "params/parameter_table.h"
#include "plugin/orvel_comp.h"
#include "tests/plugin/bundle_fixture.h"

namespace orvel {
namespace {

using namespace vst3;

double NormalizedDefault(const ParameterDescription& d) {
    if (d.shape == ParameterDescription::Shape::kExponential)
        return std::log(d.defaultValue / d.minValue) / std::log(d.maxValue / d.minValue);
    return (d.defaultValue - d.minValue) / (d.maxValue - d.minValue);
}

TEST(ProClass, ParameterListFollowsTheTable) {
    auto p = test::MakeProInstance();
    const auto params = p->parameters();
    ASSERT_EQ(params.size(), static_cast<size_t>(kNumProParams) + 1);
    EXPECT_EQ(params[0].title, "Bypass");
    EXPECT_TRUE(params[0].has(ParameterInfo::kIsBypass));
    for (const ParameterDescription& d : kProParameters) {
        SCOPED_TRACE(d.name);
        const host::Parameter& info = params[d.id + 1];
        const bool list = d.kind == ParameterDescription::Kind::kList;
        EXPECT_EQ(info.id, static_cast<ParamID>(d.id));
        EXPECT_EQ(info.title, d.name);
        EXPECT_EQ(info.units, list ? "" : d.unit);
        const bool whole = d.kind == ParameterDescription::Kind::kInteger;
        EXPECT_EQ(info.stepCount, list ? static_cast<int>(d.texts.size()) - 1 : whole ? d.maxValue - d.minValue : 0);
        EXPECT_EQ(info.has(ParameterInfo::kIsList), list);
        EXPECT_EQ(info.has(ParameterInfo::kCanAutomate), d.automatable);
        EXPECT_NEAR(info.defaultNormalizedValue, NormalizedDefault(d), 1e-12);
        for (size_t v = 0; list && v < d.texts.size(); ++v)
            EXPECT_EQ(p->paramStringByValue(d.id, double(v) / (d.texts.size() - 1)), d.texts[v]);
    }
    // Typed values on the appended rows.
    EXPECT_NEAR(*p->paramValueByString(kMsMode, "Side only"), 1.0, 1e-12);
    EXPECT_NEAR(p->normalizedToPlain(kAnalogUnit, *p->paramValueByString(kAnalogUnit, "16")), 16, 1e-9);
}

// What a validator asks of every class: it is created, processes, and its saved state restores
// in a new instance to the same bytes.
TEST(ProClass, EveryClassOfTheModuleProcessesAndRestoresItsState) {
    for (const host::ClassInfo& c : test::BundleModule().classes()) {
        SCOPED_TRACE(c.name);
        host::Plugin p(test::BundleModule(), c.cid);
        for (const host::Parameter& info : p.parameters())
            if (!info.has(ParameterInfo::kIsBypass)) p.setParamNormalized(info.id, 0.37);
        ASSERT_EQ(p.start(48000, 512, kSample32), kResultOk);
        const auto out = test::Render(p, test::Sine(0.5, 440, 4096));
        for (const auto& channel : out)
            for (float x : channel) ASSERT_TRUE(std::isfinite(x));
        std::vector<uint8_t> saved, again;
        ASSERT_EQ(p.getState(saved), kResultOk);
        host::Plugin q(test::BundleModule(), c.cid);
        ASSERT_EQ(q.setState(saved), kResultOk);
        ASSERT_EQ(q.getState(again), kResultOk);
        EXPECT_EQ(again, saved);
    }
}

// Learn on the Side (M + S with the Side edited, or Side only) sets the Side's Threshold, which
// in the Pro class is a parameter: the copy keeps the learned value until the idle hook has
// made it the parameter's, and the main Threshold stays.
TEST(ProClass, LearnOnTheSideSetsTheSidesThresholdParameter) {
    OrvelComp p(Edition::kPro);
    CompressorEngine& e = p.Engine();
    StoreShared(e.learnTargetsSide, 1);
    StoreShared(e.sideThreshold, -27.5);
    e.learnPending.store(true);
    p.CopyParametersToEngine();
    EXPECT_EQ(e.sideThreshold, -27.5) << "the copy waits for the hand-over";
    p.OnIdle();
    EXPECT_FALSE(e.learnPending.load());
    EXPECT_NEAR(p.GetParam(kSideThreshold)->Value(), -27.5, 1e-9);
    EXPECT_EQ(p.GetParam(kThreshold)->Value(), -18);
    p.CopyParametersToEngine();
    EXPECT_NEAR(e.sideThreshold, -27.5, 1e-9);

    // The narrow class keeps the Side's threshold in the engine and hands over the main one.
    OrvelComp narrow;
    StoreShared(narrow.Engine().learnTargetsSide, 1);
    StoreShared(narrow.Engine().threshold, -20);
    narrow.Engine().learnPending.store(true);
    narrow.OnIdle();
    EXPECT_NEAR(narrow.GetParam(kThreshold)->Value(), -20, 1e-9);
}

}  // namespace
}  // namespace orvel
