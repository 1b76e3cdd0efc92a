// orvel render end to end: levels the static curve predicts, channels, the
// sidechain, formats, determinism and state.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "plugin/parameters.h"
#include "tool_fixture.h"

namespace orvel::test {
namespace {

// VCA, no colour, -18 dB, 4:1, Auto Gain on: above the threshold the hard knee
// takes (level - threshold) * 3/4 away, and the make-up gives back half of what
// a 0 dBFS signal loses, (0 + 18) * 3/4 / 2 = 6.75 dB. A sine's RMS detector
// level is its peak level. At 4 kHz the detector's ripple, which the fast attack
// partly follows, adds under 0.02 dB of reduction (at 1 kHz about 0.09 dB).
TEST_F(ToolTest, SineLevelsFollowTheStaticCurveAndMakeUp) {
    // The net changes come to -9 + 6.75 = -2.25 dB, -4.5 + 6.75 = +2.25 dB and +6.75 dB. The sign
    // flips between the first two cases, so a missing make-up or a wrong slope can't pass for
    // both.
    const struct {
        double inDb, expectedChangeDb;
    } cases[] = {
        {-6, -(12 * 0.75) + 6.75},  // 9 dB of reduction
        {-12, -(6 * 0.75) + 6.75},  // 4.5 dB
        {-30, 6.75},                // below the threshold: make-up only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inDb);
        WriteSound(Path("sine.wav"), Sine(c.inDb, 4000, 2.5));
        Render({Path("sine.wav"), Path("out.wav"), "--set", "type=VCA", "--set", "color=0", "--set", "threshold=-18",
                "--set", "ratio=4:1", "--set", "auto gain=on"});
        // Input and output are measured over the same window, so the 3 dB between a sine's peak
        // and its RMS cancels out and the gain is left.
        const Sound in = ReadSound(Path("sine.wav")), out = ReadSound(Path("out.wav"));
        // Steady state: well after the 1/256 attack and the 1/8 release at 120 BPM.
        EXPECT_NEAR(RmsDb(out, 1.5, 2.5) - RmsDb(in, 1.5, 2.5), c.expectedChangeDb, 0.1);
    }
}

// Block size, sample width and transport may alter how the gain moves at the start, but not where
// it settles. That is why the last second is compared with a tolerance instead of the files byte
// for byte.
TEST_F(ToolTest, OptionsThatChangeOnlyTheHostSideKeepTheSteadyLevel) {
    WriteSound(Path("sine.wav"), Sine(-6, 1000, 2.5));
    const std::vector<std::string> curve = {"--set", "type=VCA", "--set", "color=0"};
    auto level = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {Path("sine.wav"), Path("out.wav")};
        args.insert(args.end(), curve.begin(), curve.end());
        args.insert(args.end(), extra.begin(), extra.end());
        Render(args);
        return RmsDb(ReadSound(Path("out.wav")), 1.5, 2.5);
    };
    const double reference = level({});
    // The 2.5 s input has 120000 frames. Blocks of 333 and of 8192 don't divide that evenly, so
    // they also cover a short last block; a block of 1 covers the smallest call.
    const std::vector<std::vector<std::string>> variants = {
        {"--block", "1"}, {"--block", "8192"}, {"--block", "333"},
        {"--double"},     {"--no-transport"},  {"--tempo", "90", "--time-sig", "7/8"},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v[0]);
        EXPECT_NEAR(level(v), reference, 0.05);
    }
}

