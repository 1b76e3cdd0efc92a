// The grammar of typed values, shared by the editor's field and orvel --set, reads numbers
// the same in every locale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "framework/typed_value.h"
#include "tests/comma_locale.h"

namespace iplug {
namespace {

ParamDescription Threshold() {
    ParamDescription p;
    p.title = "Threshold";
    p.units = "dB";
    p.low = -60;
    p.high = 0;
    return p;
}

ParamDescription Ratio() {
    ParamDescription p;
    p.title = "Ratio";
    p.texts = {"1:1", "1.5:1", "2:1", "3:1", "4:1", "6:1", "8:1", "12:1", "20:1", "inf:1"};
    return p;
}

TEST(TypedValue, ReadsTheSameUnderEveryLocale) {
    const double refused = std::numeric_limits<double>::quiet_NaN();
    const struct {
        ParamDescription p;
        const char* text;
        double value;  // a plain value, or a position for the list; NaN: refused
    } cases[] = {
        {Threshold(), "-24.5", -24.5},
        {Threshold(), "\u221224,5 dB", -24.5},
        {Threshold(), " +3 dBFS ", 3},
        {Threshold(), "-1e1", -10},
        {Threshold(), "-99", -99},  // readable; the caller clamps
        {Threshold(), "abc", refused},
        {Threshold(), "--3", refused},
        {Threshold(), "3 ms", refused},
        {Threshold(), "inf", refused},
        {Threshold(), "", refused},
        {Ratio(), "4:1", 4},
        {Ratio(), "1,5", 1},
        {Ratio(), "inf", 9},
        {Ratio(), "\u221e", 9},
        {Ratio(), "#2", 2},
        {Ratio(), "7:1", refused},
    };
    orvel::test::CommaLocale comma;
    ORVEL_NEED_COMMA_LOCALE(comma);
    for (const auto& c : cases) {
        const ValueReading r = ReadValue(c.p, c.text);
        if (std::isnan(c.value)) {
            EXPECT_FALSE(r.value) << c.text;
            EXPECT_NE(r.refusal.find("accepted"), std::string::npos) << c.text << ": " << r.refusal;
            continue;
        }
        ASSERT_TRUE(r.value) << c.text << ": " << r.refusal;
        EXPECT_EQ(c.p.isList() ? r.value->position : r.value->plain, c.value) << c.text;
    }
    EXPECT_EQ(NumberText(-24.5), "-24.5");
}

}  // namespace
}  // namespace iplug
