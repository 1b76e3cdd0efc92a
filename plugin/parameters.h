// The 22 host parameters: their indices and how each is created.
#pragma once

#include "framework/iparam.h"

namespace orvel {

enum EParam {
    kType = 0,
    kThreshold,
    kRatio,
    kAttack,
    kAttackModifier,
    kRelease,
    kReleaseModifier,
    kColor,
    kMix,
    kSidechainHpf,
    kSidechainSource,
    kAutoGain,
    kOutputLevel,  // "Output"; named apart from the interface's kOutput bus direction
    kStereoLink,
    kAutoRelease,
    kTimeMode,
    kAttackMs,
    kReleaseMs,
    kOversampling,
    kSidechainHpfSlope,
    kLearnTargetGr,
    kHarmonics,
    kNumParams
};

// Creates parameter `index` on `param` with its name, default, range, step, label, shape
// and display texts.
void InitParameter(int index, iplug::IParam& param);

}  // namespace orvel