TEST_F(ToolTest, TransportTempoSetsTheSyncedRelease) {
    // 9 dB of reduction for a second, then a level below the threshold: how far
    // the gain has come back 100 ms later depends on the release time.
    Sound s = Sine(-6, 4000, 2);
    // The second half is scaled by 10^(-24/20), about 0.063, which takes the sine from -6 to -30
    // dBFS at exactly 1 s.
    for (auto& c : s.channels)
        for (size_t i = c.size() / 2; i < c.size(); ++i) c[i] *= std::pow(10.0, -24 / 20.0);
    WriteSound(Path("drop.wav"), s);
    auto recovery = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {Path("drop.wav"), Path("out.wav"), "--set", "type=VCA",
                                         "--set",          "auto gain=off", "--set", "color=0"};
        args.insert(args.end(), extra.begin(), extra.end());
        Render(args);
        // The window opens 100 ms after the drop. With Auto Gain off, output minus input is the
        // gain itself: negative while reduction is still held, nearing 0 as it is released. At 4
        // kHz the 20 ms hold 80 cycles, enough for a steady RMS.
        return RmsDb(ReadSound(Path("out.wav")), 1.1, 1.12) - RmsDb(s, 1.1, 1.12);
    };
    // Release 1/8: 500 ms at 60 BPM, 250 ms at 120, 125 ms at 240.
    const double slow = recovery({"--tempo", "60"}), mid = recovery({}), fast = recovery({"--tempo", "240"});
    // A slower release leaves more reduction, so its value is the lower one. The 1 dB margins keep
    // small differences from passing as an effect of the tempo.
    EXPECT_LT(slow, mid - 1);
    EXPECT_LT(mid, fast - 1);
    // Without a transport the plug-in has no tempo and takes the millisecond
    // times: a 500 ms release then matches 1/8 at 60 BPM.
    EXPECT_NEAR(recovery({"--no-transport", "--set", "release ms=500"}), slow, 0.05);
    // Both runs use the default millisecond release: one because there is no tempo, the other
    // because the mode asks for it while the transport runs.
    EXPECT_NEAR(recovery({"--no-transport"}), recovery({"--set", "time mode=ms"}), 0.05);
}

TEST_F(ToolTest, MonoInputFeedsBothChannelsAlike) {
    Sound mono = Bursts(1.5);
    // Drops the second channel before the copy is taken, so both channels of the dual file come
    // from the very same samples.
    mono.channels.resize(1);
    Sound dual = mono;
    dual.channels.push_back(mono.channels[0]);
    WriteSound(Path("mono.wav"), mono);
    WriteSound(Path("dual.wav"), dual);
    // Asks for two output channels; without the option a mono input gives a mono file, as checked
    // further down.
    Render({Path("mono.wav"), Path("mono-out.wav"), "--channels", "2"});
    Render({Path("dual.wav"), Path("dual-out.wav")});
    const Sound out = ReadSound(Path("mono-out.wav"));
    ASSERT_EQ(out.channels.size(), 2u);
    ASSERT_EQ(out.frames(), mono.frames());
    EXPECT_EQ(ReadText(Path("mono-out.wav")), ReadText(Path("dual-out.wav"))) << "the same as two equal channels";
    // The channels differ only by the analog model's per-channel tolerances (its
    // 5 % default lives in the editor, not in a parameter): a hundredth of a dB
    // of gain and a noise floor far down.
    double signal = 0, difference = 0;
    // Compares energies: -40 dB means the difference holds less than a ten-thousandth of the left
    // channel's energy. A gain mismatch of 0.01 dB is about 0.12 % of amplitude, or -59 dB, so the
    // tolerances fit well inside the limit while an unprocessed or silent channel would not.
    for (size_t i = 0; i < out.frames(); ++i) {
        signal += out.channels[0][i] * out.channels[0][i];
        difference += std::pow(out.channels[0][i] - out.channels[1][i], 2);
    }
    EXPECT_LT(10 * std::log10(difference / signal), -40);
    // By default mono stays mono: the mid of the two.
    const RunResult r = Render({Path("mono.wav"), Path("mid.wav")});
    EXPECT_NE(r.err.find("the output is too: the mid of the stereo result"), std::string::npos) << r.err;
    const Sound mid = ReadSound(Path("mid.wav"));
    ASSERT_EQ(mid.channels.size(), 1u);
    // Checks one frame in 997 to keep the loop short. The stride is a prime, so it doesn't fall
    // into step with a round period in the signal.
    for (size_t i = 0; i < mid.frames(); i += 997)
        EXPECT_NEAR(mid.channels[0][i], (out.channels[0][i] + out.channels[1][i]) / 2, 1e-6);
    // Each channel is wrapped as a sound of its own so that the two levels can be measured
    // separately.
    EXPECT_NEAR(RmsDb(Sound{48000, 0, {out.channels[0]}}, 0, 1.5), RmsDb(Sound{48000, 0, {out.channels[1]}}, 0, 1.5),
                0.05);
}

