// What the command line means: "--" ends the options, --json gives a document
// for every failure, and names may be shortened where one thing starts so.
#include <nlohmann/json.hpp>

#include "tool_fixture.h"

namespace orvel::test {
namespace {

TEST_F(ToolTest, NamesAfterDoubleDashAreNeverOptions) {
    WriteSound(Path("-in.wav"), Sine(-12, 440, 0.2));
    // A name with a dash before it reads as options without "--": "-out.wav" would be -o ut.wav.
    const RunResult r = Shell("cd '" + dir_.string() + "' && \"$ORVEL\" render -q -- -in.wav -out.wav");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(Path("-out.wav")));
    EXPECT_FALSE(fs::exists(Path("ut.wav")));
    const RunResult relative = Shell("cd '" + dir_.string() + "' && \"$ORVEL\" render -q ./-in.wav -- -b.wav");
    EXPECT_EQ(relative.code, 0) << relative.err;
    EXPECT_TRUE(fs::is_regular_file(Path("-b.wav")));
    // After "--" an option is a name, so one too many.
    const RunResult late = Run({"render", Path("-in.wav"), "--", Path("c.wav"), "-y"});
    EXPECT_EQ(late.code, 2);
    EXPECT_NE(late.err.find("got 3 file name(s)"), std::string::npos) << late.err;
}

TEST_F(ToolTest, EveryFailureIsADocumentWithJson) {
    WriteSound(Path("in.wav"), Sine(-12, 440, 0.2));
    const std::string in = Path("in.wav");
    const struct {
        std::vector<std::string> args;
        int code;
        std::string error;
    } cases[] = {
        {{"render", in, "--json"}, 2, "render needs IN and OUT"},
        {{"render", in, Path("o.wav"), "--json", "--loud"}, 2, "unknown option --loud"},
        {{"render", in, in, "--json"}, 2, "is the input"},
        {{"render", in, Path("o.wav"), "--json", "--preset", "nothing"}, 2, "unknown preset"},
        {{"render", in, "-o", Path("d"), "--json", "--type", "mp3"}, 2, "bad --type"},
        {{"info", "--json", "--plugin", Path("none.vst3")}, 4, "cannot load plug-in"},
        {{"presets", "--json", "extra"}, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.error);
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << r.out;
        EXPECT_EQ(j["status"], "error");
        EXPECT_EQ(j["exitCode"], c.code);
        EXPECT_NE(j["error"].get<std::string>().find(c.error), std::string::npos) << j;
        EXPECT_NE(r.err.find("orvel: "), std::string::npos) << "the message stays on stderr";
    }
    // With audio on standard output the document goes where the summary would.
    const RunResult piped =
        Shell("\"$ORVEL\" render '" + in + "' - --json --set volume=3 > '" + Path("audio").string() + "'");
    EXPECT_EQ(piped.code, 2);
    EXPECT_EQ(ReadText(Path("audio")), "");
    EXPECT_NE(piped.err.find("\"status\": \"error\""), std::string::npos) << piped.err;
    // "--json" after "--" is a name.
    EXPECT_EQ(Run({"render", in, "--", "--json"}).out, "");
}

TEST_F(ToolTest, PresetNamesMayBeShortenedWhileOnlyOneStartsSo) {
    WriteSound(Path("in.wav"), Sine(-20, 500, 0.2));
    const struct {
        std::string typed;
        std::string appliedOrError;  // the preset's name, or the refusal
    } cases[] = {
        {"mix", "Mix Bus Glue"},
        {"  PARALLEL ", "Parallel Drums"},
        {"bass", "Bass"},  // a whole name wins over the longer ones it starts
        {"drum", "ambiguous preset \"drum\": it could be Drum Bus Punch, Drum Bus Punch (VCA) or Drum Bus Glue"},
        {"bass (", "it could be Bass (DI) or Bass (VCA)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const RunResult r = Run({"render", Path("in.wav"), "-n", "--json", "--preset", c.typed});
        if (r.code != 0) {
            EXPECT_EQ(r.code, 2);
            EXPECT_NE(r.err.find(c.appliedOrError), std::string::npos) << r.err;
            continue;
        }
        // The preset applied is the one named: its --set spelling gives the same parameters.
        const RunResult named = Run({"render", Path("in.wav"), "-n", "--json", "--preset", c.appliedOrError});
        ASSERT_EQ(named.code, 0) << named.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)["parameters"], nlohmann::json::parse(named.out)["parameters"]);
    }
}

TEST_F(ToolTest, ShotScaleTakesPercent) {
    const RunResult half = Run({"shot", Path("a.png"), "--scale", "50%", "--size", "200x200"});
    ASSERT_EQ(half.code, 0) << half.err;
    const RunResult whole = Run({"shot", Path("b.png"), "--scale", "0.5", "--size", "200x200"});
    ASSERT_EQ(whole.code, 0) << whole.err;
    EXPECT_EQ(ReadText(Path("a.png")), ReadText(Path("b.png")));
    for (const char* bad : {"450%", "%", "1.5x", "40%"}) {
        const RunResult r = Run({"shot", Path("c.png"), "--scale", bad});
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_NE(r.err.find("accepted: 0.5 to 4, or 50% to 400%"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace orvel::test
