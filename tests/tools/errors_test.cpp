// Every bad input: a one-line message naming the problem and what is accepted,
// its own exit code, and no output file left behind.
#include "tool_fixture.h"

namespace orvel::test {
namespace {

// 2 is for a command line refused as it stands, 3 for a file that cannot be read, written or used,
// 4 for a plug-in module that does not load.
constexpr int kUsage = 2, kIo = 3, kPlugin = 4;

// The files are made once, then every row of the table runs as its own command against them. The
// out folder must be empty after each, so no row builds on what an earlier one wrote.
TEST_F(ToolTest, BadInputsFailClearlyAndLeaveNoOutput) {
    WriteSound(Path("in.wav"), Sine(-12, 440, 0.2));
    WriteSound(Path("three.wav"), Sine(-12, 440, 0.2, 3));
    // Two channels are accepted for a sidechain, so only the rate is wrong here: the input, made
    // with the default rate, is at 48000 Hz.
    WriteSound(Path("key44k.wav"), Sine(-12, 440, 0.2, 2, 44100));
    WriteSound(Path("key3.wav"), Sine(-12, 440, 0.2, 3));
    // The row that asks for float samples in a FLAC file reads this one, so its input is good and
    // the output format is what gets refused.
    Sound flac = Sine(-12, 440, 0.2);
    flac.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    WriteSound(Path("in.flac"), flac);
    std::ofstream(Path("text.wav")) << "not audio\n";
    // There is no newline, because the message reports the size: exactly 3 bytes against the 180
    // of a saved state.
    std::ofstream(Path("short.state")) << "abc";
    // This file exists but is no module, while nowhere.vst3 in the table does not exist at all;
    // both must end in code 4.
    std::ofstream(Path("fake.so")) << "not a module\n";
    // The outputs named in the table lie in this folder or are the folder itself, so one look at
    // it finds what a command left. Its subfolder out/missing must stay unmade for the rows that
    // cannot write there.
    fs::create_directory(Path("out"));

    const std::string in = Path("in.wav"), out = Path("out/out.wav");
    // args is what follows the program name, so {} is a bare orvel. message is only a part of the
    // expected text, which lets a row stop partway through a long list of accepted values.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        // Command line.
        {{}, kUsage, "usage: orvel COMMAND"},
        {{"mix"}, kUsage, "unknown command \"mix\"; accepted: render, info, demo"},
        {{"render", in}, kUsage, "render needs IN and OUT, got 1 file name(s)"},
        {{"render", in, out, "--loud"}, kUsage, "unknown option --loud for render"},
        {{"render", in, out, "--quiet=yes"}, kUsage, "--quiet takes no value"},
        {{"render", in, out, "--set"}, kUsage, "--set needs a value: NAME=VALUE"},
        {{"render", in, out, "--set", "threshold"}, kUsage, "--set needs NAME=VALUE, got \"threshold\""},
        {{"render", in, out, "--set", "volume=3"},
         kUsage,
         "unknown parameter \"volume\"; accepted: Bypass, Type, Threshold, Ratio,"},
        {{"render", in, out, "--set", "threshold=loud"},
         kUsage,
         "unreadable value \"loud\" for Threshold; accepted: a number from -60 to 0 dB"},
        {{"render", in, out, "--set", "threshold=-3 Hz"}, kUsage, "unreadable value \"-3 Hz\" for Threshold"},
        {{"render", in, out, "--set", "ratio=5:1"},
         kUsage,
         "unreadable value \"5:1\" for Ratio; accepted: 1:1, 1.5:1, 2:1, 3:1, 4:1, 6:1, 8:1, 12:1, 20:1, inf:1, "
         "or a position #0 to #9"},
        {{"render", in, out, "--set", "type=2.5"}, kUsage, "accepted: Opto, VCA, or a position #0 to #1"},
        {{"render", in, out, "--set", "hpf=120"},
         kUsage,
         "ambiguous parameter \"hpf\": it could be Sidechain HPF or Sidechain HPF Slope; name one"},
        {{"render", in, out, "--set", "modifier=dot"}, kUsage, "it could be Attack Modifier or Release Modifier"},
        {{"render", in, out, "--set", "treshold=-20"},
         kUsage,
         "unknown parameter \"treshold\"; did you mean Threshold?"},
        {{"render", in, out, "--set", "autogain=on"}, kUsage, "did you mean Auto Gain?"},
        {{"render", in, out, "--preset", "punch"},
         kUsage,
         "unknown preset \"punch\"; did you mean Drum Bus Punch or Drum Bus Punch (VCA)?"},
        {{"render", in, out, "--preset", "Loud"},
         kUsage,
         "unknown preset \"Loud\"; accepted: Drum Bus Punch, Mix Bus Glue,"},
        {{"render", in, out, "--block", "0"}, kUsage, "bad --block \"0\"; accepted: a whole number from 1 to 8192"},
        {{"render", in, out, "--block", "8193"}, kUsage, "bad --block \"8193\""},
        {{"render", in, out, "--block", "64k"}, kUsage, "bad --block \"64k\""},
        {{"render", in, out, "--tempo", "0"}, kUsage, "bad --tempo \"0\"; accepted: a number of BPM from 20 to 999"},
        {{"render", in, out, "--time-sig", "4/3"},
         kUsage,
         "bad --time-sig \"4/3\"; accepted: N/D with N 1 to 32 and D 1, 2, 4, 8, 16 or 32"},
        {{"render", in, out, "--time-sig", "four"}, kUsage, "bad --time-sig \"four\""},
        {{"render", in, out, "--format", "mp3"}, kUsage, "bad --format \"mp3\"; accepted: float, pcm16, pcm24"},
        {{"render", Path("in.flac"), Path("out/out.flac"), "--format", "float"},
         kUsage,
         "a FLAC file cannot hold 32-bit float samples; accepted: pcm16, pcm24"},
        {{"info", "extra"}, kUsage, "info takes no file names"},
        {{"demo", Path("out/a"), Path("out/b")}, kUsage, "demo takes one folder"},
        // Files.
        {{"render", Path("missing.wav"), out},
         kIo,
         "cannot read input " + Path("missing.wav").string() + ": no such file"},
        {{"render", Path("text.wav"), out}, kIo, "cannot read input " + Path("text.wav").string() + ": "},
        {{"render", Path("three.wav"), out}, kIo, "has 3 channels; accepted: 1 (mono) or 2 (stereo)"},
        {{"render", in, out, "--sidechain", Path("nokey.wav")}, kIo, "cannot read sidechain"},
        {{"render", in, out, "--sidechain", Path("key3.wav")},
         kIo,
         "sidechain " + Path("key3.wav").string() + " has 3 channels"},
        {{"render", in, out, "--sidechain", Path("key44k.wav")},
         kIo,
         "is at 44100 Hz, the input at 48000 Hz; accepted: the input's sample rate"},
        {{"render", in, Path("out/missing/out.wav")}, kIo, "cannot write " + Path("out/missing/out.wav").string()},
        {{"render", in, Path("out")}, kIo, "cannot write " + Path("out").string() + ": it is a folder"},
        {{"render", in, out, "--load-state", Path("none.state")}, kIo, "cannot read state"},
        {{"render", in, out, "--load-state", Path("short.state")},
         kIo,
         "has 3 bytes; accepted: a state saved by --save-state (180 bytes)"},
        {{"render", in, out, "--save-state", Path("out/missing/s")},
         kIo,
         "cannot write " + Path("out/missing/s").string()},
        // The module.
        {{"render", in, out, "--plugin", Path("nowhere.vst3")}, kPlugin, "cannot load plug-in"},
        {{"render", in, out, "--plugin", Path("fake.so")}, kPlugin, "cannot load plug-in"},
        {{"info", "--plugin", Path("nowhere.vst3")}, kPlugin, "cannot load plug-in"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        // The line is joined without quoting, for reading only. It names the row in every failure
        // reported until the end of this pass.
        SCOPED_TRACE(line);
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Without arguments the tool prints its usage, which is held neither to one line nor to
        // the prefix.
        if (!c.args.empty()) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
            // rfind from position 0 can match only at the very start, which makes this a
            // starts-with test: 0 with the prefix there, npos without it.
            EXPECT_EQ(r.err.rfind("orvel: ", 0), 0u) << r.err;
        }
        // Checking after each command charges a leftover to the row that made it, temporary files
        // included. The streamed text is evaluated only when the check fails, so the iterator is
        // dereferenced only when there is an entry to name.
        EXPECT_TRUE(fs::is_empty(Path("out"))) << "left behind: " << fs::directory_iterator(Path("out"))->path();
    }
}

}  // namespace
}  // namespace orvel::test
