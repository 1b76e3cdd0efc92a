// Every model, detector law, oversampling factor, analog setting, M/S mode and sample rate
// must turn silence and a +12 dBFS signal into finite output inside full scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace orvel {
namespace {

struct ModelVariant {
    double type;
    double option;  // All-Button (FET), Nuke (Stress)
    const char* name;
};

class Robustness : public testing::TestWithParam<ModelVariant> {};

// 20 ms silence, 60 ms at +12 dBFS (a sine on one side, noise on the other), 40 ms silence.
void Source(long i, double fs, uint32_t& rng, double& L, double& R) {
    const double t = static_cast<double>(i) / fs;
    if (t < 0.02 || t >= 0.08) {
        L = R = 0;
        return;
    }
    rng = rng * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(rng) / 4294967296.0) * 2 - 1;
    L = 4 * std::sin(2 * M_PI * 997 * t);
    R = 4 * noise;
}

bool StateIsFinite(const CompressorEngine& e) {
    bool ok = std::isfinite(e.prePower) && std::isfinite(e.postPower) && std::isfinite(e.autoGainCorrection) &&
              std::isfinite(e.humPhase);
    for (const ChannelState& ch : e.channel) {
        const ColorState& c = ch.colorState;
        for (double v :
             {ch.grEnv,     ch.grEnvSlow,  ch.grActivity, ch.msState,     ch.peakState,      ch.scHpf1.z1,
              ch.scHpf1.z2, ch.scHpf2.z1,  ch.scHpf2.z2,  ch.scOnePoleY1, ch.preEmphasis.z1, ch.deEmphasis.z1,
              c.dcY1,       c.up2[1].y1,   c.up2[3].y1,   c.down2[1].y1,  c.down2[3].y1,     c.up4[0].y1,
              c.up4[1].y1,  c.down4[0].y1, c.down4[1].y1})
            ok = ok && std::isfinite(v);
    }
    return ok;
}

struct RunConfig {
    double fs, softClip, oversampling, analog, msMode;
};

std::vector<RunConfig> AllConfigs() {
    std::vector<RunConfig> out;
    for (double fs : {8000.0, 44100.0, 48000.0, 96000.0, 384000.0}) {
        // The soft clip maps an infinity to full scale and a NaN to 0.4, so some rates also
        // run without it and must stay finite on their own.
        for (double clip : {1.0, 0.0}) {
            if (clip == 0 && (fs == 44100 || fs == 384000)) continue;
            for (double os : {0.0, 1.0})
                for (double analog : {0.0, 100.0})
                    for (double ms : {0.0, 1.0, 2.0, 3.0}) out.push_back({fs, clip, os, analog, ms});
        }
    }
    return out;
}

TEST_P(Robustness, OutputStaysFiniteAndInsideFullScale) {
    const ModelVariant v = GetParam();
    for (const RunConfig& c : AllConfigs()) {
        auto e = std::make_unique<CompressorEngine>();
        e->twoTypeMode = false;
        e->type = v.type;
        e->typeOption = v.option;
        e->sampleRate = c.fs;
        e->softClip = c.softClip;
        e->oversampling = c.oversampling;
        e->analogAmount = c.analog;
        e->msMode = c.msMode;
        // Push every stage: deepest colour with bias, fastest times, highest ratio, lowest
        // threshold, partial link, parallel mix and boosts after it.
        e->color = e->sideColor = 100;
        e->harmonics = 1;
        e->attack = e->sideAttack = 0;
        e->release = e->sideRelease = 0;
        e->ratio = e->sideRatio = 9;
        e->threshold = e->sideThreshold = -60;
        e->mix = e->sideMix = 50;
        e->output = 12;
        e->midGain = 12;
        e->autoRelease = 1;
        e->stereoLink = 50;
        e->Reset();

        const long n = std::lround(0.12 * c.fs);
        const int block = static_cast<int>(std::lround(c.fs / 100));
        uint32_t rng = 12345;
        long bad = 0;
        double firstBad = 0;
        test::Run(
            *e, n, block, [&](long i, double& L, double& R) { Source(i, c.fs, rng, L, R); },
            [&](long, double L, double R) {
                for (double y : {L, R}) {
                    const bool ok = c.softClip != 0 ? std::fabs(y) <= 1.0 : std::isfinite(y);
                    if (!ok && bad++ == 0) firstBad = y;
                }
            });
        const std::string label = std::string(v.name) + " fs " + std::to_string(c.fs) + " clip " +
                                  std::to_string(c.softClip) + " os " + std::to_string(c.oversampling) + " analog " +
                                  std::to_string(c.analog) + " msMode " + std::to_string(c.msMode);
        EXPECT_EQ(bad, 0) << label << ", first bad sample " << firstBad;
        EXPECT_TRUE(StateIsFinite(*e)) << label;
    }
}

// Models 0..5; All-Button and Nuke change knee, ratio, times and drive.
INSTANTIATE_TEST_SUITE_P(EveryModel, Robustness,
                         testing::Values(ModelVariant{0, 0, "Opto"}, ModelVariant{1, 0, "FET"},
                                         ModelVariant{1, 1, "FETAllButton"}, ModelVariant{2, 0, "VariMu"},
                                         ModelVariant{3, 0, "VCA"}, ModelVariant{4, 0, "Diode"},
                                         ModelVariant{5, 0, "Stress"}, ModelVariant{5, 1, "StressNuke"}),
                         [](const testing::TestParamInfo<ModelVariant>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvel
