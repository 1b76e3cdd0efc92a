/*
 * Pins down how parameters clamp, round, shape and print values, how typed text is read, and how a
 * channel configuration string becomes named buses. Most parameter tests get their subject from
 * one builder, so the expected numbers depend on the ranges and list texts given there. The tests
 * share no parameter objects and can run in any order. Out-of-range input is expected to land on
 * the nearest end, while NaN and unreadable text must leave the earlier value alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "framework/config.h"
#include "framework/iparam.h"

namespace {

using iplug::IParam;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Parameters of the kinds a plug-in makes: lists with texts, linear and exponential ranges.
enum Fixture { kType, kThreshold, kRatio, kAttack, kRelease, kColor, kSidechainHpfSlope, kAttackMs, kReleaseMs };

// Parameters hold an atomic value and cannot be copied; each call makes a fresh one.
std::unique_ptr<IParam> MakeParam(int fixture) {
    const auto exponential = IParam::EShape::kExponential;
    auto p = std::make_unique<IParam>();
    // There is no default case: a new fixture without its own case would come back as a bare
    // IParam that had no Init call.
    switch (fixture) {
        case kType: p->InitEnum("Type", 0, {"Opto", "VCA"}); break;
        case kThreshold: p->InitDouble("Threshold", -18, -60, 0, 0.1, "dB"); break;
        case kRatio:
            // Ten texts, positions 0 to 9. The clamp to 9 and the reading of "INF:1" further down
            // depend on this count and order.
            p->InitEnum("Ratio", 4, {"1:1", "1.5:1", "2:1", "3:1", "4:1", "6:1", "8:1", "12:1", "20:1", "inf:1"});
            break;
        case kAttack:
            p->InitEnum("Attack", 5,
                        {"Fast 1 (50us)", "Fast 2 (200us)", "Fast 3 (800us)", "1/1024", "1/512", "1/256", "1/128",
                         "1/64", "1/32", "1/16"});
            break;
        case kColor: p->InitDouble("Color", 30, 0, 100, 1, "%"); break;
        case kSidechainHpfSlope:
            p->InitEnum("Sidechain HPF Slope", 1, {"6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct"});
            break;
        // An exponential range needs a low end above zero, because equal steps of position
        // multiply the value by equal factors.
        case kAttackMs: p->InitDouble("Attack ms", 10, 0.05, 200, 0.01, "ms", exponential); break;
        case kReleaseMs: p->InitDouble("Release ms", 200, 20, 2000, 0.01, "ms", exponential); break;
        case kRelease: p->InitEnum("Release", 4, {"1/128", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1"}); break;
    }
    return p;
}
// The parameter dies at the end of the full expression. Chaining a call is fine, but a reference
// bound to the result would dangle, which is why tests that keep one hold the owner in a variable.
#define Make(index) (*MakeParam(index))

TEST(IParam, ConstrainAndShapes) {
    auto ratioOwner = MakeParam(kRatio);
    IParam& ratio = *ratioOwner;
    // A list value is rounded to a whole position and then held within the list: 2.6 gives 3, -1
    // gives 0, 42 gives 9.
    ratio.Set(2.6);
    EXPECT_EQ(ratio.Value(), 3);
    ratio.Set(-1);
    EXPECT_EQ(ratio.Value(), 0);
    ratio.Set(42);
    EXPECT_EQ(ratio.Value(), 9);

    auto thresholdOwner = MakeParam(kThreshold);
    IParam& threshold = *thresholdOwner;
    // The 0.1 step governs the decimals shown, not the value stored: -7.46 is kept as it is and
    // prints as "-7.5".
    threshold.Set(-7.46);
    EXPECT_EQ(threshold.Value(), -7.46);
    EXPECT_EQ(threshold.DisplayValue(), "-7.5");
    threshold.Set(5);
    EXPECT_EQ(threshold.Value(), 0);
    EXPECT_EQ(threshold.DisplayValue(), "0.0");
    threshold.Set(-0.01);
    EXPECT_EQ(threshold.DisplayValue(), "0.0") << "no negative zero";

    auto attackOwner = MakeParam(kAttackMs);
    const IParam& attackMs = *attackOwner;
    EXPECT_NEAR(attackMs.FromNormalized(0), 0.05, 1e-12);
    EXPECT_NEAR(attackMs.FromNormalized(1), 200, 1e-9);
    // Halfway along is the geometric mean of the ends: sqrt(0.05 * 200) = sqrt(10), about 3.16 ms,
    // and for the release sqrt(20 * 2000) = 200 ms.
    EXPECT_NEAR(attackMs.FromNormalized(0.5), std::sqrt(10.0), 1e-9);
    EXPECT_NEAR(Make(kReleaseMs).FromNormalized(0.5), 200, 1e-9);
    EXPECT_EQ(attackMs.ToNormalized(1000), 1);
    EXPECT_EQ(attackMs.ToNormalized(0.001), 0);
    EXPECT_EQ(attackMs.FromNormalized(7), 200);

    EXPECT_EQ(Make(kColor).ValueToText(33.6), "34");

    // Whole numbers: stepped, one host step per number, typed as numbers.
    IParam unit;
    unit.InitInt("Unit", 1, 1, 16);
    EXPECT_TRUE(unit.Stepped());
    // Sixteen values have fifteen steps between them, so position 0.5 is 1 + 0.5 * 15 = 8.5 before
    // rounding.
    EXPECT_EQ(unit.NSteps(), 15);
    unit.Set(7.6);
    EXPECT_EQ(unit.Value(), 8);
    EXPECT_EQ(unit.FromNormalized(0.5), 9);  // 8.5 rounds up
    EXPECT_EQ(unit.DisplayValue(), "8");
    double typed = 0;
    EXPECT_TRUE(unit.TextToValue("12.2", typed));
    EXPECT_EQ(typed, 12);
}

TEST(IParam, NonFiniteValuesNeverLand) {
    auto owner = MakeParam(kThreshold);
    IParam& p = *owner;
    // -30 is neither an end of the range nor the default, so a NaN that clamped or reset the value
    // would show.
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
        // For a list this is the zero-based position of the text, so "1/8" in the release list is
        // 4. A bare "1" is refused: it counts neither as a position nor as the start of "1/1024".
        std::optional<double> plain;
    } cases[] = {
        {kType, "VCA", 1},
        {kType, "vca", 1},
        {kType, "  Opto\t", 0},
        {kType, "Diode", std::nullopt},
        {kType, "1", std::nullopt},
        {kType, "", std::nullopt},
        {kRelease, "1/8 ", 4},
        {kRelease, "1/8T", std::nullopt},
        {kAttack, "1", std::nullopt},
        {kAttack, "fast 1 (50US)", 0},
        {kSidechainHpfSlope, "12 dB/oct", 1},
        {kRatio, "banana", std::nullopt},
        {kRatio, "INF:1", 9},
        {kThreshold, "-12.25", -12.25},
        {kThreshold, " -12.25 ", -12.25},
        {kThreshold, "-99", -60},
        {kThreshold, "loud", std::nullopt},
        {kThreshold, "", std::nullopt},
        {kThreshold, "nan", std::nullopt},
    };
    for (const Case& c : cases) {
        // No case expects 7, so finding it afterwards proves that a refused text did not write to
        // the output.
        double v = 7;
        const bool read = Make(c.index).TextToValue(c.text, v);
        EXPECT_EQ(read, c.plain.has_value()) << c.index << " '" << c.text << "'";
        EXPECT_EQ(v, c.plain.value_or(7)) << c.index << " '" << c.text << "'";
    }
}

TEST(ChannelIO, ParsesConfigurationsAndNamesBuses) {
    // A space separates configurations, a dash inputs from outputs, and a dot the buses on one
    // side; "2.2-2" is two stereo inputs into one stereo output.
    const auto configs = iplug::ParseChannelIO("2-2 2.2-2");
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0].inputs.size(), 1u);
    EXPECT_EQ(configs[1].inputs.size(), 2u);
    EXPECT_EQ(configs[1].inputs[1].channels, 2);
    // The offer covers the configuration with the most buses, here two inputs. The first is called
    // "Main" beside an "Aux", but "Input" when it stands alone.
    const auto in = iplug::OfferedBuses(configs, true);
    const auto out = iplug::OfferedBuses(configs, false);
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].name, "Main");
    EXPECT_EQ(in[1].name, "Aux");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "Output");
    EXPECT_EQ(iplug::OfferedBuses(iplug::ParseChannelIO("1-1"), true)[0].name, "Input");
    // Tokens lacking a channel count on either side are dropped, leaving an empty list.
    EXPECT_TRUE(iplug::ParseChannelIO("junk 2- -2 x-y").empty());
}

}  // namespace
