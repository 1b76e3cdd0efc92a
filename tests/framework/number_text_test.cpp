#include "framework/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "tests/comma_locale.h"

namespace {

using iplug::FixedText;
using iplug::ReadLeadingNumber;

void ExpectReadings() {
    struct Case {
        const char* text;
        bool read;
        double value;
    };
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"-18.5", true, -18.5},
        {"-18,5", true, -18.5},
        {"  +3.25 dB", true, 3.25},
        {"\xE2\x88\x92"
         "24,5 dB",
         true, -24.5},  // typographic minus
        {"12", true, 12},
        {".5", true, 0.5},
        {"1e3", true, 1000},
        {"2.5e-1ms", true, 0.25},
        {"1e", true, 1},       // a lone exponent mark is not part of the number
        {"1.5.2", true, 1.5},  // a second separator ends it
        {"1,5,2", true, 1.5},
        {"inf", true, kInf},
        {"-Infinity", true, -kInf},
        {"1e999", true, kInf},  // beyond a double: infinity, the caller clamps it
        {"1e-999", true, 0},
        {"", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {"loud", false, 0},
        {"nan", false, 0},
        {"dB -3", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = 12345;
        EXPECT_EQ(ReadLeadingNumber(c.text, v), c.read);
        if (c.read) {
            EXPECT_EQ(v, c.value);
        }
    }
    EXPECT_EQ(FixedText(-18.5, 1), "-18.5");
    EXPECT_EQ(FixedText(3.1622776, 2), "3.16");
    EXPECT_EQ(FixedText(0.25, 1), "0.2");  // rounds to even on an exact tie, as printf does
    EXPECT_EQ(FixedText(-0.04, 1), "-0.0");
    EXPECT_EQ(FixedText(2000, 2), "2000.00");
}

TEST(NumberText, ReadsAndWritesDecimalNumbers) { ExpectReadings(); }

// The process's locale changes nothing: hosts run under their user's locale.
TEST(NumberText, SameUnderACommaDecimalLocale) {
    const orvel::test::CommaLocale locale;
    ORVEL_NEED_COMMA_LOCALE(locale);
    ExpectReadings();
}

}  // namespace
