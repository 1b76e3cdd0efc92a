// True peak and loudness range against references known in closed form, and
// against ffmpeg's ebur128 meter where it is installed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>

#include <nlohmann/json.hpp>

#include "tool_fixture.h"

namespace orvel::test {
namespace {

nlohmann::json Loudness(const RunResult& r) { return nlohmann::json::parse(r.out)["loudness"]; }

// `f(t)` for t in seconds, faded in and out over 50 ms so that no edge rings, on `channels`
// channels (the second at half the level).
Sound Signal(const std::function<double(double)>& f, double seconds, int rate, int channels) {
    Sound s;
    s.rate = rate;
    const size_t n = static_cast<size_t>(seconds * rate), fade = static_cast<size_t>(0.05 * rate);
    s.channels.assign(static_cast<size_t>(channels), std::vector<double>(n));
    for (size_t i = 0; i < n; ++i) {
        const size_t edge = std::min(i, n - 1 - i);
        const double w = edge < fade ? 0.5 - 0.5 * std::cos(M_PI * double(edge) / double(fade)) : 1.0;
        for (int c = 0; c < channels; ++c) s.channels[c][i] = w * f(double(i) / rate) * (c == 0 ? 1.0 : 0.5);
    }
    return s;
}

// Peaks between the samples: a sine at a quarter of the rate 45 degrees off (its samples read
// 3 dB low), one near the top of the band, and two tones whose sum peaks where the analytic
// signal says (evaluated densely; the fades only lower the edges). Within 0.05 dB at every rate.
TEST_F(ToolTest, TruePeakMatchesTheAnalyticPeak) {
    for (int rate : {44100, 48000, 96000, 192000}) {
        const double fs = rate;
        const struct {
            const char* name;
            std::function<double(double)> f;
        } signals[] = {
            {"quarter rate", [&](double t) { return 0.9 * std::sin(2 * M_PI * fs / 4 * t + M_PI / 4); }},
            {"0.43 of the rate", [&](double t) { return 0.8 * std::sin(2 * M_PI * 0.43 * fs * t + 0.3); }},
            {"two tones",
             [&](double t) {
                 return 0.5 * std::sin(2 * M_PI * 0.21 * fs * t) + 0.4 * std::sin(2 * M_PI * 0.397 * fs * t + 1);
             }},
        };
        for (const auto& s : signals) {
            for (int channels : {1, 2}) {
                SCOPED_TRACE(std::to_string(rate) + " Hz, " + s.name + ", " + std::to_string(channels) + " channel(s)");
                const double seconds = 0.5;
                double reference = 0;
                for (double t = 0.06; t < seconds - 0.06; t += 1.0 / (64 * fs))
                    reference = std::max(reference, std::fabs(s.f(t)));
                WriteSound(Path("in.wav"), Signal(s.f, seconds, rate, channels));
                const auto j = Loudness(Render({Path("in.wav"), "-n", "--json"}));
                EXPECT_NEAR(j["truePeakDbtp"]["in"].get<double>(), 20 * std::log10(reference), 0.05);
            }
        }
    }
}

// The note follows the true peak, not the samples: samples at -4 dBFS whose peak is -1.0 dBTP + 0.5.
TEST_F(ToolTest, TruePeakNoteComesFromTheTruePeak) {
    for (const double peakDb : {-0.5, -1.5}) {
        SCOPED_TRACE(peakDb);
        const double a = std::pow(10, peakDb / 20);
        WriteSound(Path("in.wav"),
                   Signal([&](double t) { return a * std::sin(2 * M_PI * 12000 * t + M_PI / 4); }, 1, 48000, 1));
        const RunResult r = Render({Path("in.wav"), "-n", "--set", "bypass=on"});
        EXPECT_EQ(r.err.find("above -1 dBTP") != std::string::npos, peakDb > -1) << r.err;
    }
}

// A 1 kHz tone one level for `first` seconds, 10 dB lower after, to `seconds`: the short-term
// loudness every 100 ms from 3 s on mixes the two in proportion, so the range is known exactly.
double StepRange(double first, double seconds) {
    std::vector<double> shortTerm;
    for (int k = 30; k <= static_cast<int>(std::lround(seconds * 10)); ++k) {
        const double end = k / 10.0, loud = std::clamp(first - (end - 3), 0.0, 3.0);
        shortTerm.push_back(10 * std::log10((loud + (3 - loud) * 0.1) / 3));
    }
    std::sort(shortTerm.begin(), shortTerm.end());
    const double n = double(shortTerm.size() - 1);
    return shortTerm[static_cast<size_t>(std::lround(n * 0.95))] - shortTerm[static_cast<size_t>(std::lround(n * 0.1))];
}

TEST_F(ToolTest, LoudnessRangeFollowsTheShortTermGating) {
    const struct {
        double first, seconds;
    } cases[] = {{2.5, 5}, {10, 20}, {5, 5}};  // short (one value a second would see 3), long, constant
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " of " + std::to_string(c.seconds) + " s");
        Sound s = Sine(-20, 1000, c.seconds, 2);
        for (auto& ch : s.channels)
            for (size_t i = static_cast<size_t>(c.first * s.rate); i < ch.size(); ++i) ch[i] *= std::sqrt(0.1);
        WriteSound(Path("in.wav"), s);
        const auto j = Loudness(Render({Path("in.wav"), "-n", "--json"}));
        EXPECT_NEAR(j["rangeLu"]["in"].get<double>(), StepRange(c.first, c.seconds), 0.02);
    }
    // Under 3 s there is no short-term value at all: no range, and the summary says why.
    WriteSound(Path("short.wav"), Sine(-20, 1000, 2.5));
    EXPECT_TRUE(Loudness(Render({Path("short.wav"), "-n", "--json"}))["rangeLu"]["in"].is_null());
    EXPECT_NE(Render({Path("short.wav"), "-n"}).out.find("range       none: the file is shorter than one 3 s"),
              std::string::npos);
}

