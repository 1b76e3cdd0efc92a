#include "editor/control_table.h"

#include <algorithm>
#include <cmath>

#include "dsp/models.h"

namespace orvel {

namespace {

using E = CompressorEngine;
using K = ControlKind;
constexpr auto kToggle = K::kToggle, kContinuous = K::kContinuous, kTime = K::kTime, kStepper = K::kStepper;

// min, max, default, step, drag rate, wheel step, kind, host parameter, engine field, Side copy.
// Time controls drag on a logarithmic scale and turn by a factor: their rates here are unused.
constexpr ControlSpec kControls[kNumControls] = {
    {0, 0, 0, 0, 0, 0},
    {0, 1, 0, 1, 0.08, 1, kToggle, 0, &E::type},  // max 5 in the extended form
    {-60, 0, -18, 0.1, 0.25, 1, kContinuous, 1, &E::threshold, kCtlSideThreshold},
    {0, 9, 4, 1, 0.08, 1, kContinuous, 2, &E::ratio, kCtlSideRatio},
    {0, 9, 5, 1, 0.08, 1, kContinuous, 3, &E::attack, kCtlSideAttack},
    {0, 2, 0, 1, 0, 1, kToggle, 4, &E::attackModifier, kCtlSideAttackModifier},
    {0, 7, 4, 1, 0.08, 1, kContinuous, 5, &E::release, kCtlSideRelease},
    {0, 2, 0, 1, 0, 1, kToggle, 6, &E::releaseModifier, kCtlSideReleaseModifier},
    {0, 100, 30, 1, 0.5, 1, kContinuous, 7, &E::color, kCtlSideColor},
    {0, 100, 100, 1, 0.5, 1, kContinuous, 8, &E::mix, kCtlSideMix},
    {0, 300, 80, 1, 1.5, 5, kContinuous, 9, &E::sidechainHpf},
    {0, 1, 0, 1, 0, 1, kToggle, 10, &E::sidechainSource},
    {0, 1, 1, 1, 0, 1, kToggle, 11, &E::autoGain},
    {-12, 12, 0, 0.1, 0.1, 0.5, kContinuous, 12, &E::output},
    {0, 100, 100, 1, 0.5, 5, kContinuous, 13, &E::stereoLink},
    {0, 1, 0, 1, 0, 1, kToggle, -1, &E::typeOption},
    {0, 1, 0, 1, 0, 1, kToggle, 14, &E::autoRelease},
    {0, 1, 0, 1, 0, 1, kToggle, 15, &E::timeMode},
    {0.05, 200, 10, 0.01, 0, 0, kTime, 16, &E::attackMs},
    {20, 2000, 200, 0.01, 0, 0, kTime, 17, &E::releaseMs},
    {0, 1, 0, 1, 0, 1, kToggle, 18, &E::oversampling},
    {0, 3, 1, 1, 0, 1, kStepper, 19, &E::sidechainHpfSlope},
    {0, 100, 5, 1, 0.5, 5, kContinuous, -1, &E::analogAmount},
    {1, 16, 1, 1, 0.08, 1, kContinuous, -1, &E::analogUnit},
    {0, 1, 0, 1, 0, 1, kToggle, -1, &E::mains60Hz},
    {0, 1, 0, 1, 0, 1, kToggle, -1, &E::groove},
    {50, 75, 50, 1, 0.15, 1, kContinuous, -1, &E::swing},
    {-6, 6, 0, 0.1, 0.05, 0.5, kContinuous, -1, &E::accent},
    {0, 2, 0, 1, 0, 1, kToggle, -1, &E::accentTarget},
    {1, 12, 3, 0.5, 0.05, 0.5, kContinuous, 20, &E::learnTargetGr},
    {0, 1, 1, 1, 0, 1, kToggle, -1, &E::softClip},
    {0, 2, 0, 1, 0, 1, kToggle, 21, &E::harmonics},
    {0, 3, 0, 1, 0, 1, kToggle, -1, &E::msMode},
    {0, 2, 0, 1, 0, 1, kToggle, -1, &E::msListen},
    {-12, 12, 0, 0.1, 0.1, 0.5, kContinuous, -1, &E::midGain},
    {-12, 12, 0, 0.1, 0.1, 0.5, kContinuous, -1, &E::sideGain},
    // The Side copies are reached through their main controls, never pressed themselves.
    {-60, 0, -18, 0.1, 0.25, 1, K::kNone, -1, &E::sideThreshold},
    {0, 9, 4, 1, 0.08, 1, K::kNone, -1, &E::sideRatio},
    {0, 9, 5, 1, 0.08, 1, K::kNone, -1, &E::sideAttack},
    {0, 2, 0, 1, 0, 1, K::kNone, -1, &E::sideAttackModifier},
    {0, 7, 4, 1, 0.08, 1, K::kNone, -1, &E::sideRelease},
    {0, 2, 0, 1, 0, 1, K::kNone, -1, &E::sideReleaseModifier},
    {0, 100, 30, 1, 0.5, 1, K::kNone, -1, &E::sideColor},
    {0, 100, 100, 1, 0.5, 1, K::kNone, -1, &E::sideMix},
    {0, 1, 0, 1, 0, 1, K::kNone, -1, &E::editSide},  // set by the Mid / Side buttons
};

constexpr ChoiceButtons kChoiceButtons[] = {
    {kBtnType, kNumModels, kCtlType, 0},
    {kBtnAttackModifier, 3, kCtlAttackModifier, 0},
    {kBtnReleaseModifier, 3, kCtlReleaseModifier, 0},
    {kBtnAccentTarget, 3, kCtlAccentTarget, 0},
    {kBtnMains, 2, kCtlMains60Hz, 0},
    {kBtnMatrixOff, 2, kCtlMsMode, 0},
    {kBtnEditMid, 2, kCtlEditSide, 0},
    {kBtnHarmonics, 3, kCtlHarmonics, 0},
};
constexpr ChoiceButtons kNarrowTypeButtons = {kBtnType, 2, kCtlType, 0};

}  // namespace

ControlSpec ControlSpecOf(int id, bool extendedEditor) {
    if (id < 1 || id >= kNumControls) return kControls[0];
    ControlSpec range = kControls[id];
    if (id == kCtlType && extendedEditor) range.maxValue = kNumModels - 1;
    return range;
}

int ParamForControl(int id) { return ControlSpecOf(id, false).param; }

ControlId ControlForParam(int param) {
    for (int id = 1; id < kNumControls; ++id)
        if (kControls[id].param == param) return static_cast<ControlId>(id);
    return kCtlNone;
}

int SideAddressed(int id, bool editSide) {
    const ControlId copy = ControlSpecOf(id, false).sideCopy;
    return editSide && copy != kCtlNone ? copy : id;
}

const ChoiceButtons* ChoiceButtonsOf(int id, bool extendedEditor) {
    for (const ChoiceButtons& group : kChoiceButtons) {
        if (id < group.firstId || id >= group.firstId + group.count) continue;
        if (group.control == kCtlType && !extendedEditor)
            return id < kNarrowTypeButtons.firstId + kNarrowTypeButtons.count ? &kNarrowTypeButtons : nullptr;
        return &group;
    }
    return nullptr;
}

double AttackFloor(double shownType) { return HasFastAttacks(shownType) ? 0 : kFirstNoteAttack; }

double ShownTypeFor(double typeValue, bool extendedEditor) {
    if (extendedEditor) return typeValue;
    return ModelOfType(typeValue, true);
}

double ConstrainControlValue(int id, double value, double shownType, bool extendedEditor) {
    const ControlSpec range = ControlSpecOf(id, extendedEditor);
    value = std::clamp(value, range.minValue, range.maxValue);
    if (id == kCtlAttack || id == kCtlSideAttack) value = std::max(value, AttackFloor(shownType));
    if (range.step > 0) value = std::floor(value / range.step + 0.5) * range.step;
    return value;
}

}  // namespace orvel
