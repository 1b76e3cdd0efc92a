// A block's parameter changes as hosts mean them: linear from the value before the block to the
// first point, then point to point, the last point holding; whatever order, range and number of
// points the host sends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "framework/iplug_base.h"

namespace iplug {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ParamRamps, ValuesBetweenAndAroundThePoints) {
    const struct {
        const char* name;
        std::vector<std::pair<int, double>> points;    // as the host sent them
        std::vector<std::pair<int, double>> expected;  // frame, value
        double last;
    } cases[] = {
        {"from the value before the block", {{100, 1.0}}, {{0, 0.2}, {50, 0.6}, {100, 1.0}, {511, 1.0}}, 1.0},
        {"a point at 0 starts there", {{0, 0.8}, {200, 0.0}}, {{0, 0.8}, {100, 0.4}, {300, 0.0}}, 0.0},
        {"offsets outside the block are clamped", {{-50, 0.5}, {9999, 0.7}}, {{0, 0.5}, {511, 0.7}}, 0.7},
        {"a point earlier than the one before it moves up to it", {{300, 0.1}, {100, 0.9}}, {{300, 0.9}}, 0.9},
        {"values outside [0, 1] are held, no number is left out",
         {{10, 5.0}, {20, kNaN}, {30, -1.0}},
         {{10, 1.0}, {20, 0.5}, {30, 0.0}},
         0.0},
        {"no points: the value before the block", {{40, kNaN}}, {{0, 0.2}, {511, 0.2}}, 0.2},
    };
    for (const auto& c : cases) {
        ParamRamps ramps;
        ramps.Reserve(4, 64);
        ramps.Clear();
        ASSERT_TRUE(ramps.Begin(3, 0.2));
        for (const auto& [frame, value] : c.points) ramps.Add(frame, value, 512);
        ParamRamps::Ramp& r = ramps.GetRamp(0);
        for (const auto& [frame, value] : c.expected) EXPECT_NEAR(ramps.ValueAt(r, frame), value, 1e-12) << c.name;
        EXPECT_EQ(ramps.LastValue(r), c.last) << c.name;
    }
}

TEST(ParamRamps, SwitchesStepAtTheirPoint) {
    ParamRamps ramps;
    ramps.Reserve(1, 8);
    ramps.Begin(ParamRamps::kBypass, 0);
    ramps.Add(100, 1, 512);
    ramps.Add(300, 0, 512);
    ParamRamps::Ramp& r = ramps.GetRamp(0);
    EXPECT_EQ(ramps.StepAt(r, 99), 0);
    EXPECT_EQ(ramps.StepAt(r, 100), 1);
    EXPECT_EQ(ramps.StepAt(r, 299), 1);
    EXPECT_EQ(ramps.StepAt(r, 300), 0);
}

// More points than there is room for: no allocation, every ramp still ends at the host's last
// value (the ones begun late too), and the points that found room keep their place.
TEST(ParamRamps, BeyondTheRoomEveryRampStillEndsOnItsLastPoint) {
    ParamRamps ramps;
    ramps.Reserve(3, 4);  // twelve points for three ramps
    ramps.Begin(0, 0);
    for (int i = 0; i < 100; ++i) ramps.Add(i, i / 100.0, 512);
    ASSERT_TRUE(ramps.Begin(1, 0));
    for (int i = 0; i < 5; ++i) ramps.Add(10 * i, 0.25 + i / 100.0, 512);
    ASSERT_TRUE(ramps.Begin(2, 0.5));
    ramps.Add(7, 0.75, 512);
    EXPECT_FALSE(ramps.Begin(3, 0)) << "room for three ramps only";

    ParamRamps::Ramp& first = ramps.GetRamp(0);
    EXPECT_EQ(first.count, 10) << "all the room but one point for each ramp not begun";
    for (int i = 0; i < 9; ++i) EXPECT_EQ(ramps.ValueAt(first, i), i / 100.0) << i;
    EXPECT_DOUBLE_EQ(ramps.ValueAt(first, 99), 0.99);
    EXPECT_DOUBLE_EQ(ramps.LastValue(first), 0.99);
    EXPECT_EQ(ramps.LastFrame(first), 99);
    EXPECT_DOUBLE_EQ(ramps.LastValue(ramps.GetRamp(1)), 0.29);
    EXPECT_EQ(ramps.LastFrame(ramps.GetRamp(1)), 40);
    EXPECT_EQ(ramps.LastValue(ramps.GetRamp(2)), 0.75);
}

}  // namespace
}  // namespace iplug
