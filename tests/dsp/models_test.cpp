// A stored selector reads as the mode of the whole number within 1e-5 of it, and as no mode (-1)
// otherwise: NaN, the infinities and numbers far from any mode included.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/models.h"

namespace orvel {
namespace {

TEST(ModeOf, NamesTheWholeNumberWithin1e5) {
    const struct {
        double value;
        int mode;
    } kCases[] = {
        {0, 0},
        {-0.0, 0},
        {3, 3},
        {3 + 9e-6, 3},
        {3 - 9e-6, 3},
        {3 + 2e-5, -1},
        {2.5, -1},
        {-0.4, -1},
        {-9e-6, 0},
        {-2 - 9e-6, -2},
        {-2.5, -1},
        {999999, 999999},
        {1e6, -1},
        {-1e6, -1},
        {1e300, -1},
        {std::numeric_limits<double>::infinity(), -1},
        {-std::numeric_limits<double>::infinity(), -1},
        {std::numeric_limits<double>::quiet_NaN(), -1},
    };
    for (const auto& c : kCases) EXPECT_EQ(static_cast<int>(ModeOf<MsMode>(c.value)), c.mode) << c.value;
    EXPECT_EQ(ModeOf<Model>(ValueOf(Model::kStress)), Model::kStress);
}

}  // namespace
}  // namespace orvel
