#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "framework/config.h"
#include "framework/iparam.h"
#include "plugin/parameters.h"

namespace {

using iplug::IParam;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Parameters hold an atomic value and cannot be copied; each call makes a fresh one.
std::unique_ptr<IParam> MakeParam(int index) {
    auto p = std::make_unique<IParam>();
    orvel::InitParameter(index, *p);
    return p;
}
#define Make(index) (*MakeParam(index))

TEST(IParam, ParameterTable) {
    struct Row {
        int index;
        const char* name;
        bool list;
        double def, min, max;
        int steps, decimals;
        const char* label;
        double defaultNormalized;
    };
    const Row rows[] = {
        {orvel::kType, "Type", true, 0, 0, 1, 1, 0, "", 0},
        {orvel::kThreshold, "Threshold", false, -18, -60, 0, 0, 1, "dB", 0.7},
        {orvel::kRatio, "Ratio", true, 4, 0, 9, 9, 0, "", 4.0 / 9},
        {orvel::kAttack, "Attack", true, 5, 0, 9, 9, 0, "", 5.0 / 9},
        {orvel::kAttackModifier, "Attack Modifier", true, 0, 0, 2, 2, 0, "", 0},
        {orvel::kRelease, "Release", true, 4, 0, 7, 7, 0, "", 4.0 / 7},
        {orvel::kReleaseModifier, "Release Modifier", true, 0, 0, 2, 2, 0, "", 0},
        {orvel::kColor, "Color", false, 30, 0, 100, 0, 0, "%", 0.3},
        {orvel::kMix, "Mix", false, 100, 0, 100, 0, 0, "%", 1},
        {orvel::kSidechainHpf, "Sidechain HPF", false, 80, 0, 300, 0, 0, "Hz", 80.0 / 300},
        {orvel::kSidechainSource, "Sidechain Source", true, 0, 0, 1, 1, 0, "", 0},
        {orvel::kAutoGain, "Auto Gain", true, 1, 0, 1, 1, 0, "", 1},
        {orvel::kOutputLevel, "Output", false, 0, -12, 12, 0, 1, "dB", 0.5},
        {orvel::kStereoLink, "Stereo Link", false, 100, 0, 100, 0, 0, "%", 1},
        {orvel::kAutoRelease, "Auto Release (VCA only)", true, 0, 0, 1, 1, 0, "", 0},
        {orvel::kTimeMode, "Time Mode", true, 0, 0, 1, 1, 0, "", 0},
        {orvel::kAttackMs, "Attack ms (fallback)", false, 10, 0.05, 200, 0, 2, "ms", std::log(200) / std::log(4000)},
        {orvel::kReleaseMs, "Release ms (fallback)", false, 200, 20, 2000, 0, 2, "ms", 0.5},
        {orvel::kOversampling, "Oversampling (Color)", true, 0, 0, 1, 1, 0, "", 0},
        {orvel::kSidechainHpfSlope, "Sidechain HPF Slope", true, 1, 0, 3, 3, 0, "", 1.0 / 3},
        {orvel::kLearnTargetGr, "Learn Target GR", false, 3, 1, 12, 0, 1, "dB", 2.0 / 11},
        {orvel::kHarmonics, "Harmonics", true, 0, 0, 2, 2, 0, "", 0},
    };
    for (const Row& r : rows) {
        const auto owner = MakeParam(r.index);
        const IParam& p = *owner;
        SCOPED_TRACE(r.name);
        EXPECT_EQ(p.Name(), r.name);
        EXPECT_EQ(p.Kind() == IParam::EKind::kList, r.list);
        EXPECT_EQ(p.Default(), r.def);
        EXPECT_EQ(p.Value(), r.def);
        EXPECT_EQ(p.Min(), r.min);
        EXPECT_EQ(p.Max(), r.max);
        EXPECT_EQ(p.NSteps(), r.steps);
        EXPECT_EQ(p.Decimals(), r.decimals);
        EXPECT_EQ(p.Label(), r.label);
        EXPECT_NEAR(p.DefaultNormalized(), r.defaultNormalized, 1e-12);
        if (r.list) {
            EXPECT_EQ(p.NDisplayTexts(), r.max + 1);
        }
    }
    EXPECT_EQ(Make(orvel::kRatio).DisplayText(9), "inf:1");
    EXPECT_EQ(Make(orvel::kAttack).DisplayText(0), "Fast 1 (50us)");
    EXPECT_EQ(Make(orvel::kSidechainSource).DisplayText(1), "external (ch 3/4)");
    EXPECT_EQ(Make(orvel::kHarmonics).DisplayText(2), "odd (H3)");
}

TEST(IParam, ConstrainAndShapes) {
    auto ratioOwner = MakeParam(orvel::kRatio);
    IParam& ratio = *ratioOwner;
    ratio.Set(2.6);
    EXPECT_EQ(ratio.Value(), 3);
    ratio.Set(-1);
    EXPECT_EQ(ratio.Value(), 0);
    ratio.Set(42);
    EXPECT_EQ(ratio.Value(), 9);

    auto thresholdOwner = MakeParam(orvel::kThreshold);
    IParam& threshold = *thresholdOwner;
    threshold.Set(-7.46);
    EXPECT_EQ(threshold.Value(), -7.46);
    EXPECT_EQ(threshold.DisplayValue(), "-7.5");
    threshold.Set(5);
    EXPECT_EQ(threshold.Value(), 0);
    EXPECT_EQ(threshold.DisplayValue(), "0.0");
    threshold.Set(-0.01);
    EXPECT_EQ(threshold.DisplayValue(), "0.0") << "no negative zero";

    auto attackOwner = MakeParam(orvel::kAttackMs);
    const IParam& attackMs = *attackOwner;
    EXPECT_NEAR(attackMs.FromNormalized(0), 0.05, 1e-12);
    EXPECT_NEAR(attackMs.FromNormalized(1), 200, 1e-9);
    EXPECT_NEAR(attackMs.FromNormalized(0.5), std::sqrt(10.0), 1e-9);
    EXPECT_NEAR(Make(orvel::kReleaseMs).FromNormalized(0.5), 200, 1e-9);
    EXPECT_EQ(attackMs.ToNormalized(1000), 1);
    EXPECT_EQ(attackMs.ToNormalized(0.001), 0);
    EXPECT_EQ(attackMs.FromNormalized(7), 200);

    EXPECT_EQ(Make(orvel::kColor).ValueToText(33.6), "34");
}

TEST(IParam, NonFiniteValuesNeverLand) {
    auto owner = MakeParam(orvel::kThreshold);
    IParam& p = *owner;
    p.Set(-30);
    p.Set(kNaN);
    EXPECT_EQ(p.Value(), -30);
    p.SetNormalized(kNaN);
    EXPECT_EQ(p.Value(), -30);
    p.Set(kInf);
    EXPECT_EQ(p.Value(), 0);
    p.Set(-kInf);
    EXPECT_EQ(p.Value(), -60);
    p.SetNormalized(kInf);
    EXPECT_EQ(p.Value(), 0);
    p.SetNormalized(-kInf);
    EXPECT_EQ(p.Value(), -60);
}

TEST(IParam, TextToValue) {
    // What a user may type into a host's value box; nullopt: refused, value left alone.
    struct Case {
        int index;
        const char* text;
        std::optional<double> plain;
    } cases[] = {
        {orvel::kType, "VCA", 1},
        {orvel::kType, "vca", 1},
        {orvel::kType, "  Opto\t", 0},
        {orvel::kType, "Diode", std::nullopt},
        {orvel::kType, "1", std::nullopt},
        {orvel::kType, "", std::nullopt},
        {orvel::kRelease, "1/8 ", 4},
        {orvel::kRelease, "1/8T", std::nullopt},
        {orvel::kAttack, "1", std::nullopt},
        {orvel::kAttack, "fast 1 (50US)", 0},
        {orvel::kSidechainHpfSlope, "12 dB/oct", 1},
        {orvel::kRatio, "banana", std::nullopt},
        {orvel::kRatio, "INF:1", 9},
        {orvel::kThreshold, "-12.25", -12.25},
        {orvel::kThreshold, " -12.25 ", -12.25},
        {orvel::kThreshold, "-99", -60},
        {orvel::kThreshold, "loud", std::nullopt},
        {orvel::kThreshold, "", std::nullopt},
        {orvel::kThreshold, "nan", std::nullopt},
    };
    for (const Case& c : cases) {
        double v = 7;
        const bool read = Make(c.index).TextToValue(c.text, v);
        EXPECT_EQ(read, c.plain.has_value()) << c.index << " '" << c.text << "'";
        EXPECT_EQ(v, c.plain.value_or(7)) << c.index << " '" << c.text << "'";
    }
}

TEST(ChannelIO, ParsesConfigurationsAndNamesBuses) {
    const auto configs = iplug::ParseChannelIO("2-2 2.2-2");
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0].inputs.size(), 1u);
    EXPECT_EQ(configs[1].inputs.size(), 2u);
    EXPECT_EQ(configs[1].inputs[1].channels, 2);
    const auto in = iplug::OfferedBuses(configs, true);
    const auto out = iplug::OfferedBuses(configs, false);
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].name, "Main");
    EXPECT_EQ(in[1].name, "Aux");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "Output");
    EXPECT_EQ(iplug::OfferedBuses(iplug::ParseChannelIO("1-1"), true)[0].name, "Input");
    EXPECT_TRUE(iplug::ParseChannelIO("junk 2- -2 x-y").empty());
}

}  // namespace
