// Several inputs into a folder: the folder made, every good input rendered
// even when another fails, results in input order whatever -j says.
#include <nlohmann/json.hpp>

#include "tool_fixture.h"

namespace orvel::test {
namespace {

// The bad input sits between two good ones, so the run shows both that work goes on after a
// failure and that the failed input keeps its place in the JSON list.
TEST_F(ToolTest, ABadInputIsSkippedAndTheBatchFinishes) {
    WriteSound(Path("a.wav"), Bursts(0.3));
    WriteSound(Path("c.wav"), Sine(-6, 1000, 0.3));
    std::ofstream(Path("bad.wav")) << "not audio\n";
    const std::string dir = Path("made/here").string();
    const RunResult r = Run({"render", Path("a.wav"), Path("bad.wav"), Path("c.wav"), "-o", dir, "--json"});
    // 5 stands for a batch with good and failed inputs mixed; the failed input's own code, 3, is
    // in its JSON entry.
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_NE(r.err.find("made the folder " + dir), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot read input " + Path("bad.wav").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(skipped; the other inputs go on)"), std::string::npos) << r.err;
    // parse() throws on any text around the document, so this also shows that the messages above
    // stay out of standard output.
    const nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j[0]["status"], "ok");
    EXPECT_EQ(j[1]["status"], "error");
    EXPECT_EQ(j[1]["exitCode"], 3);
    EXPECT_EQ(j[2]["status"], "ok");
    EXPECT_EQ(j[2]["output"], dir + "/c.wav");
    EXPECT_TRUE(fs::exists(dir + "/a.wav"));
    EXPECT_FALSE(fs::exists(dir + "/bad.wav"));
    EXPECT_TRUE(fs::exists(dir + "/c.wav"));

    // Every input failing alike: that failure's code, and still one document.
    const RunResult all =
        Run({"render", Path("bad.wav"), Path("missing.wav"), Path("bad.wav"), "-o", Path("none"), "--json"});
    EXPECT_EQ(all.code, 2) << all.err;  // bad.wav twice: both to none/bad.wav
    // c.wav is readable, so only the setting can fail it: 9 lies between the accepted ratios 8:1
    // and 12:1. The code is 2 although the other two files could not be read either.
    const RunResult failing = Run({"render", Path("bad.wav"), Path("c.wav"), Path("missing.wav"), "-o", Path("none"),
                                   "--json", "--set", "ratio=9"});
    EXPECT_EQ(failing.code, 2) << failing.err;  // a bad value fails every input alike
    // A second name keeps the outputs apart, none/bad.wav and none/bad2.wav, so the run gets past
    // the clash check and fails on reading.
    std::ofstream(Path("bad2.wav")) << "not audio either\n";
    const RunResult io = Run({"render", Path("bad.wav"), Path("bad2.wav"), "-o", Path("none"), "--json"});
    // Both inputs fail with 3 and none succeeds, so the batch returns 3, not the 5 of a mixed
    // result.
    EXPECT_EQ(io.code, 3) << io.err;
    EXPECT_EQ(nlohmann::json::parse(io.out).size(), 2u);
    // A single render that fails: one document too.
    const RunResult one = Run({"render", Path("bad.wav"), Path("one.wav"), "--json"});
    EXPECT_EQ(one.code, 3);
    // One render gives a bare object, not a list of one; looking up a name in a JSON array would
    // throw here.
    EXPECT_EQ(nlohmann::json::parse(one.out)["status"], "error");
}

TEST_F(ToolTest, JobsSideBySideGiveTheSameFilesAndOrder) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 4; ++i) {
        // The even inputs are sines that differ in level and pitch (-3 and 300, then -5 and 500),
        // the odd ones bursts, so swapped neighbours would show.
        WriteSound(Path("in" + std::to_string(i) + ".wav"), i % 2 ? Bursts(0.4) : Sine(-3 - i, 300 + 100 * i, 0.4));
        inputs.push_back(Path("in" + std::to_string(i) + ".wav"));
    }
    auto batch = [&](const std::string& jobs, const std::string& dir) {
        std::vector<std::string> args = inputs;
        args.insert(args.end(), {"-o", Path(dir), "-j", jobs, "--set", "ratio=8", "--type", "flac"});
        return Render(args);
    };
    const RunResult one = batch("1", "one"), two = batch("3", "three");
    // The folder is the one difference allowed between the reports. Each pass erases the first
    // match left, so the text shrinks until none remains: the path of one/in0.flac becomes
    // /in0.flac.
    auto withoutFolder = [&](std::string text, const std::string& dir) {
        for (size_t at; (at = text.find(Path(dir).string())) != std::string::npos;)
            text.erase(at, Path(dir).string().size());
        return text;
    };
    EXPECT_EQ(withoutFolder(one.out, "one"), withoutFolder(two.out, "three"));
    for (int i = 0; i < 4; ++i) {
        const std::string name = "in" + std::to_string(i) + ".flac";
        // Compares the files byte for byte, headers included, not just the decoded samples.
        EXPECT_EQ(ReadText(Path("one/" + name)), ReadText(Path("three/" + name))) << name;
        EXPECT_EQ(ReadSound(Path("one/" + name)).format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    }
}

TEST_F(ToolTest, BatchCommandLinesRefusedBeforeAnyWork) {
    WriteSound(Path("in.wav"), Sine(-6, 440, 0.2));
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{Path("in.wav"), Path("new.wav"), "-o", Path("d")},
         2,
         "render takes IN OUT, or IN... -o DIR, not both: " + Path("new.wav").string() + " does not exist"},
        {{Path("in.wav"), "-o", Path("d"), "--type", "mp3"}, 2, "bad --type \"mp3\"; accepted: wav, aiff"},
        {{Path("in.wav"), "-o", Path("d"), "-j", "0"}, 2, "bad --jobs \"0\""},
        {{Path("in.wav"), "-n", "-o", Path("d")}, 2, "-n writes no audio; leave out -o DIR"},
        {{Path("in.wav"), "-n", "--rate", "44100"}, 2, "-n writes no audio, so --rate has nothing to act on"},
        {{Path("in.wav"), "-n", "--type", "flac"}, 2, "-n writes no audio, so --type has nothing to act on"},
        {{Path("in.wav"), "-n", "--format", "pcm16"}, 2, "-n writes no audio, so --format has nothing to act on"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Four of the rows name d as their folder. One check after the loop is enough, since none of
    // them may create it.
    EXPECT_FALSE(fs::exists(Path("d")));

    // -n measures without writing.
    const RunResult null = Render({Path("in.wav"), "-n"});
    EXPECT_NE(null.out.find("(no output written)"), std::string::npos) << null.out;
    // The input was made at -6, so the measured peak must say so. The match includes the column
    // spacing of the report.
    EXPECT_NE(null.out.find("peak        in -6.0 dBFS"), std::string::npos) << null.out;
}

}  // namespace
}  // namespace orvel::test
