// The README's example summary is what its own commands print.
#include "tool_fixture.h"

namespace orvel::test {
namespace {

// The text between the `n`-th fence opening with `open` after `from` and its closing fence.
std::string Fenced(const std::string& text, size_t& from, const std::string& open) {
    const size_t start = text.find("\n" + open + "\n", from);
    if (start == std::string::npos) return "";
    const size_t body = start + open.size() + 2;
    const size_t end = text.find("\n```\n", body - 1);
    from = end + 4;
    return text.substr(body, end + 1 - body);
}

TEST_F(ToolTest, ReadmeExampleIsWhatItsCommandsPrint) {
    const std::string readme = ReadText(ORVEL_README);
    size_t at = readme.find("## orvel render");
    ASSERT_NE(at, std::string::npos);
    std::string commands = Fenced(readme, at, "```sh");
    const std::string printed = Fenced(readme, at, "```");
    ASSERT_NE(commands.find("orvel render"), std::string::npos) << commands;
    ASSERT_NE(printed.find("  GR          average"), std::string::npos) << printed;
    for (size_t p; (p = commands.find("build/tools/orvel")) != std::string::npos;)
        commands.replace(p, std::string("build/tools/orvel").size(), "\"$ORVEL\"");
    const RunResult r = Shell("cd '" + dir_.string() + "' && " + commands);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, printed);
}

}  // namespace
}  // namespace orvel::test
