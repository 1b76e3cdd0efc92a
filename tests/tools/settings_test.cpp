// How --set reads what musicians type: list values by what they say rather
// than by position, loose spellings, and notes for values that are likely a
// slip or that cannot act.
#include <cstring>

#include "plugin/parameters.h"
#include "tool_fixture.h"

namespace orvel::test {
namespace {

// Reads a saved state file as raw doubles, 8 bytes per parameter in index order, so a test can
// look up a setting by its k... index. The bytes are copied as they lie in memory, with no
// conversion of byte order. A file shorter than kNumParams doubles leaves the vector at its full
// size, filled with zeros, and bytes beyond the last parameter are ignored.
std::vector<double> StateOf(const fs::path& path) {
    const std::string bytes = ReadText(path);
    std::vector<double> values(kNumParams);
    if (bytes.size() >= 8 * values.size()) std::memcpy(values.data(), bytes.data(), 8 * values.size());
    return values;
}

// Each spelling goes through a whole render, and the value it settled on is read back from the
// saved state. The audio plays no part in the result; the input only has to exist.
TEST_F(ToolTest, ListValuesMeanWhatTheySay) {
    WriteSound(Path("in.wav"), Sine(-20, 500, 0.1));
    const struct {
        const char* set;
        int index;
        // For a list this is the zero-based place of the entry: the ratios run 1:1, 1.5:1, 2:1,
        // 3:1, 4:1, 6:1, 8:1, so "ratio=8" lands on 6. For a continuous parameter it is the value
        // in its own unit, such as 50 for Mix or -24 for Threshold, not a fraction of the range.
        double position;
    } cases[] = {
        // A bare number is the value a text stands for, not a position.
        {"ratio=8", kRatio, 6},
        {"ratio=1", kRatio, 0},
        {"ratio=1.5", kRatio, 1},
        {"ratio=6", kRatio, 5},
        {"ratio=inf", kRatio, 9},
        {"ratio=\u221e", kRatio, 9},
        {"ratio=INF:1", kRatio, 9},
        {"sidechain hpf slope=24", kSidechainHpfSlope, 3},
        {"slope=6", kSidechainHpfSlope, 0},
        {"slope=18dB/oct", kSidechainHpfSlope, 2},
        {"oversampling=4", kOversampling, 1},
        {"oversampling=2x", kOversampling, 0},
        // Positions stay reachable, explicitly.
        {"ratio=#3", kRatio, 3},
        {"attack=#0", kAttack, 0},
        // Prefixes, any case, the part in brackets, on/off spellings.
        {"attack=fast1", kAttack, 0},
        {"attack=Fast 2", kAttack, 1},
        {"attack=FAST3", kAttack, 2},
        {"attack=50us", kAttack, 0},
        {"harmonics=even", kHarmonics, 1},
        {"harmonics=h3", kHarmonics, 2},
        {"harmonics=Odd (H3)", kHarmonics, 2},
        {"type=vc", kType, 1},
        {"attack modifier=dot", kAttackModifier, 1},
        {"release modifier=trip", kReleaseModifier, 2},
        {"sidechain source=ext", kSidechainSource, 1},
        {"auto gain=false", kAutoGain, 0},
        {"auto gain=no", kAutoGain, 0},
        {"auto gain=0", kAutoGain, 0},
        {"auto release=yes", kAutoRelease, 1},
        {"auto release=true", kAutoRelease, 1},
        {"time mode=MS", kTimeMode, 1},
        {"attack=1/128", kAttack, 6},
        // Continuous values: units with or without a blank, and words of a title.
        {"mix=50%", kMix, 50},
        {"mix=50 %", kMix, 50},
        {"mix=50", kMix, 50},
        {"link=25", kStereoLink, 25},
        {"thresh=-24dB", kThreshold, -24},
        {"  output = -1.5 dB ", kOutputLevel, -1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        // The state file is written by the same run that parses the text, so the check sees what
        // the render used and not a separate reading of the option.
        Render({Path("in.wav"), Path("out.wav"), "--set", c.set, "--save-state", Path("state.bin"), "-q"});
        // List places and values come back as doubles; the tolerance is far narrower than the gap
        // between two neighbouring entries, so a wrong entry cannot pass as a near one.
        EXPECT_NEAR(StateOf(Path("state.bin"))[c.index], c.position, 1e-9);
    }
}

// A refusal has three parts: exit code 2, a message that says what would have been accepted, and
// an output folder left as it was. Values near a real entry, such as 5 between 4:1 and 6:1, are
// refused and not rounded.
TEST_F(ToolTest, ValuesThatAreNoneOfTheListAreRefused) {
    WriteSound(Path("in.wav"), Sine(-20, 500, 0.1));
    const struct {
        const char* set;
        // Searched for as a fragment of stderr, so it may begin or stop in the middle of the full
        // message. The "#10" case spells out the whole list because its last position, 9, is what
        // makes 10 out of range.
        const char* message;
    } cases[] = {
        {"ratio=5", "unreadable value \"5\" for Ratio; accepted: 1:1, 1.5:1,"},
        {"ratio=9", "unreadable value \"9\" for Ratio"},
        {"ratio=#10", "accepted: 1:1, 1.5:1, 2:1, 3:1, 4:1, 6:1, 8:1, 12:1, 20:1, inf:1, or a position #0 to #9"},
        {"type=1", "unreadable value \"1\" for Type; accepted: Opto, VCA, or a position #0 to #1"},
        {"attack=fast", "ambiguous value \"fast\" for Attack: it could be Fast 1 (50us), Fast 2 (200us), Fast 3"},
        {"attack=1/5", "unreadable value \"1/5\" for Attack"},
        {"oversampling=3", "unreadable value \"3\" for Oversampling (Color); accepted: 2x, 4x"},
        {"harmonics=h4", "unreadable value \"h4\" for Harmonics"},
        {"mix=half", "unreadable value \"half\" for Mix; accepted: a number from 0 to 100 %"},
        {"hpf=100", "ambiguous parameter \"hpf\""},  // two titles have the word
        {"=3", "--set needs NAME=VALUE"},
    };
    // Made once and shared by all cases. Since each case must leave it empty, a file left by one
    // case would also fail the ones after it.
    fs::create_directory(Path("out"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const RunResult r = Run({"render", Path("in.wav"), Path("out/out.wav"), "--set", c.set});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Looks at the whole folder and not just for out.wav, so a temporary file left beside the
        // output counts as a failure too.
        EXPECT_TRUE(fs::is_empty(Path("out")));
    }
}

// A bare fraction on a percent parameter looks like a share of 1, so the note offers it times 100:
// 0.5 becomes 50 % and 0.25 becomes 25 %. Writing the unit, as in "mix=0.5%", shows that the small
// value is meant and silences the note.
TEST_F(ToolTest, LikelySlipsGetANoteAndStillRender) {
    WriteSound(Path("in.wav"), Sine(-20, 500, 0.1));
    const struct {
        std::vector<std::string> options;
        const char* note;  // empty: no note at all
    } cases[] = {
        {{"--set", "mix=0.5"}, "Mix 0.5 % is almost nothing; did you mean 50 %?"},
        {{"--set", "link=0.25"}, "Stereo Link 0.25 % is almost nothing; did you mean 25 %?"},
        {{"--set", "mix=0.5%"}, ""},
        {{"--set", "mix=50"}, ""},
    };
    for (const auto& c : cases) {
        // The first entry of options is "--set", so the second is the NAME=VALUE text that
        // identifies the case. A new row needs at least these two entries.
        SCOPED_TRACE(c.options[1]);
        std::vector<std::string> args = {Path("in.wav"), Path("out.wav")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = Render(args);
        // A case without a note demands that stderr is completely empty, so an unrelated warning
        // fails it as well. The branch is needed because a search for an empty text succeeds in
        // any output.
        if (*c.note)
            EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err, "");
    }
}

}  // namespace
}  // namespace orvel::test

namespace orvel::test {
namespace {

// With no --format given, the extension picks the container and the samples follow the input where
// the container can hold them: float stays float in WAV, AIFF, CAF and W64, while FLAC, which has
// no float samples, gets 24 bits. "out.AIF" shows that the case of the extension does not matter.
TEST_F(ToolTest, TheOutputNameChoosesTheContainer) {
    WriteSound(Path("in.wav"), Bursts(0.5));  // 32-bit float WAV
    const struct {
        const char* name;
        // Flags of libsndfile: one container value combined with one sample value.
        int format;  // container and samples
    } cases[] = {
        {"out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},   {"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT}, {"out.AIF", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},  {"out.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
        {"out.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},   {"out.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Render({Path("in.wav"), Path(c.name), "-q"});
        const Sound out = ReadSound(Path(c.name));
        // The two masks keep the container and the sample type and drop the byte order bits, which
        // may differ between containers and are not what is tested here.
        EXPECT_EQ(out.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.format);
        EXPECT_EQ(out.channels.size(), 2u);
    }
    // FLAC is lossless: the same samples as the WAV at the same depth.
    Render({Path("in.wav"), Path("a.wav"), "--format", "pcm24"});
    // Both renders name pcm24 because the defaults differ: the WAV would otherwise hold floats and
    // the FLAC 24-bit integers, and rounding alone would make the samples unequal.
    Render({Path("in.wav"), Path("a.flac"), "--format", "pcm24"});
    EXPECT_EQ(ReadSound(Path("a.wav")).channels, ReadSound(Path("a.flac")).channels);

    // The refused renders write into a folder of their own, since the test folder already holds
    // the outputs from above and could never be found empty.
    fs::create_directory(Path("out"));
    const struct {
        std::string name;
        std::vector<std::string> extra;
        // A std::string and not a literal, since the first message contains the full path of the
        // output, which is known only when the test runs.
        std::string message;
    } refused[] = {
        {"out/x.mp3",
         {},
         "cannot tell the container of " + Path("out/x.mp3").string() +
             " from \".mp3\"; accepted "
             "extensions: .wav, .aiff"},
        {"out/x", {}, "from its name; accepted extensions: .wav"},
        {"out/x.ogg", {"--format", "pcm16"}, "a OGG file has one sample format (Vorbis); leave out --format"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"render", Path("in.wav"), Path(c.name)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(Path("out")));
    }
}

// Many rows come in pairs: a setting that something else disables, then the same setting with the
// obstacle removed, which must be silent. "attack ms=3" is idle in Sync but acts with Time Mode at
// ms, and also with --no-transport, where the note value "release=1/4" is the one that loses its
// effect. Rows that do not set Time Mode or Type rely on the defaults, Sync and Opto, so a change
// of defaults changes which notes appear.
TEST_F(ToolTest, SettingsThatCannotActGetANote) {
    WriteSound(Path("in.wav"), Sine(-20, 500, 0.1));
    const struct {
        std::vector<std::string> options;
        const char* note;  // empty: no note at all
    } cases[] = {
        {{"--set", "attack ms=3"}, "Attack ms (fallback) 3.00 ms has no effect here: Time Mode is Sync"},
        {{"--set", "attack ms=3", "--set", "time mode=ms"}, ""},
        {{"--set", "attack ms=3", "--no-transport"}, ""},
        {{"--set", "release=1/4", "--no-transport"}, "Release 1/4 has no effect here: without a transport"},
        {{"--set", "release=1/4", "--set", "time mode=ms"}, "Release 1/4 has no effect here: Time Mode is ms"},
        {{"--set", "auto release=on"}, "Auto Release (VCA only) on has no effect here: Type is Opto"},
        {{"--set", "auto release=on", "--set", "type=vca"}, ""},
        {{"--set", "sidechain hpf=0", "--set", "slope=24"}, "Sidechain HPF Slope 24 dB/oct has no effect here"},
        {{"--set", "color=0", "--set", "oversampling=4"}, "Oversampling (Color) 4x has no effect here: Color is 0 %"},
        {{"--set", "harmonics=h2", "--set", "color=0"}, "Harmonics even (H2) has no effect here: Color is 0 %"},
        {{"--set", "attack=fast1"}, "Attack Fast 1 (50us) has no effect here: Opto has no Fast attacks"},
        {{"--set", "type=vca", "--set", "attack=fast1", "--set", "attack modifier=dotted"},
         "Attack Modifier dotted has no effect here: the attack is Fast 1 (50us)"},
        {{"--set", "learn target gr=6"}, "only the editor's Learn uses it"},
        {{"--set", "threshold=-30", "--set", "color=10"}, ""},
    };
    for (const auto& c : cases) {
        std::string line;
        // A case can hold several options that only make sense together, so the trace shows all of
        // them and not just the first.
        for (const auto& o : c.options) line += o + " ";
        SCOPED_TRACE(line);
        std::vector<std::string> args = {Path("in.wav"), Path("out.wav")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Settings without effect are not errors: the render is carried out and its stderr is
        // searched for the note.
        const RunResult r = Render(args);
        if (*c.note)
            EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err, "");
    }
}

// Two edges of render: an input too short to measure, and an output path that names the input,
// which is refused unless --overwrite is given.
TEST_F(ToolTest, ShortFilesAndOutputOverInput) {
    // At 48000 samples a second a 50 ms window takes 2400 samples, so these 10 cannot fill even
    // one.
    WriteSound(Path("short.wav"), Sine(-3, 1000, 10.0 / 48000));  // 10 samples
    const RunResult r = Render({Path("short.wav"), Path("out.wav")});
    // The remark is part of the summary on stdout, unlike the notes about settings, which go to
    // stderr.
    EXPECT_NE(r.out.find("the file is shorter than one 50 ms window"), std::string::npos) << r.out;

    WriteSound(Path("in.wav"), Bursts(0.5));
    // Taken before the refused run, so the later comparison can show that the input was not
    // touched.
    const std::string before = ReadText(Path("in.wav"));
    const RunResult refused = Run({"render", Path("in.wav"), Path("in.wav")});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("is the input " + Path("in.wav").string() + "; pass --overwrite"), std::string::npos)
        << refused.err;
    // The exit code alone would not show this: a tool that opened the output before comparing the
    // paths would already have emptied the input.
    EXPECT_EQ(ReadText(Path("in.wav")), before);
    // Also through another spelling of the same path.
    EXPECT_EQ(Run({"render", Path("in.wav"), (dir_ / "." / "in.wav").string()}).code, 2);

    // The order matters. This reference must be rendered while in.wav still holds the original
    // sound, because the next line replaces it.
    Render({Path("in.wav"), Path("expected.wav")});
    Render({Path("in.wav"), Path("in.wav"), "--overwrite"});
    // Equal bytes mean that writing over the input gives the same result as writing elsewhere, so
    // the input was not cut short or altered while it was still being read.
    EXPECT_EQ(ReadText(Path("in.wav")), ReadText(Path("expected.wav")));
    // The iterator skips the entries "." and "..", so a name starting with a dot is a real file,
    // here one left behind by a render.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "temporary left: " << entry.path();
}

}  // namespace
}  // namespace orvel::test

namespace orvel::test {
namespace {

// The gain reduction the plug-in's own meter reads: the static curve at steady
// state, nothing below the threshold, and the same figures in --json.
TEST_F(ToolTest, SummaryShowsTheGainReduction) {
    const struct {
        double inDb;
        // Cut off after the first decimal so that the second may vary: "average 9.0" accepts 9.00
        // to 9.09. The quiet row can be exact, because a tone 12 dB below the threshold is not
        // reduced at all.
        const char* line;
        // For the loud tone -9 + 6.75 = -2.25 dB, and for the quiet one 0 + 6.75 = +6.75 dB; both
        // are cut before the last digit. The make-up is there for both, since it does not depend
        // on the input level.
        const char* change;  // reduction and Auto Gain's 6.75 dB of make-up together
    } cases[] = {
        {-6, "  GR          average 9.0", "  level change average -2.2"},  // (-6 + 18) * 3/4 = 9 dB of reduction
        {-30, "  GR          average 0.00 dB, largest 0.00 dB, over 1 dB 0 % of the time",
         "  level change average +6.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inDb);
        WriteSound(Path("sine.wav"), Sine(c.inDb, 4000, 4));
        // These four settings fix the curve that the expected figures are worked out from. Auto
        // Gain is left at its default, and the expected level changes count on its make-up.
        const std::vector<std::string> curve = {"--set", "type=VCA", "--set", "color=0",
                                                "--set", "ratio=4",  "--set", "threshold=-18"};
        std::vector<std::string> args = {Path("sine.wav"), Path("out.wav")};
        args.insert(args.end(), curve.begin(), curve.end());
        const RunResult r = Render(args);
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  clipped     0 output samples"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.change), std::string::npos) << r.out;

        // Added to the same arguments, so the second render differs from the first only in how it
        // reports.
        args.push_back("--json");
        const RunResult json = Render(args);
        // The inner search finds the gain reduction object and the outer one the first "largest"
        // after it, so a key of that name earlier in the output is not picked up. If the object is
        // missing, the outer search starts at npos and fails too, which the next line catches.
        const auto at = json.out.find("\"largest\": ", json.out.find("\"gainReductionDb\""));
        ASSERT_NE(at, std::string::npos) << json.out;
        // 11 is the length of the searched text: the quoted word takes 9 characters, the colon and
        // the blank one each. stod then reads up to the first character that is not part of a
        // number.
        const double largest = std::stod(json.out.substr(at + 11));
        EXPECT_NEAR(largest, c.inDb > -18 ? 9 : 0, 0.3) << json.out;
    }
}

}  // namespace
}  // namespace orvel::test

namespace orvel::test {
namespace {

TEST_F(ToolTest, PresetsListVersionAndJson) {
    const RunResult presets = Run({"presets"});
    ASSERT_EQ(presets.code, 0) << presets.err;
    // The editor's nine first, each with its settings; extended rows say how they play.
    EXPECT_EQ(presets.out.rfind("Drum Bus Punch\n    Type VCA, Threshold -20.0 dB, Ratio 4:1", 0), 0u) << presets.out;
    // Positions in the text stand for the order of the rows. The "(VCA)" in the second name tells
    // the extended row apart from the editor's own Drum Bus Punch, which opens the list.
    EXPECT_LT(presets.out.find("Keys / Piano\n"), presets.out.find("Drum Bus Punch (VCA)\n"));
    EXPECT_NE(presets.out.find("Room Mics Nuke (Stress)  (its Stress character is not in this edition; it plays as "
                               "VCA)"),
              std::string::npos)
        << presets.out;
    // The line break directly after the name is the point of the check: it shows that no remark in
    // brackets follows, as one does for the Stress row.
    EXPECT_NE(presets.out.find("Vocal (Opto)\n"), std::string::npos) << "Opto rows play as they are";

    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.code, 0);
    // rfind limited to position 0 asks whether the text starts this way. The version number itself
    // is left open, so a release does not break the test.
    EXPECT_EQ(version.out.rfind("orvel ", 0), 0u);

