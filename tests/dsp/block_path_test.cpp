// The block path must compute what ProcessSample computes, frame by frame: every output sample
// within 1e-9, and the same meters, history, Learn result and running state, whatever the
// model, law, oversampling, analog model, M/S mode, link, key, listen mode and block size, across
// a parameter change and a transport jump. The reference engine runs the per-sample path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace orvel {
namespace {

constexpr double kRate = 16000;  // low, so that a whole Learn pass (2 s) fits every run
constexpr long kFrames = 40000;

struct Case {
    double model, oversampling, analog, msMode, link, external;
    int block;
    Listen listen = Listen::kOff;

    std::string Label() const {
        static const char* const kListen[] = {"", " key listen", " delta listen"};
        char buf[160];
        std::snprintf(buf, sizeof buf, "model %g os %g analog %g msMode %g link %g key %s block %d%s", model,
                      oversampling, analog, msMode, link, external != 0 ? "ext" : "int", block,
                      kListen[static_cast<int>(listen)]);
        return buf;
    }
};

// Every model (and so every detector law) x 2x/4x x analog x msMode x link x key x block size,
// and the listen modes at one block size. Link only acts without M/S, so the M/S modes run with
// one link setting.
std::vector<Case> AllCases() {
    std::vector<Case> out;
    for (double model = 0; model <= 5; ++model)
        for (double os : {0.0, 1.0})
            for (double analog : {0.0, 100.0})
                for (double ms : {0.0, 1.0, 2.0, 3.0})
                    for (double link : {0.0, 50.0, 100.0}) {
                        if (ms != 0 && link != 100) continue;
                        for (double ext : {0.0, 1.0})
                            for (int block : {1, 7, 64, 512, 8192}) {
                                out.push_back({model, os, analog, ms, link, ext, block});
                                if (block == 64)
                                    for (Listen listen : {Listen::kKey, Listen::kDelta})
                                        out.push_back({model, os, analog, ms, link, ext, block, listen});
                            }
                    }
    return out;
}

// Bursts of a tone and noise at changing levels, the two sides different; the key is another
// mixture. Peaks reach +6 dBFS so the soft clip works too.
struct Signal {
    std::vector<double> left, right, keyL, keyR;
};

const Signal& TestSignal() {
    static const Signal s = [] {
        Signal s;
        uint32_t rng = 2024;
        auto noise = [&rng] {
            rng = rng * 1664525u + 1013904223u;
            return static_cast<double>(rng) / 2147483648.0 - 1.0;
        };
        for (long i = 0; i < kFrames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double burst = std::fmod(t, 0.5) < 0.3 ? 1.0 : 0.02;
            const double level = 0.1 + 1.9 * std::fabs(std::sin(2 * M_PI * 0.37 * t));
            const double tone = std::sin(2 * M_PI * 220 * t);
            s.left.push_back(burst * level * (0.8 * tone + 0.2 * noise()));
            s.right.push_back(burst * level * (0.5 * tone + 0.5 * noise()));
            s.keyL.push_back(0.7 * std::sin(2 * M_PI * 90 * t) * (std::fmod(t, 0.25) < 0.1));
            s.keyR.push_back(0.3 * noise());
        }
        return s;
    }();
    return s;
}

std::unique_ptr<CompressorEngine> MakeEngine(const Case& c) {
    auto e = std::make_unique<CompressorEngine>();
    e->twoTypeMode = false;
    e->sampleRate = kRate;
    e->type = c.model;
    e->oversampling = c.oversampling;
    e->analogAmount = c.analog;
    e->msMode = c.msMode;
    e->stereoLink = c.link;
    e->sidechainSource = c.external;
    e->threshold = -24;
    e->sideThreshold = -30;
    e->sideColor = 60;
    e->autoRelease = 1;
    // Every high-pass slope, the high-pass off, and every harmonics setting somewhere in the table.
    e->sidechainHpfSlope = static_cast<int>(c.model + c.msMode) % 4;
    e->sidechainHpf = static_cast<int>(c.model + c.msMode + c.external) % 5 == 4 ? 0 : 80;
    e->harmonics = static_cast<int>(c.model + c.oversampling + c.analog / 100) % 3;
    e->transportRunning = 1;
    e->hostTempo = 240;  // two bars in 2 s: the Learn pass ends inside the run
    // Groove and accent on in half the cases, so both release paths run.
    const bool groove = static_cast<int>(c.model + c.msMode + c.oversampling) % 2 == 1;
    e->groove = groove ? 1 : 0;
    e->accent = groove ? 4 : 0;
    e->keyListen = c.listen == Listen::kKey ? 1 : 0;
    e->deltaListen = c.listen == Listen::kDelta ? 1 : 0;
    e->Reset();
    e->learnRequest = 1;
    return e;
}

enum class Path { PerSample, Block, BlockAvx2, BlockBaseline };

// Runs the case through the frame's steps, with the per-sample or a block path.
// A third of the way in, parameters change; at two thirds, the host position jumps back.
std::vector<double> Render(CompressorEngine& e, const Case& c, Path path) {
    const Signal& s = TestSignal();
    std::vector<double> out;
    out.reserve(2 * kFrames);
    std::vector<double> L(c.block), R(c.block);
    const double beatsPerFrame = e.hostTempo / 60 / kRate;
    bool changed = false;
    for (long start = 0; start < kFrames; start += c.block) {
        const int n = static_cast<int>(std::min<long>(c.block, kFrames - start));
        if (!changed && start >= kFrames / 3) {
            e.threshold = -12;
            e.ratio = 6;
            e.color = 80;
            e.mix = 70;
            e.attack = 6;
            e.output = 3;
            e.midGain = 2;
            e.Setup();
            changed = true;
        }
        e.ppqPosition = (start >= 2 * kFrames / 3 ? start - 5000 : start) * beatsPerFrame;
        e.BeginBlock(n);
        std::copy_n(s.left.begin() + start, n, L.begin());
        std::copy_n(s.right.begin() + start, n, R.begin());
        const double* kl = s.keyL.data() + start;
        const double* kr = s.keyR.data() + start;
        if (path == Path::Block) {
            ProcessBlock(e, L.data(), R.data(), kl, kr, n);
        } else if (path == Path::BlockAvx2) {
            ProcessBlockAvx2(e, L.data(), R.data(), kl, kr, n);
        } else if (path == Path::BlockBaseline) {
            ProcessBlockBaseline(e, L.data(), R.data(), kl, kr, n);
        } else {
            for (int i = 0; i < n; ++i) ProcessSample(e, L[i], R[i], kl[i], kr[i]);
        }
        for (int i = 0; i < n; ++i) {
            out.push_back(L[i]);
            out.push_back(R[i]);
        }
    }
    return out;
}

// What the editor and the host read, and the running state the next block starts from.
std::vector<double> Observable(const CompressorEngine& e) {
    std::vector<double> v = {
        e.grPeakMeter,   e.grPeakMeterMid, e.grPeakMeterSide, e.grPeakAccum,   e.grPeakAccumMid, e.grPeakAccumSide,
        e.clipIndicator, e.learnState,     e.threshold,       e.sideThreshold, e.learnCount,     e.learnElapsed,
        e.ppq,           e.historySlot,    e.historyIndex,    e.humPhase,      e.noiseRng0,      e.noiseRng1,
        e.prePower,      e.postPower,      e.levelOffset};
    v.insert(v.end(), std::begin(e.grHistory), std::end(e.grHistory));
    v.insert(v.end(), std::begin(e.grHistoryCh1), std::end(e.grHistoryCh1));
    v.insert(v.end(), std::begin(e.grHistorySlot), std::end(e.grHistorySlot));
    v.insert(v.end(), std::begin(e.learnHistogram), std::end(e.learnHistogram));
    for (const ChannelState& ch : e.channel)
        v.insert(v.end(), {ch.grEnv, ch.grEnvSlow, ch.grActivity, ch.msState, ch.peakState, ch.colorState.dcY1,
                           ch.deEmphasis.z1});
    return v;
}

class BlockPath : public testing::TestWithParam<double> {};

TEST_P(BlockPath, EqualsPerSamplePath) {
    double worst = 0;
    std::string worstCase;
    for (const Case& c : AllCases()) {
        if (c.model != GetParam()) continue;
        auto reference = MakeEngine(c);
        const std::vector<double> want = Render(*reference, c, Path::PerSample);
        const std::vector<double> a = Observable(*reference);
        ASSERT_EQ(reference->learnState, 2) << c.Label() << ": the Learn pass did not finish";

        // ProcessBlock takes the AVX2 encodings, and AVX-512's for part of the colour, where the
        // processor has them; AVX2 alone and the baseline instructions must give the same,
        // checked on two block sizes.
        std::vector<Path> paths = {Path::Block};
        if (c.block == 7 || c.block == 512) paths.insert(paths.end(), {Path::BlockAvx2, Path::BlockBaseline});
        for (Path path : paths) {
            const std::string label = c.Label() + (path == Path::BlockBaseline ? " baseline"
                                                   : path == Path::BlockAvx2   ? " AVX2"
                                                                               : "");
            auto blocked = MakeEngine(c);
            const std::vector<double> got = Render(*blocked, c, path);
            double diff = 0;
            size_t at = 0;
            for (size_t i = 0; i < want.size(); ++i) {
                const double d = std::fabs(got[i] - want[i]);
                if (!(d <= diff)) diff = d, at = i;  // a NaN counts as the worst
            }
            EXPECT_LE(diff, 1e-9) << label << ": frame " << at / 2 << " channel " << at % 2;
            if (diff > worst) worst = diff, worstCase = label;

            const std::vector<double> b = Observable(*blocked);
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_NEAR(b[i], a[i], 1e-9 * std::max(1.0, std::fabs(a[i]))) << label << ": observable " << i;
        }
    }
    std::printf("worst output difference %.3g (%s)\n", worst, worstCase.c_str());
}

std::string ModelName(const testing::TestParamInfo<double>& info) {
    static const char* const kNames[] = {"Opto", "FET", "VariMu", "VCA", "Diode", "Stress"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryModel, BlockPath, testing::Values(0.0, 1.0, 2.0, 3.0, 4.0, 5.0), ModelName);

}  // namespace
}  // namespace orvel
