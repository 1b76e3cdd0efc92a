// The editor's controls: one row per control with its range, step, drag and wheel rates,
// kind, and the host parameter or engine field it drives; the ids of the panel's buttons;
// and the value rules every path that sets a control shares. Plain data and pure
// functions, so tools outside the editor can apply the same rules.
#pragma once

#include "dsp/compressor_engine.h"
#include "dsp/models.h"
#include "params/parameter_table.h"

namespace orvel {

// Controls that hold a value. The numbers are the ids presets and tools use: keep them.
enum ControlId : int {
    kCtlNone = 0,
    kCtlType = 1,
    kCtlThreshold,
    kCtlRatio,
    kCtlAttack,
    kCtlAttackModifier,
    kCtlRelease,
    kCtlReleaseModifier,
    kCtlColor,
    kCtlMix,
    kCtlSidechainHpf,  // 10
    kCtlSidechainSource,
    kCtlAutoGain,
    kCtlOutput,
    kCtlStereoLink,
    kCtlTypeOption,
    kCtlAutoRelease,
    kCtlTimeMode,
    kCtlAttackTimeMs,
    kCtlReleaseTimeMs,
    kCtlOversampling,  // 20
    kCtlSidechainSlope,
    kCtlAnalogAmount,
    kCtlAnalogUnit,
    kCtlMains60Hz,
    kCtlGroove,
    kCtlSwing,
    kCtlAccent,
    kCtlAccentTarget,
    kCtlLearnTarget,
    kCtlSoftClip,  // 30
    kCtlHarmonics,
    kCtlMsMode,
    kCtlMsListen,
    kCtlMidGain,
    kCtlSideGain,
    kCtlSideThreshold,  // 36..43: the Side copies of Threshold..Mix
    kCtlSideRatio,
    kCtlSideAttack,
    kCtlSideAttackModifier,
    kCtlSideRelease,  // 40
    kCtlSideReleaseModifier,
    kCtlSideColor,
    kCtlSideMix,
    kCtlEditSide,
    kCtlKeyListen,  // 45
    kCtlDeltaListen,
    kNumControls  // 47; row 0 is never read
};

// Pressable places that set a control or act of their own.
enum ButtonId : int {
    kBtnType = 100,             // 100..105: one per model
    kBtnAttackModifier = 200,   // 200..202: straight, dotted, triplet
    kBtnReleaseModifier = 210,  // 210..212
    kBtnTempo = 300,            // switches Sync and ms while the host gives a tempo
    kBtnPresets = 301,
    kBtnMakerLink = 302,
    kBtnStep = 400,  // 400 + 2 * control (−) and 401 + 2 * control (+)
    kBtnStepLast = 499,
    kBtnLearn = 500,
    kBtnAccentTarget = 600,  // 600..602
    kBtnMains = 700,         // 700, 701: 50 / 60 Hz
    kBtnMatrixOff = 800,     // L/R
    kBtnMatrixOn = 801,      // M + S
    kBtnMatrixMidOnly = 802,
    kBtnMatrixSideOnly = 803,
    kBtnListenMid = 811,
    kBtnListenSide = 812,
    kBtnEditMid = 820,
    kBtnEditSide = 821,
    kBtnHarmonics = 900,  // 900..902: type, H2, H3
};

// What a press, drag or wheel turn does with a control.
enum class ControlKind {
    kNone,        // not pressable
    kToggle,      // a press flips 0 and 1
    kContinuous,  // dragged and turned; a double press restores the default
    kTime,        // likewise on a logarithmic scale
    kStepper,     // a press steps to the next value, round
};

struct ControlSpec {
    double minValue, maxValue, defaultValue, step, dragSensitivity, wheelStep;
    ControlKind kind = ControlKind::kNone;
    int param = -1;                             // the host parameter it drives, or -1
    double CompressorEngine::*field = nullptr;  // the engine's copy, or the editor-only setting
    ControlId sideCopy = kCtlNone;              // edited instead while the Side is edited
};

// The row of `id`. With `extendedEditor` (the Pro class's form) the Type control offers all six
// models and the editor-only settings are the Pro class's parameters (editSide stays the view's).
ControlSpec ControlSpecOf(int id, bool extendedEditor);

// The host parameter an id drives, or -1 for editor-only settings and unknown ids.
int ParamForControl(int id, bool extendedEditor = false);

// The control whose value `param` is (of either class), or kCtlNone.
ControlId ControlForParam(int param);

// The id edited in place of `id` while the Side is edited (the id itself without a Side copy).
int SideAddressed(int id, bool editSide);

// A group of buttons that each select one value of a control: button `firstId + k` sets `firstValue + k`.
struct ChoiceButtons {
    int firstId, count;
    ControlId control;
    int firstValue;
};
// The group `id` belongs to, or null; the type buttons follow the editor's form.
const ChoiceButtons* ChoiceButtonsOf(int id, bool extendedEditor);

// Step buttons of a control, and the control and direction (+1, −1) of a step button id.
inline int StepButtonId(int control, int direction) { return kBtnStep + 2 * control + (direction > 0 ? 1 : 0); }
inline bool IsStepButton(int id) { return id >= kBtnStep && id <= kBtnStepLast; }
inline int StepButtonControl(int id) { return (id - kBtnStep) / 2; }
inline int StepButtonDirection(int id) { return id % 2 ? +1 : -1; }

// The lowest attack index a model offers.
double AttackFloor(double shownType);

// The internal type the panel shows for a Type value.
double ShownTypeFor(double typeValue, bool extendedEditor);

// The models Type's values select in the narrow form, in value order.
inline constexpr Model kNarrowTypes[] = {Model::kOpto, Model::kVca};

// The Type value that selects `model`; the narrow form offers Opto and VCA only.
double TypeValueFor(Model model, bool extendedEditor);

// Clamp, attack floor and quantisation of a value for `id`, as the editor sets it.
double ConstrainControlValue(int id, double value, double shownType, bool extendedEditor);

}  // namespace orvel
