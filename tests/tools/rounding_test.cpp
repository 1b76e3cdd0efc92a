// PCM outputs against the float render of the same run: rounded to the nearest
// step without dither, TPDF-dithered without DC by default below 24 bits,
// clipped at full scale, and the summary measuring the written file.
#include <cmath>

#include <nlohmann/json.hpp>

#include "tool_fixture.h"

namespace orvel::test {
namespace {

struct ErrorStats {
    double mean = 0, rms = 0, largest = 0;  // in steps of the PCM file
};

ErrorStats Compare(const Sound& exact, const Sound& pcm, int bits) {
    const double steps = std::ldexp(1.0, bits - 1);
    ErrorStats e;
    size_t n = 0;
    for (size_t c = 0; c < exact.channels.size(); ++c)
        for (size_t i = 0; i < exact.frames(); ++i) {
            if (std::fabs(exact.channels[c][i]) * steps >= steps - 1) continue;  // clipped, tested apart
            ++n;
            const double d = (pcm.channels[c][i] - exact.channels[c][i]) * steps;
            e.mean += d;
            e.rms += d * d;
            e.largest = std::max(e.largest, std::fabs(d));
        }
    e.mean /= double(n);
    e.rms = std::sqrt(e.rms / double(n));
    return e;
}

TEST_F(ToolTest, PcmSamplesAreTheFloatRenderRoundedOrDithered) {
    WriteSound(Path("in.wav"), Bursts(4));
    Render({Path("in.wav"), Path("f.wav"), "--format", "float"});
    const Sound exact = ReadSound(Path("f.wav"));
    const struct {
        const char* format;
        int bits;
        const char* dither;  // nullptr: the default
        bool dithered;
    } cases[] = {
        {"pcm16", 16, "none", false}, {"pcm24", 24, "none", false}, {"pcm16", 16, "tpdf", true},
        {"pcm24", 24, "tpdf", true},  {"pcm16", 16, nullptr, true}, {"pcm24", 24, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " dither " + (c.dither ? c.dither : "default"));
        std::vector<std::string> args = {Path("in.wav"), Path("p.wav"), "--format", c.format};
        if (c.dither) args.insert(args.end(), {"--dither", c.dither});
        Render(args);
        const ErrorStats e = Compare(exact, ReadSound(Path("p.wav")), c.bits);
        // Truncation would leave a mean of -0.5 steps; either way there is no DC.
        EXPECT_NEAR(e.mean, 0, 0.01);
        if (c.dithered) {
            // Triangular dither of +-1 step, then rounding: error power 1/12 + 1/6 of a step squared.
            EXPECT_NEAR(e.rms, 0.5, 0.02);
            EXPECT_LT(e.largest, 1.5 + 1e-6);
        } else {
            EXPECT_LE(e.largest, 0.5 + 1e-6);
            EXPECT_NEAR(e.rms, std::sqrt(1.0 / 12), 0.02);
        }
    }
}

// Digital silence in: the plug-in's noise floor lies below a 16-bit step, so the file holds
// zeros without dither and the dither alone with it, symmetric around zero; the summary says so.
TEST_F(ToolTest, SilenceGivesZerosOrDitherAndTheSummaryMeasuresTheFile) {
    Sound silence = Sine(-200, 1000, 3);
    for (auto& c : silence.channels) std::fill(c.begin(), c.end(), 0.0);
    WriteSound(Path("silence.wav"), silence);
    for (const char* dither : {"none", "tpdf"}) {
        SCOPED_TRACE(dither);
        const RunResult r =
            Render({Path("silence.wav"), Path("p.wav"), "--format", "pcm16", "--dither", dither, "--json"});
        const nlohmann::json j = nlohmann::json::parse(r.out);
        const Sound out = ReadSound(Path("p.wav"));
        double sum = 0, squares = 0;
        size_t up = 0, down = 0, n = 0;
        for (const auto& ch : out.channels)
            for (double x : ch) {
                const double steps = x * 32768;
                sum += steps;
                squares += steps * steps;
                up += steps > 0;
                down += steps < 0;
                ++n;
            }
        if (std::string(dither) == "none") {
            EXPECT_EQ(up + down, 0u);
            EXPECT_TRUE(j["rmsDbfs"]["out"].is_null());
        } else {
            EXPECT_NEAR(sum / double(n), 0, 0.01);
            EXPECT_NEAR(double(up) / double(down), 1, 0.05);
            const double rmsDb = 10 * std::log10(squares / double(n) / (32768.0 * 32768.0));
            EXPECT_NEAR(j["rmsDbfs"]["out"].get<double>(), rmsDb, 0.01);
        }
    }
}

// Bypassed, a +3.5 dBFS sine reaches the file as it is: every sample beyond full scale
// is pinned to the largest step (none wraps round) and counted.
TEST_F(ToolTest, PcmOutputClipsAtFullScaleAndCountsWhatItClipped) {
    Sound loud = Sine(3.5, 1000, 1);
    WriteSound(Path("loud.wav"), loud);
    const RunResult r = Render(
        {Path("loud.wav"), Path("p.wav"), "--format", "pcm16", "--dither", "none", "--set", "bypass=on", "--json"});
    const Sound out = ReadSound(Path("p.wav"));
    long beyond = 0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < out.frames(); ++i) {
            const double x = loud.channels[c][i];
            if (x * 32768 > 32767.5 || x * 32768 < -32768.5) {
                ++beyond;
                EXPECT_EQ(out.channels[c][i], x > 0 ? 32767 / 32768.0 : -1.0) << i;
            }
        }
    ASSERT_GT(beyond, 0);
    EXPECT_EQ(nlohmann::json::parse(r.out)["clippedSamples"].get<long>(), beyond);
    EXPECT_NE(r.err.find("clips " + std::to_string(beyond) + " samples"), std::string::npos) << r.err;
}

TEST_F(ToolTest, DitherNeedsAWrittenPcmFileAndAKnownName) {
    WriteSound(Path("in.wav"), Sine(-6, 1000, 0.2));
    EXPECT_EQ(Run({"render", Path("in.wav"), Path("o.wav"), "--dither", "rect"}).code, 2);
    EXPECT_EQ(Run({"render", Path("in.wav"), "-n", "--dither", "tpdf"}).code, 2);
}

}  // namespace
}  // namespace orvel::test
