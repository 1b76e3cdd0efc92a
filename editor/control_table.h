// The editor's controls: ids 1 to 44, their ranges, steps and drag and wheel rates, the
// host parameter each one drives, and the value rules every path that sets them shares.
// Plain data and pure functions, so tools outside the editor can apply the same rules.
#pragma once

namespace orvel {

inline constexpr int kNumControls = 45;  // ids 1..44; entry 0 is never read

struct ControlSpec {
    double minValue, maxValue, defaultValue, step, dragSensitivity, wheelStep;
};

// Ids with a special rule of their own.
enum EControl {
    kCtlType = 1,
    kCtlThreshold = 2,
    kCtlAttack = 4,
    kCtlAttackTimeMs = 18,
    kCtlReleaseTimeMs = 19,
    kCtlSideAttack = 38,
};

// The row of `id`; with `extendedEditor` the Type control offers all six models.
ControlSpec ControlSpecOf(int id, bool extendedEditor);

// The host parameter an id drives, or -1 for editor-only settings and unknown ids.
int ParamForControl(int id);

// The lowest attack index a model offers: the "Fast" attacks exist for FET, VCA and Stress only.
double AttackFloor(double shownType);

// The internal type the panel shows for a Type value.
double ShownTypeFor(double typeValue, bool extendedEditor);

// Clamp, attack floor and quantisation of a value for `id`, as the editor sets it.
double ConstrainControlValue(int id, double value, double shownType, bool extendedEditor);

}  // namespace orvel
