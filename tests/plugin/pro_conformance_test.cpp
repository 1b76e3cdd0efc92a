// The Pro class through the built module equals the engine driven directly with the same
// settings: each of the six models, the M/S modes, the analog model, groove and accent, soft
// clip, the type options and the listen modes, on the block path and on the per-sample path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dsp/compressor_engine.h"
#include "params/engine_fields.h"
#include "tests/plugin/bundle_fixture.h"

namespace orvel {
namespace {

// Sends one synthetic stereo signal down two routes and compares the results frame by frame.
// Material builds the same input on every call; ThroughTheClass plays it to a Pro instance as a
// host would, and Directly writes the settings into a bare engine's fields. Both cut the signal
// into the same blocks and derive the musical position by the same expression, so tempo-bound
// settings fall on the same frames. Each run starts from a new instance, and no state passes from
// one case to the next.
constexpr double kRate = 48000;
constexpr int kFrames = 24000;
// Does not divide kFrames: 46 full blocks leave a last one of 448 frames, so both routes also meet
// a short block.
constexpr int kBlock = 512;
constexpr double kTempo = 120;

// Kicks over a bass line, the sides apart, with a level step: something to compress.
std::vector<std::vector<double>> Material() {
    std::vector<std::vector<double>> x(2, std::vector<double>(kFrames));
    // A fixed seed, since every run calls Material again and the comparison needs identical input.
    uint32_t rng = 99;
    for (int i = 0; i < kFrames; ++i) {
        rng = rng * 1664525u + 1013904223u;
        // Maps the 32-bit state to [-1, 1): 0 gives -1 and 2147483648 gives 0. The unsigned
        // multiplication above wraps by definition.
        const double noise = static_cast<double>(rng) / 2147483648.0 - 1.0;
        // beat restarts every 0.25 s, which makes two kicks; the level steps from 0.5 to 1.2 at
        // frame 12000, exactly where the second one starts.
        const double t = i / kRate, beat = std::fmod(t, 0.25), level = i < kFrames / 2 ? 0.5 : 1.2;
        // The pitch starts at 60 * (1 + 3) = 240 Hz and falls towards 60 Hz as the inner
        // exponential dies away.
        const double kick = std::exp(-beat * 20) * std::sin(2 * M_PI * 60 * beat * (1 + 3 * std::exp(-beat * 40)));
        const double bass = 0.3 * std::sin(2 * M_PI * 55 * t);
        // The noise has opposite signs and different decays in the two channels, so their
        // difference is not silent and the M/S cases have a Side to work on.
        x[0][i] = level * (kick + bass + 0.2 * std::exp(-beat * 30) * noise);
        x[1][i] = level * (0.7 * kick + bass - 0.3 * std::exp(-beat * 10) * noise);
    }
    return x;
}

using Settings = std::vector<std::pair<EParam, double>>;

// Through the VST 3 module, 64-bit samples, the transport playing.
std::vector<std::vector<double>> ThroughTheClass(const Settings& settings) {
    auto p = test::MakeProInstance();
    // Settings are plain values, while a host sends normalized ones; the plug-in's own conversion
    // is therefore part of what is compared.
    for (const auto& [id, plain] : settings) p->setParamNormalized(id, p->plainToNormalized(id, plain));
    // gtest's ASSERT macros work only in functions returning void, so a refused start is thrown
    // and fails the test that way.
    if (p->start(kRate, kBlock, vst3::kSample64) != vst3::kResultOk) throw std::runtime_error("start refused");
    std::vector<std::vector<double>> work = Material(), out(2, std::vector<double>(kFrames));
    for (int start = 0; start < kFrames; start += kBlock) {
        host::AudioBlock<double> b;
        b.numSamples = std::min(kBlock, kFrames - start);
        // The second input bus has no channels, the counterpart of the null pointers and zeros
        // that Directly passes.
        b.inputs = {{work[0].data() + start, work[1].data() + start}, {}};
        b.outputs = {{out[0].data() + start, out[1].data() + start}};
        host::Transport t;
        t.playing = true;
        t.projectTimeSamples = start;
        t.tempo = kTempo;
        t.timeSignature = host::Transport::TimeSignature{4, 4};
        // Position of the block's first frame in quarter notes: frame 12288 gives 12288 * 120 / 60
        // / 48000 = 0.512. Keep the expression the same as in Directly, down to the order of
        // operations, or rounding may differ.
        t.projectTimeMusic = start * kTempo / 60 / kRate;
        b.transport = t;
        p->process(b);
    }
    return out;
}

// The engine alone, on its control grid as the plug-in runs it.
std::vector<std::vector<double>> Directly(const Settings& settings, bool perSample) {
    auto e = std::make_unique<CompressorEngine>();
    // Type has to range over all six models, as in the Pro class.
    e->twoTypeMode = false;
    e->sampleRate = kRate;
    for (const auto& [id, plain] : settings) e.get()->*kEngineFields[id] = plain;
    // Comes after the rate and the settings, so that anything Reset derives from them is right
    // from the first frame.
    e->Reset();
    std::vector<std::vector<double>> x = Material();
    for (int start = 0; start < kFrames; start += kBlock) {
        const int n = std::min(kBlock, kFrames - start);
        e->hostTempo = kTempo;
        e->timeSigNumerator = e->timeSigDenominator = 4;
        e->transportRunning = 1;
        e->ppqPosition = start * kTempo / 60 / kRate;
        // The transport fields are filled first, so the engine begins the block with this block's
        // position and not the previous one's.
        e->BeginHostBlock(n);
        double* l = x[0].data() + start;
        double* r = x[1].data() + start;
        // The callback gets pieces of the block; from counts from the block's start, not the
        // signal's, hence l + from.
        RunOnGrid(
            *e, n, [](int) { return 0; },
            [&](int from, int count) {
                // The return also skips the loop below, which would otherwise process the same
                // piece a second time.
                if (!perSample) return ProcessBlock(*e, l + from, r + from, nullptr, nullptr, count);
                for (int i = from; i < from + count; ++i) ProcessSample(*e, l[i], r[i], 0, 0);
            });
    }
    return x;
}

double WorstDifference(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
    // Keeps the largest gap rather than a mean, so a short mismatch is not averaged away.
    double worst = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kFrames; ++i) worst = std::max(worst, std::fabs(a[c][i] - b[c][i]));
    return worst;
}

TEST(ProConformance, TheClassSoundsAsTheEngineWithTheSameSettings) {
    // The shared base of the six model cases. Ratio is a list, so 6 picks its seventh entry.
    const Settings hard = {{kThreshold, -30}, {kRatio, 6}, {kColor, 60}};
    struct Case {
        const char* name;
        Settings settings;
    };
    std::vector<Case> cases;
    const char* const models[] = {"Opto", "FET", "Vari-Mu", "VCA", "Diode", "Stress"};
    // m is the Type index itself, so the order of the names above has to follow the table's.
    for (int m = 0; m < 6; ++m) {
        Settings s = hard;
        s.push_back({kType, double(m)});
        cases.push_back({models[m], s});
    }
    // From here on the cases do not build on hard: a setting that is not listed stays at its
    // default.
    cases.push_back({"FET All-Button", {{kType, 1}, {kTypeOption, 1}, {kThreshold, -24}}});
    cases.push_back({"Stress Nuke", {{kType, 5}, {kTypeOption, 1}, {kThreshold, -24}, {kAttack, 0}}});
    cases.push_back({"M + S, the Side its own",
                     {{kMsMode, 1},
                      {kSideThreshold, -36},
                      {kSideRatio, 8},
                      {kSideAttack, 7},
                      {kSideRelease, 2},
                      {kSideColor, 70},
                      {kSideMix, 60},
                      {kMidGain, 2},
                      {kSideGain, -3}}});
    cases.push_back({"Mid only, Side solo", {{kMsMode, 2}, {kMsListen, 2}, {kThreshold, -30}}});
    // With the Side alone compressed it is the Side's own threshold that counts, so this case
    // lowers kSideThreshold where the one above lowers kThreshold.
    cases.push_back({"Side only, Mid solo", {{kMsMode, 3}, {kMsListen, 1}, {kSideThreshold, -30}}});
    cases.push_back({"Analog 100 %, unit 9, 60 Hz", {{kAnalogAmount, 100}, {kAnalogUnit, 9}, {kMains60Hz, 1}}});
    cases.push_back({"Groove with swing, accent on bar 1",
                     {{kGroove, 1}, {kSwing, 66}, {kAccent, 4}, {kAccentTarget, 1}, {kThreshold, -30}}});
    cases.push_back({"Accent on 2 + 4", {{kAccent, -3}, {kAccentTarget, 2}, {kThreshold, -30}}});
    // This case and the next differ only in kSoftClip, which holds both positions of the switch to
    // the engine at the same level.
    cases.push_back({"Soft clip off, hot output", {{kSoftClip, 0}, {kOutputLevel, 12}, {kAutoGain, 0}}});
    cases.push_back({"Soft clip on, hot output", {{kSoftClip, 1}, {kOutputLevel, 12}, {kAutoGain, 0}}});
    cases.push_back(
        {"Key listen, HPF 150 Hz 24 dB/oct", {{kKeyListen, 1}, {kSidechainHpf, 150}, {kSidechainHpfSlope, 3}}});
    cases.push_back({"Delta listen, M + S", {{kDeltaListen, 1}, {kThreshold, -30}, {kMsMode, 1}, {kMix, 40}}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plugin = ThroughTheClass(c.settings);
        const auto block = Directly(c.settings, false);
        const auto sample = Directly(c.settings, true);
        // The module runs the block path: the same frames in the same order.
        EXPECT_LE(WorstDifference(plugin, block), 1e-12);
        // The per-sample statement agrees up to rounding (-180 dBFS).
        EXPECT_LE(WorstDifference(plugin, sample), 1e-9);
        // And the settings did something: the output is not the defaults'.
        EXPECT_GT(WorstDifference(plugin, Directly({}, false)), 1e-4);
    }
}

}  // namespace
}  // namespace orvel