TEST_F(ToolTest, SidechainKeyDrivesTheGainReduction) {
    // A quiet programme the detector alone leaves alone; Auto Gain off so that
    // "no reduction" means out = in; VCA releases within the file.
    WriteSound(Path("quiet.wav"), Sine(-30, 1000, 3));
    // At -200 dB the amplitude is 1e-10: a key file of full length that is silent in practice.
    WriteSound(Path("silent-key.wav"), Sine(-200, 1000, 3));
    WriteSound(Path("loud-key.wav"), Sine(-3, 1000, 3));
    WriteSound(Path("short-key.wav"), Sine(-3, 1000, 1, 1));  // mono, first second only
    // Returns the gain over a window as output minus input in dB. The window is a parameter
    // because the short key needs one while it sounds and another after it has ended.
    auto change = [&](std::vector<std::string> extra, double from, double to) {
        std::vector<std::string> args = {Path("quiet.wav"), Path("out.wav"), "--set",
                                         "auto gain=off",   "--set",         "type=VCA"};
        args.insert(args.end(), extra.begin(), extra.end());
        Render(args);
        return RmsDb(ReadSound(Path("out.wav")), from, to) - RmsDb(ReadSound(Path("quiet.wav")), from, to);
    };
    EXPECT_NEAR(change({}, 1, 3), 0, 0.1) << "below the threshold";
    EXPECT_NEAR(change({"--sidechain", Path("silent-key.wav")}, 1, 3), 0, 0.1) << "a silent key";
    EXPECT_LT(change({"--sidechain", Path("loud-key.wav")}, 1, 3), -6) << "a loud key";
    // --sidechain selects the external source and the later --set takes it back. The loud key is
    // then ignored and the quiet programme is its own key again, so the result is that of the
    // first check.
    EXPECT_NEAR(change({"--sidechain", Path("loud-key.wav"), "--set", "sidechain source=internal"}, 1, 3), 0, 0.1)
        << "--set overrides the external source";
    EXPECT_LT(change({"--sidechain", Path("short-key.wav")}, 0.5, 1), -6) << "while the key lasts";
    // The key ends at 1 s and the window opens at 2.5 s, which leaves the release 1.5 s to finish.
    // A key that was looped or held at its last level would still show reduction here.
    EXPECT_NEAR(change({"--sidechain", Path("short-key.wav")}, 2.5, 3), 0, 0.1) << "padded with silence";
}

TEST_F(ToolTest, SameInputAndOptionsGiveTheSameBytes) {
    WriteSound(Path("in.wav"), Bursts(1));
    const std::vector<std::string> options = {"--preset", "Drum Bus Punch", "--set", "color=60", "--block", "100"};
    // Returns the whole file as bytes, so headers count as well as samples. The two runs write to
    // different names, which must not leave a trace in the contents.
    auto render = [&](const std::string& out) {
        std::vector<std::string> args = {Path("in.wav"), Path(out)};
        args.insert(args.end(), options.begin(), options.end());
        Render(args);
        return ReadText(Path(out));
    };
    const std::string first = render("a.wav");
    EXPECT_EQ(first, render("b.wav"));
    EXPECT_NE(first, ReadText(Path("in.wav"))) << "the plug-in did change the audio";
    // Float files carry no PEAK chunk: its time stamp made runs a second apart differ.
    Render({Path("in.wav"), Path("f.wav"), "--format", "float"});
    EXPECT_EQ(ReadText(Path("f.wav")).find("PEAK"), std::string::npos);
}

