// Parameter texts through the built bundle while the host process runs under a comma-decimal
// locale: hosts show and send "." numbers, and the plug-in must read a typed "," as well.
#include <gtest/gtest.h>

#include "plugin/parameters.h"
#include "tests/comma_locale.h"
#include "tests/plugin/bundle_fixture.h"

namespace orvel {
namespace {

TEST(BundleLocale, ParameterTextsBothWaysUnderACommaDecimalLocale) {
    const test::CommaLocale locale;
    ORVEL_NEED_COMMA_LOCALE(locale);
    auto p = test::MakeInstance();
    const auto text = [&](int id, double plain) { return p->paramStringByValue(id, p->plainToNormalized(id, plain)); };
    const auto value = [&](int id, const char* typed) -> std::optional<double> {
        const auto n = p->paramValueByString(id, typed);
        if (!n) return std::nullopt;
        return p->normalizedToPlain(id, *n);
    };
    EXPECT_EQ(text(kThreshold, -18.5), "-18.5");
    EXPECT_EQ(text(kAttackMs, 3.16), "3.16");
    EXPECT_EQ(text(kColor, 30), "30");
    struct Case {
        int id;
        const char* typed;
        double plain;
    };
    const Case cases[] = {
        {kThreshold, "-18.5", -18.5},
        {kThreshold, "-18,5", -18.5},
        {kThreshold,
         "\xE2\x88\x92"
         "24,5 dB",
         -24.5},
        {kOutputLevel, "+3.5 dB", 3.5},
        {kReleaseMs, "1234,5", 1234.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto v = value(c.id, c.typed);
        ASSERT_TRUE(v.has_value());
        EXPECT_NEAR(*v, c.plain, 1e-9);
    }
}

}  // namespace
}  // namespace orvel
