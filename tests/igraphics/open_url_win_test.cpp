// On Windows the shell opens addresses; it would as well start programs and open files,
// so only web and mail addresses are handed to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/igraphics/open_url.h"

namespace {

using iplug::igraphics::OpenURLArguments;
using Args = std::vector<std::string>;

TEST(WindowsOpenURL, OnlyWebAndMailAddressesReachTheShell) {
    const struct {
        const char* url;
        Args expected;
    } cases[] = {
        {"https://example.org/a b;&|%PATH%", {"open", "https://example.org/a b;&|%PATH%"}},
        {"http://example.org/ä", {"open", "http://example.org/ä"}},
        {"mailto:info@example.org", {"open", "mailto:info@example.org"}},
        {nullptr, {}},
        {"", {}},
        {"https://", {}},
        {"C:\\Windows\\System32\\calc.exe", {}},
        {"calc", {}},
        {"file:///C:/Windows/win.ini", {}},
        {"\\\\server\\share\\setup.exe", {}},
        {"https://example.org/\nsecond", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(OpenURLArguments(c.url), c.expected) << (c.url ? c.url : "null");
}

}  // namespace
