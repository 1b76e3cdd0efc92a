// Renders that run but would surprise get a note saying why, naming the file
// it is about when several run side by side.
#include "tool_fixture.h"

namespace orvel::test {
namespace {

// The input's header and its data disagree here, so the test fixes two things: the note gives both
// lengths, and the output is as long as the data really there.
TEST_F(ToolTest, ACutShortInputIsRenderedWithANoteOfWhatItHeld) {
    // Headers that promise 2 s, cut to what 0.25 s of frames take.
    for (const auto& [name, format] : {std::pair{"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                       std::pair{"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}}) {
        SCOPED_TRACE(name);
        Sound s = Sine(-12, 440, 2.0);
        s.format = format;
        WriteSound(Path(name), s);
        const std::uintmax_t size = fs::file_size(Path(name));
        // Takes 1.75 s * 48000 frames * 4 bytes (two 16-bit channels) = 336000 bytes off the end.
        // The header is left alone, so it still promises 96000 frames while 96000 - 84000 = 12000
        // remain. Working back from the size on disk avoids having to know either container's
        // header length.
        fs::resize_file(Path(name), size - 1.75 * 48000 * 4);
        const RunResult r = Render({Path(name), Path("out.wav")});
        EXPECT_NE(r.err.find("the input is cut short: its header promises 96000 frames (2.000 s), the file holds "
                             "12000 frames (0.250 s)"),
                  std::string::npos)
            << r.err;
        // The output is not padded to the promised 96000 frames.
        EXPECT_EQ(ReadSound(Path("out.wav")).frames(), 12000u);
    }
    // A whole file says nothing.
    WriteSound(Path("whole.wav"), Sine(-12, 440, 0.25));
    EXPECT_EQ(Render({Path("whole.wav"), Path("out.wav")}).err.find("cut short"), std::string::npos);
}

TEST_F(ToolTest, AnExternalKeyWithoutASidechainFileIsNoted) {
    WriteSound(Path("in.wav"), Sine(-6, 440, 0.3));
    // With --json the note is still looked for on the error stream, apart from the JSON.
    const RunResult r = Render({Path("in.wav"), Path("out.wav"), "--set", "sidechain source=external", "--json"});
    EXPECT_NE(r.err.find("Sidechain Source is external and no --sidechain KEY is given: the key is silent, so "
                         "nothing is compressed"),
              std::string::npos)
        << r.err;
    // With a key, or keyed on the input, no note.
    WriteSound(Path("key.wav"), Sine(-6, 100, 0.3));
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--sidechain", Path("key.wav")},
                                                    std::vector<std::string>{"--set", "sidechain source=internal"}}) {
        std::vector<std::string> args = {Path("in.wav"), Path("out.wav")};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(Render(args).err.find("Sidechain Source is external"), std::string::npos);
    }
}

TEST_F(ToolTest, APresetThatReplacesAnEarlierSetIsNoted) {
    WriteSound(Path("in.wav"), Sine(-20, 500, 0.2));
    const std::string note =
        "--preset Mix Bus Glue replaces the earlier --set of Threshold or Ratio: settings "
        "apply in command-line order, so a --set after --preset keeps its value";
    // A note is due when the preset changes a value set before it. In the third case the preset
    // brings the same -16 dB, so nothing is lost and nothing is said.
    const struct {
        std::vector<std::string> options;
        bool noted;
    } cases[] = {
        {{"--set", "threshold=-30", "--set", "ratio=8", "--preset", "mix"}, true},
        {{"--preset", "mix", "--set", "threshold=-30"}, false},  // the --set wins and is not replaced
        {{"--set", "threshold=-16", "--preset", "mix"}, false},  // the preset keeps the value given
    };
    for (const auto& c : cases) {
        // Both commands are rebuilt for each case, so options don't pile up. The picture needs -y
        // because every case writes the same s.png.
        std::vector<std::string> render = {"render", Path("in.wav"), "-n"}, shot = {"shot", Path("s.png"), "-y"};
        for (std::vector<std::string>* args : {&render, &shot}) {
            args->insert(args->end(), c.options.begin(), c.options.end());
            const RunResult r = Run(*args);
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.err.find(note) != std::string::npos, c.noted) << (*args)[0] << ": " << r.err;
            // The shorter text also catches a note that names other parameters, which the full
            // text above would miss in the cases that expect none.
            EXPECT_EQ(r.err.find("replaces the earlier") != std::string::npos, c.noted) << r.err;
        }
    }
}

// Each input is made to raise a different note: one is at full scale with 6 dB of output gain, the
// other is mono. With two jobs the order of the notes is open, so each is searched for by itself.
TEST_F(ToolTest, BatchNotesNameTheirInput) {
    WriteSound(Path("loud.wav"), Sine(0, 440, 0.3));
    WriteSound(Path("quiet.wav"), Sine(-30, 440, 0.3, 1));
    const RunResult r =
        Render({Path("loud.wav"), Path("quiet.wav"), "-o", Path("out"), "--set", "output=6", "-j", "2"});
    EXPECT_NE(r.err.find("note: " + Path("loud.wav").string() + ": the output's true peak is"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("note: " + Path("quiet.wav").string() + ": the input is mono"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace orvel::test