TEST_F(ToolTest, OutputKeepsTheSampleFormatAndTakesTheOneAsked) {
    // A null format means that no --format is given and the input's sample format is kept. The
    // container follows the output's extension in either case.
    const struct {
        int in;
        const char* format;
        int expected;
    } cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, nullptr, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, nullptr, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {SF_FORMAT_AIFF | SF_FORMAT_FLOAT, nullptr, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "pcm24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "pcm24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Sound s = Sine(-12, 440, 0.3, 1, 44100);
        s.format = c.in;
        // The input has no extension, so its format has to be found from the contents.
        WriteSound(Path("in"), s);
        const int major = c.expected & SF_FORMAT_TYPEMASK;
        const std::string name = Path(major == SF_FORMAT_WAV    ? "out.wav"
                                      : major == SF_FORMAT_FLAC ? "out.flac"
                                                                : "out.aiff");
        std::vector<std::string> args = {Path("in"), name};
        // The check is needed because a std::string can't be built from a null pointer.
        if (c.format) args.insert(args.end(), {"--format", c.format});
        Render(args);
        const Sound out = ReadSound(name);
        // The mask keeps the container and the sample type and drops the byte-order bits, which
        // are not part of what is asked for.
        EXPECT_EQ(out.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.expected);
        EXPECT_EQ(out.rate, 44100);
        EXPECT_EQ(out.channels.size(), 1u);  // as the input
        EXPECT_EQ(out.frames(), s.frames());
    }
}

// ---- Settings, presets and state ----------------------------------------------------------

std::vector<double> StateValues(const std::string& bytes) {
    std::vector<double> values(kNumParams);
    // The state opens with kNumParams doubles holding plain values, indexed like the parameters;
    // what follows them is ignored. Bytes that are too few leave the vector at zeros instead of
    // being read past their end, so callers that expect zeros must check the size themselves.
    if (bytes.size() >= 8 * values.size()) std::memcpy(values.data(), bytes.data(), 8 * values.size());
    return values;
}

