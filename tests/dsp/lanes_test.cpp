// The block path's log and exp over arrays (two or four lanes at a time where the C library can) must
// stay within 1e-12 relative of the scalar functions over every input the engine gives them:
// detector powers from the anti-denormal floor to far above the input ceiling, and gains from
// none to more than 300 dB of reduction.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "dsp/lanes.h"
#include "tests/dsp/array_widths.h"

namespace orvel {
namespace {

// n points spread evenly over [lo, hi], plus the exact ends; an odd count exercises the tail.
std::vector<double> Sweep(double lo, double hi, int n) {
    std::vector<double> x;
    for (int i = 0; i < n; ++i) x.push_back(lo + (hi - lo) * i / (n - 1));
    return x;
}

double WorstRelative(const std::vector<double>& got, const std::vector<double>& want) {
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const double scale = std::fabs(want[i]) > 1e-300 ? std::fabs(want[i]) : 1.0;
        const double d = std::fabs(got[i] - want[i]) / scale;
        if (!(d <= worst)) worst = d;
    }
    return worst;
}

using test::ArrayFunction;

TEST(LaneMaths, LogArrayMatchesTheLibraryOverDetectorPowers) {
    std::vector<double> x;
    for (double e : Sweep(-25, 9, 200001)) x.push_back(std::pow(10.0, e));
    x.insert(x.end(), {1.0, 1.0 + 1e-12, 1.0 - 1e-12, 1e-20, 2.0, 0.5});
    std::vector<double> want(x.size());
    for (size_t i = 0; i < x.size(); ++i) want[i] = std::log(x[i]);
    for (auto [name, log] : test::ArrayWidths(LogArray, LogArrayAvx2)) {
        std::vector<double> got(x.size());
        log(x.data(), got.data(), static_cast<int>(x.size()));
        EXPECT_LE(WorstRelative(got, want), 1e-12) << name;
    }
}

TEST(LaneMaths, ExpArrayMatchesTheLibraryOverGains) {
    std::vector<double> x = Sweep(-40, 1, 200001);  // -gr * ln 10 / 20 for gr up to 347 dB
    x.insert(x.end(), {0.0, -0.0, -1e-300, 1e-12});
    std::vector<double> want(x.size());
    for (size_t i = 0; i < x.size(); ++i) want[i] = std::exp(x[i]);
    for (auto [name, exp] : test::ArrayWidths(ExpArray, ExpArrayAvx2)) {
        std::vector<double> got(x.size());
        exp(x.data(), got.data(), static_cast<int>(x.size()));
        EXPECT_LE(WorstRelative(got, want), 1e-12) << name;
    }
}

}  // namespace
}  // namespace orvel
