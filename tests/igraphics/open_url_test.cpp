// The browser launcher gets the address as one argument, with no shell in between.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/igraphics/open_url.h"

namespace {

using iplug::igraphics::OpenURLArguments;
using Args = std::vector<std::string>;

TEST(OpenURL, AddressIsOneUntouchedArgument) {
    const struct {
        const char* url;
        Args expected;
    } cases[] = {
        {"https://example.org/", {"xdg-open", "https://example.org/"}},
        // Characters a shell would act on arrive verbatim.
        {"https://example.org/a b;rm -rf ~&$(id)'\"", {"xdg-open", "https://example.org/a b;rm -rf ~&$(id)'\""}},
        {"https://example.org/ä·", {"xdg-open", "https://example.org/ä·"}},
        // Refused: nothing, something the launcher would take for an option, control characters.
        {nullptr, {}},
        {"", {}},
        {"--help", {}},
        {"-x", {}},
        {"https://example.org/\nsecond", {}},
        {"https://example.org/\x7f", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(OpenURLArguments(c.url), c.expected) << (c.url ? c.url : "null");
}

}  // namespace
