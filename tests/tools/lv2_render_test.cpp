// orvel render through either face: the LV2 bundle gives the VST 3 bundle's samples, bit for bit.
#include "tool_fixture.h"

namespace orvel::test {
namespace {

TEST_F(ToolTest, Lv2RenderGivesTheVst3RendersSamples) {
    ASSERT_EQ(Run({"demo", Path("demo"), "--quiet"}).code, 0);
    const std::string loop = Path("demo/loop.wav"), key = Path("demo/loop-vocal.wav");
    const std::vector<std::vector<std::string>> cases = {
        {"--preset", "Drum Bus Punch", "--set", "mix=70", "--set", "output=-1.5 dB"},
        {"--sidechain", key, "--tempo", "93", "--set", "release=1/4", "--block", "333"},
        {"--set", "bypass=on"},
    };
    for (const auto& settings : cases) {
        SCOPED_TRACE(settings[1]);
        std::vector<std::string> vst3 = {loop, Path("vst3.wav"), "--format", "float"};
        vst3.insert(vst3.end(), settings.begin(), settings.end());
        std::vector<std::string> lv2 = vst3;
        lv2[1] = Path("lv2.wav");
        lv2.insert(lv2.end(), {"--plugin-format", "lv2"});
        Render(vst3);
        Render(lv2);
        EXPECT_EQ(ReadText(Path("vst3.wav")), ReadText(Path("lv2.wav")));
    }
    // LV2 runs 32-bit samples; an unknown format is named with the accepted ones.
    EXPECT_EQ(Run({"render", loop, Path("o.wav"), "--plugin-format", "lv2", "--double"}).code, 2);
    const RunResult bad = Run({"render", loop, Path("o.wav"), "--plugin-format", "ladspa"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("accepted: vst3, lv2"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace orvel::test
