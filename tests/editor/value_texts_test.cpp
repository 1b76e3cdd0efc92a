// The panel's own numbers read the same in every locale: written as the C library writes
// them in the C locale, also while the host runs under a comma-decimal one.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "editor/value_texts.h"
#include "tests/comma_locale.h"
#include "view_fixture.h"

namespace orvel {
namespace {

TEST(ValueTexts, FormatWritesWhatPrintfWritesInTheCLocale) {
    // snprintf supplies the expected text and follows the process locale, so that locale is pinned
    // before any comparison.
    std::setlocale(LC_ALL, "C");
    // Picked for the hard spots: negative zero, exact binary ties such as 0.25 and 0.125, values
    // that just round up such as 999.5, and infinity. "%f" of 1.5e300 takes 308 characters, which
    // is why the buffer below holds 512.
    const double values[] = {0,    -0.0,  0.05,   0.25,   -18,     -18.04, -18.05,
                             2.5,  3.75,  1e-7,   123456, 1.5e300, -99.95, 999.5,
                             1e21, 0.125, -0.125, 1. / 3, 0.999,   9.995,  std::numeric_limits<double>::infinity()};
    auto same = [](const char* format, auto v) {
        char expected[512];
        std::snprintf(expected, sizeof expected, format, v);
        return Format(format, v) == expected ? ::testing::AssertionSuccess()
                                             : ::testing::AssertionFailure()
                                                   << format << " of " << v << ": got " << Format(format, v)
                                                   << ", printf " << expected;
    };
    for (double v : values)
        for (const char* f : {"%.1f dB", "%+.1f dB", "%.0f ms", "%.2f s", "%g:1", "set for %g dB GR", "%f"})
            EXPECT_TRUE(same(f, v));
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so
    // negating that literal would give a wider type.
    for (int v : {0, 7, -60, 100, 2147483647, -2147483647 - 1})
        for (const char* f : {"%d %%", "-%d dB", "SC HPF %d Hz", "#%d"}) EXPECT_TRUE(same(f, v));
    EXPECT_EQ(Format("%.1f bpm · %s", 120.0, "Sync"), "120.0 bpm · Sync");
    EXPECT_EQ(Format("1/%d%s", 16, "T"), "1/16T");
}

TEST(ValueTexts, TheSameUnderACommaDecimalLocale) {
    test::CommaLocale comma;
    ORVEL_NEED_COMMA_LOCALE(comma);
    EXPECT_EQ(Format("%+.1f dB", -18.5), "-18.5 dB");
    EXPECT_EQ(Format("%g:1", 1.5), "1.5:1");
    // 3.25 is an exact tie and goes to the even digit, giving 3.2 and not 3.3.
    EXPECT_EQ(FormatTime(3.25), "3.2 ms");
    EXPECT_EQ(RatioText(1), "1.5:1");

    // What the panel draws.
    CompressorEngine engine;
    RecordingDelegate plugin;
    plugin.GetParam(kThreshold)->Set(-18.5);
    // Declared after the engine and the delegate, so it is destroyed first, together with the view
    // it owns, which holds pointers to both.
    iplug::igraphics::IGraphicsRecorder g(560, 588);
    g.AttachControl(new OrvelView(iplug::igraphics::IRECT(0, 0, 560, 588), &engine, &plugin, false));
    g.Draw();
    EXPECT_FALSE(g.FindText("-18.5 dB").empty());
    EXPECT_TRUE(g.FindText("-18,5 dB").empty());
}

}  // namespace
}  // namespace orvel
