// The Pro class's tagged state: every parameter and the view setting come back in a new
// instance, older and newer states read, damaged ones are refused with nothing applied. The
// narrow class's 180 bytes are the other suites' business.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/shared_fields.h"
#include "framework/bypass_param.h"
#include "plugin/orvel_comp.h"
#include "plugin/pro_state.h"
#include "tests/plugin/bundle_fixture.h"

namespace orvel {
namespace {

// Every parameter away from its default: lists one value up (or down at the top), continuous
// ones at a quarter or three quarters of the host's range.
double AwayFromDefault(const ParameterDescription& d) {
    if (d.kind == ParameterDescription::Kind::kList)
        return d.defaultValue < d.maxValue ? d.defaultValue + 1 : d.defaultValue - 1;
    const double quarter = d.minValue + 0.25 * (d.maxValue - d.minValue);
    const double threeQuarters = d.minValue + 0.75 * (d.maxValue - d.minValue);
    return std::round(std::fabs(d.defaultValue - quarter) > 1 ? quarter : threeQuarters);
}

std::vector<double> Values(const iplug::IPlug& p) {
    std::vector<double> v;
    for (int i = 0; i < p.NParams(); ++i) v.push_back(p.GetParam(i)->Value());
    return v;
}

TEST(ProState, EveryParameterAwayFromItsDefaultComesBackInANewInstance) {
    auto saved = test::MakeProInstance();
    ASSERT_EQ(static_cast<int>(saved->parameters().size()), kNumProParams + 1);  // and Bypass
    for (const ParameterDescription& d : kProParameters) {
        const double normalized = saved->plainToNormalized(d.id, AwayFromDefault(d));
        ASSERT_EQ(saved->setParamNormalized(d.id, normalized), vst3::kResultOk) << d.name;
    }
    saved->setParamNormalized(iplug::BypassParam::kId, 1);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(saved->getState(bytes), vst3::kResultOk);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OCPS");

    auto reopened = test::MakeProInstance();
    ASSERT_EQ(reopened->setState(bytes), vst3::kResultOk);
    for (const ParameterDescription& d : kProParameters) {
        const double plain = reopened->normalizedToPlain(d.id, reopened->paramNormalized(d.id));
        EXPECT_NEAR(plain, AwayFromDefault(d), 1e-9) << d.name;
        EXPECT_NE(plain, d.defaultValue) << d.name;
    }
    EXPECT_EQ(reopened->paramNormalized(iplug::BypassParam::kId), 1);
}

// The view setting (which side the controls edit) rides in the view section.
TEST(ProState, TheEditedSideComesBack) {
    OrvelComp saved(Edition::kPro);
    RequestSetting(saved.Engine(), &CompressorEngine::editSide, 1);
    std::vector<uint8_t> bytes;
    saved.WriteState(bytes);
    OrvelComp reopened(Edition::kPro);
    ASSERT_TRUE(reopened.ReadOwnState(bytes));
    EXPECT_EQ(LoadShared(reopened.Engine().editSide), 1);
}

// A state of an older version (the 22 only), with an id and a section of a newer one: what it
// names is applied, what it lacks returns to the default, what it adds is skipped.
TEST(ProState, ReadsFewerParametersAndSkipsWhatItDoesNotKnow) {
    ProState older;
    for (const ParameterDescription& d : kParameters)
        older.params.push_back({static_cast<uint32_t>(d.id), AwayFromDefault(d)});
    older.params.push_back({999, 1.0});
    std::vector<uint8_t> bytes = WriteProState(older);
    bytes[4] = 7;  // a later layout version
    bytes.insert(bytes.end(), {'N', 'E', 'W', 'S', 2, 0, 0, 0, 0xAB, 0xCD});

    OrvelComp p(Edition::kPro);
    for (const ParameterDescription& d : kProParameters) p.GetParam(d.id)->Set(AwayFromDefault(d));
    ASSERT_TRUE(p.ReadOwnState(bytes));
    for (const ParameterDescription& d : kProParameters)
        EXPECT_EQ(p.GetParam(d.id)->Value(), d.id < kNumParams ? AwayFromDefault(d) : d.defaultValue) << d.name;
    EXPECT_FALSE(p.Bypass().HostOn());
}

TEST(ProState, DamagedInputIsRefusedWithNothingApplied) {
    ProState valid;
    valid.params = {{kThreshold, -30}, {kSoftClip, 0}};
    valid.bypass = true;
    valid.view = {{0, 1}};
    const std::vector<uint8_t> good = WriteProState(valid);
    // Offsets: header 8; PARM at 8 (length at 12, records from 16); BYPS at 40; VIEW at 52.
    ASSERT_EQ(good.size(), 8u + 8 + 24 + 8 + 4 + 8 + 12);
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    const auto put64 = [](std::vector<uint8_t>& b, size_t at, double v) {
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        std::memcpy(b.data() + at, &bits, 8);
    };
    const struct {
        const char* what;
        Edit edit;
    } cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"only the magic", [](auto& b) { b.resize(4); }},
        {"another magic", [](auto& b) { b[0] = 'X'; }},
        {"the narrow class's 180 bytes", [](auto& b) { b.assign(180, 0); }},
        {"version 0", [](auto& b) { b[4] = 0; }},
        {"a section header cut short", [](auto& b) { b.resize(b.size() - 16); }},
        {"a section cut short", [](auto& b) { b.pop_back(); }},
        {"a section longer than the state", [](auto& b) { b[12] = 0xFF; }},
        {"records not whole", [](auto& b) { b[12] = 23; }},
        {"a value that is not a number", [&](auto& b) { put64(b, 20, std::nan("")); }},
        {"an infinite value", [&](auto& b) { put64(b, 32, INFINITY); }},
        {"an id twice", [](auto& b) { b[28] = b[16]; }},
        {"a bypass of three bytes", [](auto& b) { b[44] = 3; }},
        {"a bypass that is neither 0 nor 1", [](auto& b) { b[48] = 2; }},
        {"a second parameter section",
         [](auto& b) {
             const std::vector<uint8_t> again(b.begin() + 8, b.begin() + 40);
             b.insert(b.end(), again.begin(), again.end());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.edit(bytes);
        OrvelComp p(Edition::kPro);
        for (const ParameterDescription& d : kProParameters) p.GetParam(d.id)->Set(AwayFromDefault(d));
        const std::vector<double> before = Values(p);
        EXPECT_FALSE(p.ReadOwnState(bytes));
        EXPECT_EQ(Values(p), before);
        EXPECT_FALSE(p.Bypass().HostOn());
        EXPECT_EQ(LoadShared(p.Engine().editSide), 0);
    }
    OrvelComp p(Edition::kPro);
    ASSERT_TRUE(p.ReadOwnState(good)) << "the unedited state reads";
    EXPECT_EQ(p.GetParam(kThreshold)->Value(), -30);
    EXPECT_TRUE(p.Bypass().HostOn());

    // Through the VST 3 face: refused, and the instance keeps its values.
    auto instance = test::MakeProInstance();
    instance->setParamNormalized(kThreshold, 0.5);
    EXPECT_EQ(instance->setState({'O', 'C', 'P', 'S', 1, 0, 0, 0, 'P', 'A', 'R', 'M', 5, 0, 0, 0}), vst3::kResultFalse);
    EXPECT_EQ(instance->paramNormalized(kThreshold), 0.5);
}

}  // namespace
}  // namespace orvel