    const RunResult info = Run({"info", "--json"});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("\"title\": \"Threshold\""), std::string::npos);
    // The first character must already belong to the JSON object; a heading or note printed before
    // it on stdout would break a program that parses the output.
    EXPECT_EQ(info.out.front(), '{');
}

TEST_F(ToolTest, SeveralInputsIntoAFolder) {
    WriteSound(Path("a.wav"), Bursts(0.3));
    WriteSound(Path("b.wav"), Sine(-6, 1000, 0.3));
    fs::create_directory(Path("out"));
    // With -o naming a folder, each output keeps the file name of its input, so inputs with the
    // same name would aim at the same output.
    const RunResult r = Render({Path("a.wav"), Path("b.wav"), "-o", Path("out"), "--set", "ratio=8"});
    EXPECT_NE(r.out.find("a.wav -> " + Path("out/a.wav").string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("b.wav -> " + Path("out/b.wav").string()), std::string::npos) << r.out;
    // The same bytes as one render at a time.
    Render({Path("b.wav"), Path("single.wav"), "--set", "ratio=8"});
    // b.wav is the second input, so equal bytes show that nothing of the compressor's state
    // carries over from a.wav.
    EXPECT_EQ(ReadText(Path("out/b.wav")), ReadText(Path("single.wav")));
    // Into the inputs' own folder the first output would be its input.
    EXPECT_EQ(Run({"render", Path("a.wav"), "-o", dir_.string()}).code, 2);
}

}  // namespace
}  // namespace orvel::test

namespace orvel::test {
namespace {

// A value typed as a musician types it renders as its plain spelling does.
TEST_F(ToolTest, ValuesAsTypedMeanTheirPlainSpelling) {
    WriteSound(Path("in.wav"), Bursts(0.4));
    const struct {
        // Each entry is one --set, applied in the order given. In the last row the typed list
        // first asks for ms, and the note value after it turns Time Mode back to Sync, so the
        // plain spelling names Sync.
        std::vector<std::string> typed, plain;
        std::string note;
    } cases[] = {
        {{"threshold=-24.5dBFS"}, {"threshold=-24.5"}, ""},
        {{"threshold=-24,5"}, {"threshold=-24.5"}, ""},
        {{"attack=10ms"},
         {"time mode=ms", "attack ms=10"},
         "attack=10ms is a time: Time Mode set to ms and Attack ms (fallback) to 10 ms"},
        {{"release=0.2s"}, {"time mode=ms", "release ms=200"}, "Release ms (fallback) to 200 ms"},
        {{"time mode=ms", "release ms=1/8"},
         {"time mode=sync", "release=1/8"},
         "release ms=1/8 is a note value: Time Mode set to Sync and Release to 1/8"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> typed = {Path("in.wav"), Path("typed.wav")},
                                 plain = {Path("in.wav"), Path("plain.wav")};
        // Every setting needs its own --set in front of it, hence the insertion in pairs.
        for (const std::string& s : c.typed) typed.insert(typed.end(), {"--set", s});
        for (const std::string& s : c.plain) plain.insert(plain.end(), {"--set", s});
        const RunResult r = Render(typed);
        Render(plain);
        // Compares whole files, so a typed value that was read only nearly right, or a Time Mode
        // that did not switch, shows up as a difference in the audio.
        EXPECT_EQ(ReadText(Path("typed.wav")), ReadText(Path("plain.wav"))) << c.typed[0];
        EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
    }
    // Note values run at a tempo, and the summary says which.
    EXPECT_NE(Render({Path("in.wav"), "-n"}).out.find("  tempo       120 BPM (default; --tempo to set)\n"),
              std::string::npos);
    EXPECT_NE(Render({Path("in.wav"), "-n", "--tempo", "98"}).out.find("  tempo       98 BPM\n"), std::string::npos);
    // With both times in ms no note value is in play, so the summary must not mention a tempo at
    // all.
    EXPECT_EQ(Render({Path("in.wav"), "-n", "--set", "time mode=ms"}).out.find("tempo"), std::string::npos);
}

}  // namespace
}  // namespace orvel::test
