#include "editor/control_table.h"

#include <algorithm>
#include <cmath>

namespace orvel {

namespace {

constexpr ControlSpec kControls[kNumControls] = {
    {0, 0, 0, 0, 0, 0},          // 0: unused
    {0, 1, 0, 1, 0.08, 1},       // 1 Type (max 5 when extended)
    {-60, 0, -18, 0.1, 0.25, 1}, // 2 Threshold
    {0, 9, 4, 1, 0.08, 1},       // 3 Ratio
    {0, 9, 5, 1, 0.08, 1},       // 4 Attack
    {0, 2, 0, 1, 0, 1},          // 5 Attack modifier
    {0, 7, 4, 1, 0.08, 1},       // 6 Release
    {0, 2, 0, 1, 0, 1},          // 7 Release modifier
    {0, 100, 30, 1, 0.5, 1},     // 8 Color
    {0, 100, 100, 1, 0.5, 1},    // 9 Mix
    {0, 300, 80, 1, 1.5, 5},     // 10 Sidechain high-pass
    {0, 1, 0, 1, 0, 1},          // 11 Sidechain source
    {0, 1, 1, 1, 0, 1},          // 12 Auto gain
    {-12, 12, 0, 0.1, 0.1, 0.5}, // 13 Output
    {0, 100, 100, 1, 0.5, 5},    // 14 Stereo link
    {0, 1, 0, 1, 0, 1},          // 15 Type option
    {0, 1, 0, 1, 0, 1},          // 16 Auto release
    {0, 1, 0, 1, 0, 1},          // 17 Time mode
    {0.05, 200, 10, 0.01, 0, 0}, // 18 Attack time, ms (logarithmic drag, wheel x1.1)
    {20, 2000, 200, 0.01, 0, 0}, // 19 Release time, ms (likewise)
    {0, 1, 0, 1, 0, 1},          // 20 Oversampling
    {0, 3, 1, 1, 0, 1},          // 21 Sidechain slope
    {0, 100, 5, 1, 0.5, 5},      // 22 Analog amount
    {1, 16, 1, 1, 0.08, 1},      // 23 Analog unit
    {0, 1, 0, 1, 0, 1},          // 24 Mains 50/60 Hz
    {0, 1, 0, 1, 0, 1},          // 25 Groove release
    {50, 75, 50, 1, 0.15, 1},    // 26 Swing
    {-6, 6, 0, 0.1, 0.05, 0.5},  // 27 Accent
    {0, 2, 0, 1, 0, 1},          // 28 Accent target
    {1, 12, 3, 0.5, 0.05, 0.5},  // 29 Learn target GR
    {0, 1, 1, 1, 0, 1},          // 30 Soft clip
    {0, 2, 0, 1, 0, 1},          // 31 Harmonics
    {0, 3, 0, 1, 0, 1},          // 32 M/S matrix mode
    {0, 2, 0, 1, 0, 1},          // 33 Listen
    {-12, 12, 0, 0.1, 0.1, 0.5}, // 34 Mid gain
    {-12, 12, 0, 0.1, 0.1, 0.5}, // 35 Side gain
    {-60, 0, -18, 0.1, 0.25, 1}, // 36 Side threshold
    {0, 9, 4, 1, 0.08, 1},       // 37 Side ratio
    {0, 9, 5, 1, 0.08, 1},       // 38 Side attack
    {0, 2, 0, 1, 0, 1},          // 39 Side attack modifier
    {0, 7, 4, 1, 0.08, 1},       // 40 Side release
    {0, 2, 0, 1, 0, 1},          // 41 Side release modifier
    {0, 100, 30, 1, 0.5, 1},     // 42 Side color
    {0, 100, 100, 1, 0.5, 1},    // 43 Side mix
    {0, 1, 0, 1, 0, 1},          // 44 Side selected for editing
};

}  // namespace

ControlSpec ControlSpecOf(int id, bool extendedEditor) {
    if (id < 1 || id >= kNumControls) return kControls[0];
    ControlSpec range = kControls[id];
    if (id == kCtlType && extendedEditor) range.maxValue = 5;
    return range;
}

int ParamForControl(int id) {
    if (id >= 1 && id <= 14) return id - 1;
    if (id >= 16 && id <= 21) return id - 2;
    if (id == 29) return 20;
    if (id == 31) return 21;
    return -1;
}

double AttackFloor(double shownType) {
    const long t = std::lround(shownType);
    return (t == 0 || t == 2 || t == 4) ? 3 : 0;  // Opto, Vari-Mu, Diode: no Fast attacks
}

double ShownTypeFor(double typeValue, bool extendedEditor) {
    if (extendedEditor) return typeValue;
    return typeValue == 0 ? 0 : 3;
}

double ConstrainControlValue(int id, double value, double shownType, bool extendedEditor) {
    const ControlSpec range = ControlSpecOf(id, extendedEditor);
    value = std::clamp(value, range.minValue, range.maxValue);
    if (id == kCtlAttack || id == kCtlSideAttack) value = std::max(value, AttackFloor(shownType));
    if (range.step > 0) value = std::floor(value / range.step + 0.5) * range.step;
    return value;
}

}  // namespace orvel
