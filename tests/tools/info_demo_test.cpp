// orvel info and orvel demo.
#include <sstream>

#include "tool_fixture.h"

namespace orvel::test {
namespace {

// The table is checked by position: rows[0] is the bypass parameter with its large id, and rows[2]
// and rows[22] pin a row near the top and the last one, so a change of order shows up even when
// the count stays right.
TEST_F(ToolTest, InfoListsTheParametersAHostSees) {
    const RunResult r = Run({"info"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Orvel-comp [Audio Module Class] Fx|Dynamics"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("id F2AEE70D00DE4F4E426E77644F764370"), std::string::npos);
    EXPECT_NE(r.out.find("in  1  Aux      stereo, aux\n"), std::string::npos);

    // The rows under the header line, up to the end.
    std::istringstream lines(r.out.substr(r.out.find("parameters  23\n")));
    std::string line;
    // Two reads skip the "parameters  23" line and leave the column titles in `line`. What follows
    // counts as a row, so text printed below the table would break the count of 23.
    std::getline(lines, line);
    std::getline(lines, line);
    // Ids are right-aligned in seven columns: "id" starts at 5 and ends where the digits of "
    // 65536" end.
    EXPECT_EQ(line.find("id  title"), 5u) << line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) rows.push_back(line);
    ASSERT_EQ(rows.size(), 23u);
    EXPECT_EQ(rows[0].substr(0, 16), "  65536  Bypass ");
    EXPECT_NE(rows[0].find("off"), std::string::npos);
    EXPECT_NE(rows[0].find("automate, list, bypass"), std::string::npos);
    EXPECT_EQ(rows[2].substr(0, 19), "      1  Threshold ");
    // The normalized value comes first, then the display text: -18 dB in the range -60 to 0 dB is
    // (60 - 18) / 60 = 0.7.
    EXPECT_NE(rows[2].find("0.7000   -18.0 dB"), std::string::npos) << rows[2];
    EXPECT_EQ(rows[22].substr(0, 18), "     21  Harmonics") << rows[22];
}

TEST_F(ToolTest, HelpForEveryCommand) {
    const std::vector<std::vector<std::string>> calls = {{"--help"},         {"render", "--help"}, {"info", "-h"},
                                                         {"demo", "--help"}, {"help", "render"},   {"shot", "--help"}};
    for (const auto& args : calls) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, 0) << args[0];
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(r.out.rfind("usage: orvel ", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(ToolTest, DemoWritesTheLoopAndThreeRenders) {
    const RunResult r = Run({"demo", Path("demo")});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* label : {"defaults -> ", "preset \"Drum Bus Punch\" -> ", "preset \"Vocal\" -> "})
        EXPECT_NE(r.out.find(label), std::string::npos) << label;
    const Sound loop = ReadSound(Path("demo/loop.wav"));
    EXPECT_EQ(loop.rate, 48000);
    // A beat at 120 BPM lasts half a second, 24000 frames at 48 kHz; 64 beats make 1536000 frames,
    // or 32 s.
    EXPECT_EQ(loop.frames(), 16u * 4 * 24000) << "16 bars of 4/4 at 120 BPM";
    std::vector<std::string> outputs;
    for (const char* name : {"loop-defaults.wav", "loop-drum-bus-punch.wav", "loop-vocal.wav"}) {
        const Sound s = ReadSound(Path("demo") / name);
        EXPECT_EQ(s.frames(), loop.frames()) << name;
        outputs.push_back(ReadText(Path("demo") / name));
    }
    EXPECT_NE(outputs[0], outputs[1]);
    EXPECT_NE(outputs[1], outputs[2]);
    // The demo's files are replaced only when asked; then a second run writes the same loop.
    const std::string first = ReadText(Path("demo/loop.wav"));
    // The marker text replaces a real render, so the refused run below can be seen to leave it
    // alone.
    std::ofstream(Path("demo/loop-vocal.wav")) << "mine";
    const RunResult again = Run({"demo", Path("demo"), "--quiet"});
    EXPECT_EQ(again.code, 2);
    EXPECT_NE(again.err.find("the loop " + Path("demo/loop.wav").string() + " exists; pass --overwrite"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(ReadText(Path("demo/loop-vocal.wav")), "mine");
    ASSERT_EQ(Run({"demo", Path("demo"), "--quiet", "-y"}).code, 0);
    EXPECT_EQ(ReadText(Path("demo/loop.wav")), first);
    EXPECT_EQ(ReadText(Path("demo/loop-vocal.wav")), outputs[2]);
}

}  // namespace
}  // namespace orvel::test
