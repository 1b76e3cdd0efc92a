// Runs the built orvel binary in a scratch folder and reads and writes the
// audio files it works on.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; Spawn passes it on so that the child sees the
// test's own environment.
extern char** environ;

namespace orvel::test {

namespace fs = std::filesystem;

struct RunResult {
    // Stays -1 when the program could not be started; a program that ran gives its exit status, or
    // 128 plus the signal number.
    int code = -1;
    std::string out, err;
};

struct Sound {
    int rate = 48000;
    int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<std::vector<double>> channels;

    // Read from the first channel alone, so the channels must be equally long: WriteSound indexes
    // each of them up to this count.
    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

inline std::string ReadText(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, without a test failure.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteSound(const fs::path& path, const Sound& s) {
    SF_INFO info{};
    info.samplerate = s.rate;
    info.channels = static_cast<int>(s.channels.size());
    info.format = s.format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal failure returns from this helper only; the calling test goes on.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<double> interleaved(s.frames() * s.channels.size());
    // Interleaves frame by frame: with two channels, channel 1 of frame 2 lands at 2 * 2 + 1 = 5.
    for (size_t i = 0; i < s.frames(); ++i)
        for (size_t c = 0; c < s.channels.size(); ++c) interleaved[i * s.channels.size() + c] = s.channels[c][i];
    sf_writef_double(f, interleaved.data(), static_cast<sf_count_t>(s.frames()));
    sf_close(f);
}

inline Sound ReadSound(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    Sound s;
    // ASSERT needs a function returning void, so the failure is recorded here and an empty Sound
    // returned below.
    EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!f) return s;
    s.rate = info.samplerate;
    s.format = info.format;
    std::vector<double> interleaved(static_cast<size_t>(info.frames * info.channels));
    sf_readf_double(f, interleaved.data(), info.frames);
    sf_close(f);
    s.channels.assign(info.channels, std::vector<double>(static_cast<size_t>(info.frames)));
    for (size_t i = 0; i < static_cast<size_t>(info.frames); ++i)
        for (int c = 0; c < info.channels; ++c) s.channels[c][i] = interleaved[i * info.channels + c];
    return s;
}

// `channels` copies of a sine whose peak is `peakDb` dBFS.
inline Sound Sine(double peakDb, double hz, double seconds, int channels = 2, int rate = 48000) {
    Sound s;
    s.rate = rate;
    const double a = std::pow(10.0, peakDb / 20);
    const size_t n = static_cast<size_t>(seconds * rate);
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = a * std::sin(2 * M_PI * hz * double(i) / rate);
    s.channels.assign(channels, x);
    return s;
}

// Bursts of noise with different levels per channel: a signal that makes every
// stage work and shows any channel mix-up.
inline Sound Bursts(double seconds, int rate = 48000) {
    Sound s;
    s.rate = rate;
    const size_t n = static_cast<size_t>(seconds * rate);
    s.channels.assign(2, std::vector<double>(n));
    unsigned state = 12345;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i % (rate / 4)) / rate;  // a burst every 250 ms
        // Falls from 0.8 with a 50 ms time constant, to about 0.005 when the next burst begins.
        const double envelope = 0.8 * std::exp(-t / 0.05);
        for (int c = 0; c < 2; ++c) {
            // Unsigned wrap-around is part of the generator. The fixed seed repeats the same noise
            // on each call, and the single state makes the channels draw alternate values.
            state = state * 1664525u + 1013904223u;
            const double noise = static_cast<int>(state) / 2147483648.0;
            // The second channel reaches at most 0.5 + 0.3 = 0.8 before the envelope, so neither
            // channel can clip.
            s.channels[c][i] = envelope * (c == 0 ? noise : 0.5 * noise + 0.3 * std::sin(0.05 * double(i)));
        }
    }
    return s;
}

// RMS in dBFS of both channels from `from` to `to` seconds.
inline double RmsDb(const Sound& s, double from, double to) {
    const size_t a = static_cast<size_t>(from * s.rate), b = std::min(s.frames(), static_cast<size_t>(to * s.rate));
    double sum = 0;
    size_t n = 0;
    for (const auto& c : s.channels)
        for (size_t i = a; i < b; ++i, ++n) sum += c[i] * c[i];
    // The small term keeps silence or an empty range finite, at -300 dB. A full-scale sine reads
    // about -3 dB.
    return 10 * std::log10(sum / double(std::max<size_t>(n, 1)) + 1e-30);
}

// A scratch folder per test, removed afterwards.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orvel-tools-test-XXXXXX").string();
        // mkdtemp fills in the X's in place, so the path is copied only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directory(dir_ / "logs");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Path(const std::string& name) const { return dir_ / name; }

    // Runs orvel with `args` (no shell); stdout and stderr are kept.
    RunResult Run(const std::vector<std::string>& args) const {
        std::vector<std::string> all = {ORVEL_TOOL};
        all.insert(all.end(), args.begin(), args.end());
        return Spawn(ORVEL_TOOL, all);
    }

    // A shell command line, for pipes between commands; $ORVEL is the tool.
    RunResult Shell(const std::string& script) const {
        // Single quotes let the tool's path contain spaces. For a pipeline, the shell's exit
        // status is that of the last command.
        return Spawn("/bin/sh", {"sh", "-c", "ORVEL='" ORVEL_TOOL "'; " + script});
    }

    RunResult Spawn(const char* program, std::vector<std::string> all) const {
        // These pointers lead into the strings of `all`, which must stay unchanged until the child
        // has started.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const fs::path out = dir_ / "logs" / "stdout", err = dir_ / "logs" / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input is at its end from the start, unless a shell script redirects it.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Files rather than pipes: the child never blocks waiting for a reader. Each run truncates
        // them, so the results are copied into RunResult.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        RunResult r;
        const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number itself instead of setting errno.
        EXPECT_EQ(spawned, 0) << std::strerror(spawned);
        if (spawned != 0) return r;
        int status = 0;
        waitpid(pid, &status, 0);
        // Death by signal 11, for example, gives 139, as in a shell.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadText(out);
        r.err = ReadText(err);
        return r;
    }

    // Runs a render that must succeed; outputs of an earlier render in the test may be replaced.
    RunResult Render(const std::vector<std::string>& args) const {
        std::vector<std::string> all = {"render", "--overwrite"};
        all.insert(all.end(), args.begin(), args.end());
        RunResult r = Run(all);
        EXPECT_EQ(r.code, 0) << r.err;
        return r;
    }

    fs::path dir_;
};

}  // namespace orvel::test
