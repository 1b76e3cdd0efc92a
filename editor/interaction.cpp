// Pointer input: press (and double press), drag, release, wheel, and the preset menu.
// Every value change goes through SetControlValue; only the Learn button writes the
// engine directly.
#include <algorithm>
#include <cmath>

#include "editor/control_table.h"
#include "editor/orvel_view.h"
#include "editor/presets.h"

namespace orvel {

using iplug::igraphics::IMouseMod;
using iplug::igraphics::IPopupMenu;
using iplug::igraphics::IRECT;

namespace {

constexpr double kDoublePressSeconds = 0.35;
constexpr double kTimeFactor = 1.1;

bool IsContinuous(int id) {
    switch (id) {
        case 2: case 3: case 4: case 6: case 8: case 9: case 10: case 13: case 14:
        case 22: case 23: case 26: case 27: case 29: case 34: case 35:
            return true;
        default:
            return false;
    }
}

bool IsTime(int id) { return id == kCtlAttackTimeMs || id == kCtlReleaseTimeMs; }

bool IsToggle(int id) {
    switch (id) {
        case 1: case 5: case 7: case 11: case 12: case 15: case 16: case 17: case 20:
        case 24: case 25: case 28: case 30: case 31: case 32: case 33:
            return true;
        default:
            return false;
    }
}

constexpr int kSlopeControl = 21;

}  // namespace

void OrvelView::OnMouseDown(float x, float y, const IMouseMod&) {
    const int id = HitTest(x, y);
    const double now = clockSeconds();
    const bool doublePress = id == lastPressControl && now - lastPressTime < kDoublePressSeconds;
    lastPressTime = now;
    lastPressControl = id;

    if (id == kSlopeControl) {
        SetControlValue(id, std::fmod(GetControlValue(id) + 1, 4));
    } else if (IsContinuous(id) || IsTime(id)) {
        if (doublePress) {
            SetControlValue(id, ControlSpecOf(Addressed(id), extendedEditor).defaultValue);
            dragControl = 0;
        } else {
            StartDrag(id, y);
        }
    } else if (IsToggle(id)) {
        SetControlValue(id, DisplayValue(Addressed(id)) == 0 ? 1 : 0);
    } else if (id >= 100 && id <= (extendedEditor ? 105 : 101)) {
        SetControlValue(kCtlType, id - 100);
    } else if (id >= 200 && id <= 202) {
        SetControlValue(5, id - 200);
    } else if (id >= 210 && id <= 212) {
        SetControlValue(7, id - 210);
    } else if (id == 300) {
        if (On(engine->tempoValid)) SetControlValue(17, GetControlValue(17) == 0 ? 1 : 0);
    } else if (id == 301) {
        OpenPresetMenu(x, y);
    } else if (id == 302) {
        if (GetUI()) GetUI()->OpenURL(kMakerAddress);
    } else if (id >= 400 && id <= 499) {
        const int c = (id - 400) / 2;
        const int direction = (id % 2) ? +1 : -1;
        if (IsTime(c)) SetControlValue(c, DisplayValue(Addressed(c)) * (direction > 0 ? kTimeFactor : 1 / kTimeFactor));
        else SetControlValue(c, DisplayValue(Addressed(c)) + direction);
    } else if (id == 500) {
        if (!On(engine->learnActive)) {
            engine->learnRequest = 1;
        } else {
            engine->learnActive = 0;  // cancel: nothing is set
            engine->learnState = 0;
        }
    } else if (id >= 600 && id <= 602) {
        SetControlValue(28, id - 600);
    } else if (id == 700 || id == 701) {
        SetControlValue(24, id - 700);
    } else if (id == 800 || id == 801) {
        SetControlValue(32, id - 800);
    } else if (id == 802 || id == 803) {
        double v = id - 800;
        if (SelectorIs(engine->msMode, v)) v = 1;
        SetControlValue(32, v);
    } else if (id == 811 || id == 812) {
        double v = id - 810;
        if (SelectorIs(engine->msListen, v)) v = 0;
        SetControlValue(33, v);
        if (SelectorIs(engine->msMode, 1)) SetControlValue(44, id - 811);
    } else if (id == 820 || id == 821) {
        SetControlValue(44, id - 820);
    } else if (id >= 900 && id <= 902) {
        SetControlValue(31, id - 900);
    }
}

void OrvelView::StartDrag(int id, float y) {
    const int target = Addressed(id);
    lastDragY = y;
    dragControl = id;
    dragValue = DisplayValue(target);
    if (IsTime(id)) dragValue = std::log(dragValue);
    const int param = ParamForControl(target);
    if (param >= 0 && delegate && plugin) {
        delegate->BeginInformHostOfParamChangeFromUI(param);
        gestureParam = param;
    }
}

void OrvelView::OnMouseDrag(float, float y, float, float, const IMouseMod& mod) {
    if (dragControl == 0) return;
    const double delta = (lastDragY - y) / layout.scale;  // design units, upward positive
    lastDragY = y;
    if (delta == 0) return;
    const double f = mod.S ? 0.2 : 1.0;  // Shift: fine
    const ControlSpec range = ControlSpecOf(dragControl, extendedEditor);
    if (IsTime(dragControl)) {
        // One pass over the whole range takes 250 design units.
        dragValue += std::log(range.maxValue / range.minValue) * f * delta / 250;
        dragValue = std::clamp(dragValue, std::log(range.minValue), std::log(range.maxValue));
        SetControlValue(dragControl, std::exp(dragValue));
    } else {
        // The accumulator keeps the unquantised value, so slow travel still moves stepped controls.
        dragValue += f * delta * range.dragSensitivity;
        dragValue = std::clamp(dragValue, range.minValue, range.maxValue);
        SetControlValue(dragControl, dragValue);
    }
}

void OrvelView::OnMouseUp(float, float, const IMouseMod&) {
    if (dragControl == 0) return;
    if (gestureParam >= 0 && delegate) delegate->EndInformHostOfParamChangeFromUI(gestureParam);
    gestureParam = -1;
    dragControl = 0;
}

void OrvelView::OnMouseWheel(float x, float y, const IMouseMod&, float d) {
    if (d == 0) return;
    const int id = HitTest(x, y);
    // A small turn counts as one notch.
    const double n = d > 0 ? std::max(1.0, std::floor(d + 0.5)) : std::min(-1.0, -std::floor(0.5 - d));
    if (IsContinuous(id)) {
        SetControlValue(id, DisplayValue(Addressed(id)) + n * ControlSpecOf(id, extendedEditor).wheelStep);
    } else if (IsTime(id)) {
        SetControlValue(id, DisplayValue(Addressed(id)) * (n > 0 ? kTimeFactor : 1 / kTimeFactor));
    } else if (id == 500) {
        SetControlValue(29, GetControlValue(29) + 0.5 * n);
    }
}

// ---- Presets ------------------------------------------------------------------------------

void OrvelView::OpenPresetMenu(float x, float y) {
    presetMenu.Clear();
    for (const PresetMenuItem& item : PresetMenu(extendedEditor)) {
        if (item.kind == PresetMenuItem::kSeparator) presetMenu.AddSeparator(item.tag);
        else presetMenu.AddItem(item.text, item.tag, item.kind == PresetMenuItem::kTitle ? IPopupMenu::Item::kTitle : 0);
    }
    if (GetUI()) GetUI()->CreatePopupMenu(*this, presetMenu, IRECT(x, y, x, y), 0);
}

void OrvelView::OnPopupMenuSelection(IPopupMenu* menu, int index) {
    if (!menu || index < 0 || index >= menu->NItems()) return;
    ApplyMenuChoice(menu->GetItem(index)->GetTag());
}

void OrvelView::ApplyMenuChoice(int tag) {
    // Each setting is one complete gesture, as if the user had set them one after the other;
    // Type goes first, so the attack floor is the new type's.
    for (const ControlSetting& s : PresetSettings(tag)) SetControlValue(s.id, s.value);
}

}  // namespace orvel
