#include "plugin/parameters.h"

namespace orvel {

using iplug::IParam;

void InitParameter(int index, IParam& p) {
    const auto exponential = IParam::EShape::kExponential;
    const std::vector<std::string> modifiers = {"straight", "dotted", "triplet"};
    switch (index) {
        case kType: p.InitEnum("Type", 0, {"Opto", "VCA"}); break;
        case kThreshold: p.InitDouble("Threshold", -18, -60, 0, 0.1, "dB"); break;
        case kRatio:
            p.InitEnum("Ratio", 4, {"1:1", "1.5:1", "2:1", "3:1", "4:1", "6:1", "8:1", "12:1", "20:1", "inf:1"});
            break;
        case kAttack:
            p.InitEnum("Attack", 5,
                       {"Fast 1 (50us)", "Fast 2 (200us)", "Fast 3 (800us)", "1/1024", "1/512", "1/256", "1/128",
                        "1/64", "1/32", "1/16"});
            break;
        case kAttackModifier: p.InitEnum("Attack Modifier", 0, modifiers); break;
        case kRelease: p.InitEnum("Release", 4, {"1/128", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1"}); break;
        case kReleaseModifier: p.InitEnum("Release Modifier", 0, modifiers); break;
        case kColor: p.InitDouble("Color", 30, 0, 100, 1, "%"); break;
        case kMix: p.InitDouble("Mix", 100, 0, 100, 1, "%"); break;
        case kSidechainHpf: p.InitDouble("Sidechain HPF", 80, 0, 300, 1, "Hz"); break;
        case kSidechainSource: p.InitEnum("Sidechain Source", 0, {"internal", "external (ch 3/4)"}); break;
        case kAutoGain: p.InitEnum("Auto Gain", 1, {"off", "on"}); break;
        case kOutputLevel: p.InitDouble("Output", 0, -12, 12, 0.1, "dB"); break;
        case kStereoLink: p.InitDouble("Stereo Link", 100, 0, 100, 1, "%"); break;
        case kAutoRelease: p.InitEnum("Auto Release (VCA only)", 0, {"off", "on"}); break;
        case kTimeMode: p.InitEnum("Time Mode", 0, {"Sync", "ms"}); break;
        case kAttackMs: p.InitDouble("Attack ms (fallback)", 10, 0.05, 200, 0.01, "ms", exponential); break;
        case kReleaseMs: p.InitDouble("Release ms (fallback)", 200, 20, 2000, 0.01, "ms", exponential); break;
        case kOversampling: p.InitEnum("Oversampling (Color)", 0, {"2x", "4x"}); break;
        case kSidechainHpfSlope:
            p.InitEnum("Sidechain HPF Slope", 1, {"6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct"});
            break;
        case kLearnTargetGr: p.InitDouble("Learn Target GR", 3, 1, 12, 0.5, "dB"); break;
        case kHarmonics: p.InitEnum("Harmonics", 0, {"type", "even (H2)", "odd (H3)"}); break;
        default: break;
    }
}

}  // namespace orvel