// ffmpeg's meter prints one decimal: agreement within that, on a short speech-like signal, a
// short and a long music-like one and level steps.
TEST_F(ToolTest, LoudnessAgreesWithFfmpegWhereInstalled) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    unsigned state = 7;
    auto noise = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>(state) / 2147483648.0;
    };
    auto speech = [&](double t) {
        const double syllable = std::fmod(t, 0.37),
                     level = 0.05 + 0.4 * std::fabs(std::sin(7.3 * std::floor(t / 0.37)));
        return syllable < 0.25
                   ? level * std::sin(M_PI * syllable / 0.25) * (0.6 * std::sin(2 * M_PI * 180 * t) + 0.3 * noise())
                   : 0.0;
    };
    auto music = [](double t) {
        const double swell = (0.5 + 0.45 * std::sin(2 * M_PI * t / 7)) * (t > 12 && t < 15 ? 0.05 : 1);
        return swell * 0.3 *
               (std::sin(2 * M_PI * 220 * t) + 0.7 * std::sin(2 * M_PI * 330 * t + 1) +
                0.5 * std::sin(2 * M_PI * 4400 * t));
    };
    auto steps = [&](double t) { return (t < 8 ? 0.3 : t < 16 ? 0.03 : 0.1) * noise() * std::sin(2 * M_PI * 50 * t); };
    const struct {
        const char* name;
        std::function<double(double)> f;
        double seconds;
    } cases[] = {
        {"speech 8 s", speech, 8}, {"music 30 s", music, 30}, {"music 120 s", music, 120}, {"steps 24 s", steps, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSound(Path("in.wav"), Signal(c.f, c.seconds, 48000, 2));
        const auto ours = Loudness(Render({Path("in.wav"), "-n", "--json"}));
        const RunResult theirs = Shell("ffmpeg -nostats -hide_banner -i '" + Path("in.wav").string() +
                                       "' -af ebur128=peak=true -f null - 2>&1");
        const std::string summary = theirs.out.substr(theirs.out.rfind("Summary:"));
        auto figure = [&](const char* label) {
            std::smatch m;
            EXPECT_TRUE(std::regex_search(summary, m, std::regex(std::string(label) + R"(\s+(-?[0-9.]+))"))) << summary;
            return m.empty() ? NAN : std::stod(m[1].str());
        };
        EXPECT_NEAR(ours["integratedLufs"]["in"].get<double>(), figure("I:"), 0.06);
        EXPECT_NEAR(ours["rangeLu"]["in"].get<double>(), figure("LRA:"), 0.11);
        EXPECT_NEAR(ours["truePeakDbtp"]["in"].get<double>(), figure("Peak:"), 0.11);
    }
}

}  // namespace
}  // namespace orvel::test
