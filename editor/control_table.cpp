#include "editor/control_table.h"

#include <algorithm>
#include <cmath>

#include "dsp/models.h"
#include "params/engine_fields.h"

namespace orvel {

namespace {

using E = CompressorEngine;
using K = ControlKind;
constexpr auto kToggle = K::kToggle, kContinuous = K::kContinuous, kTime = K::kTime, kStepper = K::kStepper;

// A row that is a host parameter: range, default, step and engine field from its row of the
// parameter table.
constexpr ControlSpec Param(EParam p, double drag, double wheel, ControlKind kind, ControlId sideCopy = kCtlNone) {
    // The same p indexes kParameters and kEngineFields, so both tables must keep the order of
    // EParam.
    const ParameterDescription& info = kParameters[p];
    return {info.minValue,    info.maxValue, info.defaultValue, info.step, drag, wheel, kind, p,
            kEngineFields[p], sideCopy};
}
// The Side copy of a parameter: the same range and default, an editor-only engine field.
// The copies are reached through their main controls, never pressed themselves.
constexpr ControlSpec SideCopy(EParam p, double drag, double wheel, double E::*field) {
    const ParameterDescription& info = kParameters[p];
    // The parameter is -1, so a copy is never taken for the host parameter's control, and it has
    // no Side copy of its own.
    return {info.minValue, info.maxValue, info.defaultValue, info.step, drag, wheel, K::kNone, -1, field};
}

// Parameters: host parameter, drag rate, wheel step, kind, Side copy. Editor-only settings:
// min, max, default, step, drag rate, wheel step, kind, no parameter, engine field.
// Time controls drag on a logarithmic scale and turn by a factor: their rates here are unused.
constexpr ControlSpec kControls[kNumControls] = {
    {0, 0, 0, 0, 0, 0},
    Param(kType, 0.08, 1, kToggle),  // max 5 in the extended form
    Param(kThreshold, 0.25, 1, kContinuous, kCtlSideThreshold),
    Param(kRatio, 0.08, 1, kContinuous, kCtlSideRatio),
    Param(kAttack, 0.08, 1, kContinuous, kCtlSideAttack),
    Param(kAttackModifier, 0, 1, kToggle, kCtlSideAttackModifier),
    Param(kRelease, 0.08, 1, kContinuous, kCtlSideRelease),
    Param(kReleaseModifier, 0, 1, kToggle, kCtlSideReleaseModifier),
    Param(kColor, 0.5, 1, kContinuous, kCtlSideColor),
    Param(kMix, 0.5, 1, kContinuous, kCtlSideMix),
    Param(kSidechainHpf, 1.5, 5, kContinuous),
    Param(kSidechainSource, 0, 1, kToggle),
    Param(kAutoGain, 0, 1, kToggle),
    Param(kOutputLevel, 0.1, 0.5, kContinuous),
    Param(kStereoLink, 0.5, 5, kContinuous),
    {0, 1, 0, 1, 0, 1, kToggle, -1, &E::typeOption},
    Param(kAutoRelease, 0, 1, kToggle),
    Param(kTimeMode, 0, 1, kToggle),
    Param(kAttackMs, 0, 0, kTime),
    Param(kReleaseMs, 0, 0, kTime),
    Param(kOversampling, 0, 1, kToggle),
    Param(kSidechainHpfSlope, 0, 1, kStepper),
    {0, 100, 5, 1, 0.5, 5, kContinuous, -1, &E::analogAmount},
    {1, 16, 1, 1, 0.08, 1, kContinuous, -1, &E::analogUnit},
    {0, 1, 0, 1, 0, 1, kToggle, -1, &E::mains60Hz},
    {0, 1, 0, 1, 0, 1, kToggle, -1, &E::groove},
    {50, 75, 50, 1, 0.15, 1, kContinuous, -1, &E::swing},
    {-6, 6, 0, 0.1, 0.05, 0.5, kContinuous, -1, &E::accent},
    {0, 2, 0, 1, 0, 1, kToggle, -1, &E::accentTarget},
    Param(kLearnTargetGr, 0.05, 0.5, kContinuous),
    {0, 1, 1, 1, 0, 1, kToggle, -1, &E::softClip},
    Param(kHarmonics, 0, 1, kToggle),
    {0, 3, 0, 1, 0, 1, kToggle, -1, &E::msMode},
    {0, 2, 0, 1, 0, 1, kToggle, -1, &E::msListen},
    {-12, 12, 0, 0.1, 0.1, 0.5, kContinuous, -1, &E::midGain},
    {-12, 12, 0, 0.1, 0.1, 0.5, kContinuous, -1, &E::sideGain},
    SideCopy(kThreshold, 0.25, 1, &E::sideThreshold),
    SideCopy(kRatio, 0.08, 1, &E::sideRatio),
    SideCopy(kAttack, 0.08, 1, &E::sideAttack),
    SideCopy(kAttackModifier, 0, 1, &E::sideAttackModifier),
    SideCopy(kRelease, 0.08, 1, &E::sideRelease),
    SideCopy(kReleaseModifier, 0, 1, &E::sideReleaseModifier),
    SideCopy(kColor, 0.5, 1, &E::sideColor),
    SideCopy(kMix, 0.5, 1, &E::sideMix),
    {0, 1, 0, 1, 0, 1, K::kNone, -1, &E::editSide},  // set by the Mid / Side buttons
    {0, 1, 0, 1, 0, 1, kToggle, -1, &E::keyListen},  // the extended form only
    {0, 1, 0, 1, 0, 1, kToggle, -1, &E::deltaListen},
};

// Buttons per value of a list parameter.
constexpr int ValueCount(EParam p) { return static_cast<int>(kParameters[p].texts.size()); }

// Id ranges must not overlap, as the first match wins. The matrix group covers only L/R and M + S,
// values 0 and 1 of a control that runs to 3; ids 802 and 803 belong to no group.
constexpr ChoiceButtons kChoiceButtons[] = {
    {kBtnType, kNumModels, kCtlType, 0},
    {kBtnAttackModifier, ValueCount(kAttackModifier), kCtlAttackModifier, 0},
    {kBtnReleaseModifier, ValueCount(kReleaseModifier), kCtlReleaseModifier, 0},
    {kBtnAccentTarget, 3, kCtlAccentTarget, 0},
    {kBtnMains, 2, kCtlMains60Hz, 0},
    {kBtnMatrixOff, 2, kCtlMsMode, 0},
    {kBtnEditMid, 2, kCtlEditSide, 0},
    {kBtnHarmonics, ValueCount(kHarmonics), kCtlHarmonics, 0},
};
// Shares its first id with the full type group but is only as long as the host parameter's list of
// values.
constexpr ChoiceButtons kNarrowTypeButtons = {kBtnType, ValueCount(kType), kCtlType, 0};

// The Pro parameter that holds an editor-only setting: the one feeding the same engine field.
int ProParamOf(double E::*field) {
    for (int p = kNumParams; p < kNumProParams; ++p)
        if (kEngineFields[p] == field) return p;
    return -1;
}

}  // namespace

ControlSpec ControlSpecOf(int id, bool extendedEditor) {
    if (id < 1 || id >= kNumControls) return kControls[0];
    ControlSpec range = kControls[id];
    if (extendedEditor) {
        if (id == kCtlType) range.maxValue = kNumModels - 1;
        if (range.param < 0 && range.field) range.param = ProParamOf(range.field);
    }
    return range;
}

int ParamForControl(int id, bool extendedEditor) { return ControlSpecOf(id, extendedEditor).param; }

ControlId ControlForParam(int param) {
    for (int id = 1; id < kNumControls; ++id)
        if (ControlSpecOf(id, true).param == param) return static_cast<ControlId>(id);
    return kCtlNone;
}

// With the Side edited, kCtlRelease (6) becomes kCtlSideRelease (40). A copy has no further copy,
// so applying this twice gives the same id.
int SideAddressed(int id, bool editSide) {
    const ControlId copy = ControlSpecOf(id, false).sideCopy;
    return editSide && copy != kCtlNone ? copy : id;
}

// The pointer refers to a constant table and stays valid; callers must not free it. Id 601 finds
// the group starting at 600 with first value 0, and so selects value 1.
const ChoiceButtons* ChoiceButtonsOf(int id, bool extendedEditor) {
    for (const ChoiceButtons& group : kChoiceButtons) {
        if (id < group.firstId || id >= group.firstId + group.count) continue;
        // Type ids past the narrow form's last button give null, although the full group contains
        // them.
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

// The reverse of ShownTypeFor. In the narrow form every model other than the first of kNarrowTypes
// maps to 1, the VCA value.
double TypeValueFor(Model model, bool extendedEditor) {
    if (extendedEditor) return ValueOf(model);
    return model == kNarrowTypes[0] ? 0 : 1;
}

// An unknown id yields 0, because row 0 clamps to an empty range. The shownType argument is the
// internal type that ShownTypeFor returns, not the raw value of the Type control, which is
// numbered differently in the narrow form.
double ConstrainControlValue(int id, double value, double shownType, bool extendedEditor) {
    const ControlSpec range = ControlSpecOf(id, extendedEditor);
    value = std::clamp(value, range.minValue, range.maxValue);
    // Both attack controls share the floor of the shown type. It is applied after the clamp, which
    // knows only the table's range.
    if (id == kCtlAttack || id == kCtlSideAttack) value = std::max(value, AttackFloor(shownType));
    // Rounds to the nearest multiple of the step, halves upwards: with a step of 0.1, 3.27 becomes
    // 3.3. The grid counts from 0 and not from the minimum, so limits have to be multiples of the
    // step for the result to stay within them. A step of 0 leaves the value unrounded.
    if (range.step > 0) value = std::floor(value / range.step + 0.5) * range.step;
    return value;
}

}  // namespace orvel
