// "-" for standard input and output: audio through pipes, the same samples as
// through files, and the summary kept off standard output.
#include <gtest/gtest.h>

#include "tool_fixture.h"

namespace orvel::test {
namespace {

TEST_F(ToolTest, RenderStreamsThroughPipes) {
    WriteSound(Path("in.wav"), Bursts(1.0));
    const std::string in = Path("in.wav").string();
    Render({in, Path("file.au").string(), "-q", "--set", "ratio=8"});

    // --type au: standard output holds exactly the AU file's bytes; the summary goes to stderr.
    const RunResult toStdout = Run({"render", in, "-", "--set", "ratio=8", "--type", "au"});
    ASSERT_EQ(toStdout.code, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, ReadText(Path("file.au")));
    EXPECT_NE(toStdout.err.find("-> - (AU"), std::string::npos) << toStdout.err;

    // By default WAV, with the sizes of a stream and the samples of the WAV file.
    Render({in, Path("file24.wav").string(), "-q", "--set", "ratio=8", "--format", "pcm24"});
    const RunResult wav = Run({"render", in, "-", "-q", "--set", "ratio=8", "--format", "pcm24"});
    ASSERT_EQ(wav.code, 0) << wav.err;
    EXPECT_EQ(wav.out.substr(0, 8), std::string("RIFF\xff\xff\xff\xff", 8));
    EXPECT_EQ(wav.out.substr(40, 4), std::string("\xff\xff\xff\xff", 4));  // the data chunk's size
    EXPECT_EQ(wav.out.substr(44), ReadText(Path("file24.wav")).substr(44));

    // Through real pipes at both ends, then decoded from standard input.
    const RunResult piped = Shell("\"$ORVEL\" render '" + in + "' - -q --set ratio=8 | \"$ORVEL\" render - '" +
                                  Path("piped.wav").string() + "' -q --set ratio=1");
    ASSERT_EQ(piped.code, 0) << piped.err;
    Render({Path("file.au").string(), Path("file.wav").string(), "-q", "--set", "ratio=1"});
    EXPECT_EQ(ReadText(Path("piped.wav")), ReadText(Path("file.wav")));
}

TEST_F(ToolTest, RenderStreamsRefuseWhatCannotStream) {
    WriteSound(Path("in.wav"), Sine(-6, 440, 0.2));
    const struct {
        std::string script;
        int code;
        const char* message;
    } cases[] = {
        {"echo not audio | \"$ORVEL\" render - '" + Path("o.wav").string() + "'", 3, "from standard input"},
        {"\"$ORVEL\" render - '" + Path("in.wav").string() + "' -o '" + Path("").string() + "' < /dev/null", 2,
         "renders alone"},
    };
    for (const auto& c : cases) {
        const RunResult r = Shell(c.script);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(Path("o.wav")));
}

}  // namespace
}  // namespace orvel::test
