/*
 * Renders a demo loop twice for each group of settings, first without naming a plug-in format and
 * then as CLAP, and compares the files; two refused command lines follow.
 */
#include "tests/tools/tool_fixture.h"

namespace orvel::test {
namespace {

// The same settings through the CLAP module give the VST 3 render's samples, 32-bit and 64-bit.
TEST_F(ToolTest, ClapRenderGivesTheVst3RendersSamples) {
    // The loop and the sidechain key both come from this run, so its failure ends the test.
    ASSERT_EQ(Run({"demo", Path("demo"), "--quiet"}).code, 0);
    const std::string loop = Path("demo/loop.wav"), key = Path("demo/loop-vocal.wav");
    const std::vector<std::vector<std::string>> cases = {
        {"--preset", "Drum Bus Punch", "--set", "mix=70", "--set", "output=-1.5 dB"},
        {"--sidechain", key, "--tempo", "93", "--set", "release=1/4", "--block", "333"},
        {"--set", "bypass=on", "--double"},
        {"--preset", "Vocal", "--double", "--time-sig", "7/8", "--block", "64"},
        {"--no-transport", "--set", "threshold=-30"},
        {"--class", "pro", "--preset", "Room Mics Nuke (Stress)", "--set", "m/s mode=m+s"},
    };
    for (const auto& settings : cases) {
        // Each row needs at least two strings: the second labels a failure, such as "Drum Bus
        // Punch".
        SCOPED_TRACE(settings[1]);
        std::vector<std::string> vst3 = {loop, Path("vst3.wav"), "--format", "float"};
        vst3.insert(vst3.end(), settings.begin(), settings.end());
        std::vector<std::string> clap = vst3;
        // Index 1 is the output name, which holds only while input and output lead the list.
        clap[1] = Path("clap.wav");
        clap.insert(clap.end(), {"--plugin-format", "clap"});
        Render(vst3);
        Render(clap);
        // Whole files are compared, so a differing header fails too.
        EXPECT_EQ(ReadText(Path("vst3.wav")), ReadText(Path("clap.wav")));
    }
    const RunResult bad = Run({"render", loop, Path("o.wav"), "--plugin-format", "ladspa"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("accepted: vst3, lv2, clap"), std::string::npos) << bad.err;
    // The format is valid here but the module cannot load: 4, not 2.
    const RunResult missing =
        Run({"render", loop, Path("o.wav"), "--plugin-format", "clap", "--plugin", Path("none.clap")});
    EXPECT_EQ(missing.code, 4) << missing.err;
}

}  // namespace
}  // namespace orvel::test