TEST_F(ToolTest, PresetsAndValuesLandInTheOrderGiven) {
    WriteSound(Path("in.wav"), Sine(-20, 500, 0.2));
    // Choices are expected as list positions, so "attack=1/128" is 6. A bare number before the
    // equals sign is a parameter id: "16=2.5" sets Attack ms. In the Bass case the earlier mix=10
    // and output=3 end at 100 and 0, since a preset also resets those two, while the later
    // threshold stays.
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::pair<int, double>> expected;  // parameter index, plain value
    } cases[] = {
        {"a preset of the menu",
         {"--preset", "Parallel Drums"},
         {{kType, 1},
          {kThreshold, -30},
          {kRatio, 6},
          {kAttack, 2},
          {kRelease, 3},
          {kColor, 50},
          {kMix, 40},
          {kSidechainHpf, 0},
          {kAutoGain, 1},
          {kStereoLink, 100},
          {kAutoRelease, 0},
          {kTimeMode, 0}}},
        {"Opto row, any case",
         {"--preset", "vocal"},
         {{kType, 0}, {kThreshold, -22}, {kRatio, 3}, {kAttack, 5}, {kColor, 35}, {kSidechainHpf, 100}}},
        {"extended row: its model arrives as VCA, Fast attack kept",
         {"--preset", "Room Mics Nuke (Stress)"},
         {{kType, 1}, {kThreshold, -28}, {kRatio, 9}, {kAttack, 0}, {kRelease, 2}, {kMix, 35}, {kSidechainHpf, 120}}},
        {"--set after --preset wins, before it loses",
         {"--set", "mix=10", "--set", "output=3", "--preset", "Bass", "--set", "threshold=-7.5"},
         {{kMix, 100}, {kOutputLevel, 0}, {kThreshold, -7.5}, {kAutoRelease, 1}}},
        {"preset values and times untouched by presets",
         {"--set", "attack ms=0.5 ms", "--preset", "Vocal"},
         {{kAttackMs, 0.5}, {kReleaseMs, 200}}},
        {"display texts, ids and loose names",
         {"--set", "type=vca", "--set", "attack=1/128", "--set", "Release_Modifier=dotted", "--set",
          "sidechain-hpf-slope=24 dB/oct", "--set", "16=2.5", "--set", "AUTO RELEASE=on", "--set", "oversampling=4x"},
         {{kType, 1},
          {kAttack, 6},
          {kReleaseModifier, 1},
          {kSidechainHpfSlope, 3},
          {kAttackMs, 2.5},
          {kAutoRelease, 1},
          {kOversampling, 1}}},
        {"list positions", {"--set", "ratio=#9", "--set", "harmonics=#2"}, {{kRatio, 9}, {kHarmonics, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // --save-state stands before the settings, yet the saved state must hold them all: its
        // place on the command line doesn't matter.
        std::vector<std::string> args = {Path("in.wav"), Path("out.wav"), "--save-state", Path("state.bin")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Render(args);
        const std::string bytes = ReadText(Path("state.bin"));
        // This has to stop the test on a short file. StateValues would return zeros, and expected
        // zeros such as Time Mode or Auto Release would then match by accident.
        ASSERT_EQ(bytes.size(), 180u);
        const auto values = StateValues(bytes);
        for (const auto& [index, value] : c.expected) EXPECT_NEAR(values[index], value, 1e-9) << "parameter " << index;
    }
}

// A value out of range is no error: the render goes through, the note tells what was used, and the
// saved state must hold the clamped value, not the one typed.
TEST_F(ToolTest, OutOfRangeValuesAreClampedWithANote) {
    WriteSound(Path("in.wav"), Sine(-20, 500, 0.2));
    const struct {
        const char* set;
        int index;
        double clamped;
        const char* note;
    } cases[] = {
        {"threshold=10", kThreshold, 0, "Threshold 10 dB is outside -60 to 0 dB; the plug-in clamps it to 0.0 dB"},
        {"release ms=5000ms", kReleaseMs, 2000, "clamps it to 2000.00 ms"},
        {"color=-5", kColor, 0, "Color -5 % is outside 0 to 100 %; the plug-in clamps it to 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const RunResult r =
            Render({Path("in.wav"), Path("out.wav"), "--set", c.set, "--save-state", Path("state.bin")});
        EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        EXPECT_TRUE(fs::exists(Path("out.wav")));
        EXPECT_NEAR(StateValues(ReadText(Path("state.bin")))[c.index], c.clamped, 1e-9);
    }
    const RunResult quiet = Render({Path("in.wav"), Path("out.wav"), "--set", "threshold=10", "--quiet"});
    // Joining both streams checks in one go that neither the note nor the summary gets through.
    EXPECT_EQ(quiet.out + quiet.err, "");
}

TEST_F(ToolTest, SavedStateReproducesTheRender) {
    WriteSound(Path("in.wav"), Bursts(1));
    Render({Path("in.wav"), Path("first.wav"), "--preset", "Snare / Kick", "--set", "color=80", "--set", "bypass=off",
            "--set", "harmonics=odd (H3)", "--save-state", Path("state.bin")});
    // Only the state is passed here, so the preset and the later changes to it must all come from
    // the file.
    Render({Path("in.wav"), Path("second.wav"), "--load-state", Path("state.bin")});
    // A render with default settings. If the state were ignored and the settings had no effect,
    // the first two files would match as well; this one rules that out.
    Render({Path("in.wav"), Path("plain.wav")});
    EXPECT_EQ(ReadText(Path("first.wav")), ReadText(Path("second.wav")));
    EXPECT_NE(ReadText(Path("first.wav")), ReadText(Path("plain.wav"))) << "the state made a difference";
}

TEST_F(ToolTest, BypassPassesTheInputThrough) {
    WriteSound(Path("in.wav"), Bursts(0.5));
    Render({Path("in.wav"), Path("out.wav"), "--set", "bypass=on"});
    // Compares the samples exactly, with no tolerance, and also the number of channels and frames.
    // A delay of a single sample or a rounding step would fail.
    EXPECT_EQ(ReadSound(Path("out.wav")).channels, ReadSound(Path("in.wav")).channels);
}

TEST_F(ToolTest, SummaryReportsTheLevels) {
    WriteSound(Path("in.wav"), Sine(-6, 1000, 2));
    const RunResult r =
        Render({Path("in.wav"), Path("out.wav"), "--set", "auto gain=off", "--set", "color=0", "--set", "type=vca"});
    // The RMS of a sine lies 3.01 dB below its peak, so -6 dBFS reads as -9.0, and 2 s at 48000 Hz
    // are 96000 frames. The minus after "average" is part of the check: with Auto Gain off the
    // compressor can only lower the level.
    for (const char* expected : {"duration    2.000 s (96000 frames) at 48000 Hz", "peak        in -6.0 dBFS",
                                 "RMS         in -9.0 dBFS", "level change average -", "windows of 50 ms"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << " in\n" << r.out;
}

}  // namespace
}  // namespace orvel::test

namespace orvel::test {
namespace {

// Samples a container should not carry on are mapped and the summary says to what;
// rates a container cannot hold are refused in our words.
TEST_F(ToolTest, InputEncodingsMapToTheContainerAndRatesAreChecked) {
    struct Case {
        int inputFormat;
        std::string output;
        int outputFormat;
        std::string note;
    };
    // A vector, not a fixed array, because the MP3 case is added at run time. An empty note marks
    // an encoding that carries over unchanged and should pass without remark.
    std::vector<Case> cases = {
        {SF_FORMAT_WAV | SF_FORMAT_ULAW, "u.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "the input is WAV, U-Law"},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "gets FLAC, 24-bit PCM"},
        {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "d.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, "gets CAF, 32-bit float"},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "p.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, ""},
    };
    // MP3 where this libsndfile encodes it (1.1 and later, built with LAME).
    SF_INFO mp3{};
    // sf_format_check judges the rate and channels along with the format, so they must be filled
    // in before the call.
    mp3.samplerate = 48000;
    mp3.channels = 2;
    mp3.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    if (sf_format_check(&mp3))
        cases.push_back({mp3.format, "m.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                         "the input is MPEG-1/2 Audio, MPEG Layer III; the output gets WAV, 24-bit PCM"});
    else
        std::fprintf(stderr, "note: this libsndfile writes no MP3; MP3 input goes untested\n");
    for (const auto& c : cases) {
        Sound s = Sine(-6, 440, 0.1);
        s.format = c.inputFormat;
        const std::string in = Path((c.inputFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG ? "in.mp3" : "in.wav");
        WriteSound(in, s);
        const RunResult r = Render({in, Path(c.output)});
        EXPECT_EQ(ReadSound(Path(c.output)).format, c.outputFormat) << c.output;
        EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        // An empty note is found in any text, so the line above can't fail for the 16-bit case.
        // This one demands that the remark is there exactly when a note is expected.
        EXPECT_EQ(c.note.empty(), r.err.find("the input is") == std::string::npos) << r.err;
    }
    WriteSound(Path("44k.wav"), Sine(-6, 440, 0.1, 2, 44100));
    const RunResult opus = Run({"render", Path("44k.wav"), Path("o.opus")});
    EXPECT_EQ(opus.code, 2);
    EXPECT_NE(opus.err.find("an Opus file cannot hold 44100 Hz (the input's rate); accepted: 8000, 12000, 16000, "
                            "24000, 48000 Hz"),
              std::string::npos)
        << opus.err;
    // The rate has to be refused before the output is created, or an empty file would be left
    // behind.
    EXPECT_FALSE(fs::exists(Path("o.opus")));
}

// --rate converts what the plug-in made at the input's rate: the file has the asked rate,
// the same duration and the same level; a rate the container cannot hold points to it.
TEST_F(ToolTest, RateConvertsTheOutput) {
    WriteSound(Path("96k.wav"), Sine(-12, 1000, 1.0, 2, 96000));
    ASSERT_EQ(Render({Path("96k.wav"), Path("same.wav")}).code, 0);
    const RunResult r = Render({Path("96k.wav"), Path("48k.wav"), "--rate", "48000"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("converted to 48000 Hz"), std::string::npos) << r.err;
    const Sound same = ReadSound(Path("same.wav")), converted = ReadSound(Path("48k.wav"));
    EXPECT_EQ(converted.rate, 48000);
    // One second in must be exactly one second out: no frames lost to the converter's delay and no
    // tail added.
    EXPECT_EQ(converted.frames(), 48000u);
    // The first and last tenth of a second are left out, where a resampling filter runs over the
    // edges of the signal.
    EXPECT_NEAR(RmsDb(converted, 0.1, 0.9), RmsDb(same, 0.1, 0.9), 0.1);

    WriteSound(Path("44k.wav"), Sine(-6, 440, 0.1, 2, 44100));
    // The same input and container are refused below when --rate is missing.
    ASSERT_EQ(Render({Path("44k.wav"), Path("o.opus"), "--rate", "48000"}).code, 0);
    EXPECT_EQ(ReadSound(Path("o.opus")).rate, 48000);

    // Three ways to fail: the input's own rate doesn't suit the container, the rate asked for is
    // beyond it, and the rate is not a plain number. The first two messages differ in whether they
    // blame the input or the option.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"render", Path("44k.wav"), Path("a.opus")},
         "an Opus file cannot hold 44100 Hz (the input's rate); accepted: 8000, 12000, 16000, 24000, 48000 Hz. "
         "Convert the output with --rate (e.g. --rate 48000)"},
        {{"render", Path("44k.wav"), Path("a.flac"), "--rate", "768000"},
         "a FLAC file cannot hold 768000 Hz (--rate); accepted: up to 655350 Hz. Convert the output with --rate"},
        {{"render", Path("44k.wav"), Path("a.wav"), "--rate", "44.1k"}, "--rate"},
    };
    for (const auto& c : refused) {
        const RunResult bad = Run(c.args);
        EXPECT_EQ(bad.code, 2);
        EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
    }
    EXPECT_FALSE(fs::exists(Path("a.opus")));
    EXPECT_FALSE(fs::exists(Path("a.flac")));
    EXPECT_FALSE(fs::exists(Path("a.wav")));
}

}  // namespace
}  // namespace orvel::test

namespace orvel::test {
namespace {

// Loudness as EBU R 128 defines it: a stereo 1 kHz sine reads its peak level in
// LUFS and in dBTP; bypassed, the output reads the same; near full scale, a note.
TEST_F(ToolTest, LoudnessAndTruePeakOfInputAndOutput) {
    WriteSound(Path("sine.wav"), Sine(-20, 1000, 1.0));
    const RunResult r = Render({Path("sine.wav"), "-n", "--set", "bypass=on", "--json"});
    const std::string& j = r.out;
    auto value = [&](const std::string& key, const std::string& side) {
        // Finds the key, then the first such side after it, then the number behind the colon. The
        // quotes keep "in" from matching inside "integratedLufs". If a name is missing, npos + 1
        // wraps to 0 and stod throws on the start of the text, so the test fails instead of
        // reading another value.
        const size_t at = j.find("\"" + side + "\"", j.find("\"" + key + "\""));
        return std::stod(j.substr(j.find(':', at) + 1));
    };
    // Each channel's RMS is -23 dB, and the two channels together add 3 dB, which brings the sum
    // back to -20.
    EXPECT_NEAR(value("integratedLufs", "in"), -20, 0.1) << j;
    EXPECT_NEAR(value("integratedLufs", "out"), value("integratedLufs", "in"), 0.05);
    EXPECT_NEAR(value("truePeakDbtp", "in"), -20, 0.1);
    EXPECT_TRUE(nlohmann::json::parse(j)["loudness"]["rangeLu"]["in"].is_null());  // 1 s: no 3 s window
    EXPECT_EQ(r.err.find("true peak"), std::string::npos) << r.err;

    // At -0.5 dBFS the sine lies above the -1 dBTP limit, where the -20 dB one stayed silent.
    // Bypass keeps the output equal to the input, so both columns can be given exactly.
    WriteSound(Path("loud.wav"), Sine(-0.5, 1000, 1.0));
    const RunResult loud = Render({Path("loud.wav"), "-n", "--set", "bypass=on"});
    EXPECT_NE(loud.out.find("  true peak   in -0.5 dBTP    out -0.5 dBTP\n"), std::string::npos) << loud.out;
    EXPECT_NE(loud.err.find("the output's true peak is -0.5 dBTP, above -1 dBTP"), std::string::npos) << loud.err;
}

}  // namespace
}  // namespace orvel::test
