// Our own lane log and exp (the block path's on Windows) against long double references: within
// 1e-12 relative (they aim at an ulp) over every input the engine gives them and over the whole
// double range, the C library's values at the edges, and the same bits in every width and
// wherever a value stands in the array.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "dsp/lane_maths.h"
#include "tests/dsp/array_widths.h"

namespace orvel {
namespace {

using test::ArrayFunction;

std::vector<double> Apply(ArrayFunction f, const std::vector<double>& x) {
    std::vector<double> y(x.size());
    f(x.data(), y.data(), static_cast<int>(x.size()));
    return y;
}

uint64_t Bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Largest error in units of the reference's last place (the smallest subnormal's below
// DBL_MIN), and the largest relative error of the normal results.
struct Errors {
    double ulps = 0, relative = 0, worstInput = 0;
};
Errors Measure(const std::vector<double>& x, const std::vector<double>& got, long double (*reference)(long double)) {
    Errors e;
    for (size_t i = 0; i < x.size(); ++i) {
        const long double want = reference(x[i]);
        const long double d = std::fabs(static_cast<long double>(got[i]) - want);
        const long double a = std::fabs(want);
        const long double ulp = a < DBL_MIN ? std::ldexp(1.0L, -1074) : std::ldexp(1.0L, std::ilogb(a) - 52);
        const double u = static_cast<double>(d / ulp);
        if (!(u <= e.ulps)) e.ulps = u, e.worstInput = x[i];
        if (a >= DBL_MIN) e.relative = std::max(e.relative, static_cast<double>(d / a));
    }
    return e;
}

long double LogReference(long double x) { return std::log(x); }
long double ExpReference(long double x) { return std::exp(x); }

std::vector<double> Uniform(double lo, double hi, int n, uint64_t seed) {
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> x(n);
    for (double& v : x) v = d(g);
    return x;
}

TEST(OwnLaneMaths, LogWithinAnUlpOverDetectorPowersAndEveryPositiveDouble) {
    // Detector powers: from the anti-denormal floor (1e-20) to far above the input ceiling;
    // around 1, where the result is small; then 2^e for e over every binade, subnormals too.
    std::vector<std::vector<double>> ranges = {{}, Uniform(0.7, 1.5, 200001, 2), {}};
    for (double e : Uniform(-20, 9, 400001, 1)) ranges[0].push_back(std::pow(10.0, e));
    for (double e : Uniform(-1074, 1024, 400001, 3)) ranges[2].push_back(std::exp2(e));
    ranges[2].insert(ranges[2].end(), {DBL_MIN, DBL_MAX, DBL_TRUE_MIN, std::nextafter(DBL_MIN, 0.0), 1.0});
    const char* names[] = {"detector powers", "around 1", "every binade"};
    for (auto [width, log] : test::ArrayWidths(lane_maths::LogTwo, lane_maths::LogFour)) {
        for (int r = 0; r < 3; ++r) {
            const Errors e = Measure(ranges[r], Apply(log, ranges[r]), LogReference);
            EXPECT_LE(e.ulps, 1.0) << width << ", " << names[r] << ": worst at " << e.worstInput;
            EXPECT_LE(e.relative, 1e-12) << width << ", " << names[r];
        }
    }
}

TEST(OwnLaneMaths, ExpWithinAnUlpOverGainsAndTheWholeRange) {
    // Gains: -gr ln 10 / 20 for up to 430 dB of reduction and a little gain; then every
    // argument with a finite non-zero result, subnormal ones too (measured in the smallest
    // subnormal there).
    const std::vector<std::vector<double>> ranges = {Uniform(-50, 3, 400001, 4), Uniform(-745.1, 709.78, 400001, 5)};
    const char* names[] = {"gains", "whole range"};
    for (auto [width, exp] : test::ArrayWidths(lane_maths::ExpTwo, lane_maths::ExpFour)) {
        for (int r = 0; r < 2; ++r) {
            const Errors e = Measure(ranges[r], Apply(exp, ranges[r]), ExpReference);
            EXPECT_LE(e.ulps, 1.0) << width << ", " << names[r] << ": worst at " << e.worstInput;
            EXPECT_LE(e.relative, 1e-12) << width << ", " << names[r];
        }
    }
}

TEST(OwnLaneMaths, EdgesAsTheCLibrary) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> logIn = {0.0, -0.0, -1.0, -DBL_TRUE_MIN, -inf, inf, nan, DBL_TRUE_MIN, 1.0};
    const std::vector<double> expIn = {0.0, -0.0, 709.79, 710, 1e300, inf, -745.2, -746, -1e300, -inf, nan, -740};
    for (auto [width, log] : test::ArrayWidths(lane_maths::LogTwo, lane_maths::LogFour)) {
        const std::vector<double> y = Apply(log, logIn);
        for (size_t i = 0; i < logIn.size(); ++i) {
            const double want = std::log(logIn[i]);
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(y[i])) << width << ": log " << logIn[i];
            else
                EXPECT_EQ(y[i], want) << width << ": log " << logIn[i];
        }
    }
    for (auto [width, exp] : test::ArrayWidths(lane_maths::ExpTwo, lane_maths::ExpFour)) {
        const std::vector<double> y = Apply(exp, expIn);
        for (size_t i = 0; i < expIn.size(); ++i) {
            const double want = std::exp(expIn[i]);
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(y[i])) << width << ": exp " << expIn[i];
            else
                EXPECT_EQ(y[i], want) << width << ": exp " << expIn[i];
        }
    }
}

// Every width runs the same operations, and a lane's result does not depend on its neighbours
// (an edge value beside it sends the whole vector down the rare path) or on where the array
// ends: the two platforms and every kernel get the same bits.
TEST(OwnLaneMaths, SameBitsInEveryWidthAndPosition) {
    struct Case {
        const char* name;
        ArrayFunction two, four;
        std::vector<double> x;
        double edge;
    };
    std::vector<double> powers, gains = Uniform(-40, 1, 1001, 7);
    for (double e : Uniform(-20, 9, 1001, 6)) powers.push_back(std::pow(10.0, e));
    const Case cases[] = {{"log", lane_maths::LogTwo, lane_maths::LogFour, powers, 0.0},
                          {"exp", lane_maths::ExpTwo, lane_maths::ExpFour, gains, -1000.0}};
    for (const Case& c : cases) {
        const std::vector<double> alone = Apply(c.two, c.x);  // odd count: the last one in the tail
        for (auto [width, f] : test::ArrayWidths(c.two, c.four)) {
            std::vector<double> withEdges = c.x;
            for (size_t i = 0; i < withEdges.size(); i += 3) withEdges[i] = c.edge;
            const std::vector<double> y = Apply(f, c.x), z = Apply(f, withEdges);
            for (size_t i = 0; i < c.x.size(); ++i) {
                ASSERT_EQ(Bits(y[i]), Bits(alone[i])) << c.name << ", " << width << ": " << c.x[i];
                if (i % 3 != 0) {
                    ASSERT_EQ(Bits(z[i]), Bits(alone[i])) << c.name << ", " << width << " beside an edge";
                }
            }
            // One value at every offset from the end of the array.
            for (int n = 1; n <= 9; ++n) {
                double one = 0;
                f(c.x.data() + 100, &one, 1);
                std::vector<double> part(n);
                f(c.x.data() + 100 - (n - 1), part.data(), n);
                EXPECT_EQ(Bits(part[n - 1]), Bits(one)) << c.name << ", " << width << ", last of " << n;
                EXPECT_EQ(Bits(one), Bits(alone[100])) << c.name << ", " << width;
            }
        }
    }
}

}  // namespace
}  // namespace orvel
