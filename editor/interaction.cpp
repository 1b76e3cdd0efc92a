// Pointer input: press (and double press), drag, release, wheel, and the preset menu.
// Every value change goes through SetControlValue; the Learn button sends its request to
// the engine directly.
#include <algorithm>
#include <cmath>
#include <string>

#include "dsp/shared_fields.h"
#include "editor/orvel_view.h"
#include "editor/presets.h"
#include "framework/typed_value.h"

namespace orvel {

using iplug::igraphics::IMouseMod;
using iplug::igraphics::IPopupMenu;
using iplug::igraphics::IRECT;

namespace {

// A gap of exactly this length already counts as two single presses, because the test in
// OnMouseDown is strictly less than.
constexpr double kDoublePressSeconds = 0.35;
constexpr double kTimeFactor = 1.1;

// The form flag is fixed at false, so a control needs the same kind in both forms; otherwise
// presses and the drawn position would follow different scales.
ControlKind KindOf(int id) { return ControlSpecOf(id, false).kind; }
bool IsTime(int id) { return KindOf(id) == ControlKind::kTime; }
bool IsContinuous(int id) { return KindOf(id) == ControlKind::kContinuous; }

}  // namespace

// The branches are tried in order and the first match takes the press. A right press, or a Ctrl
// press that opens the value field, returns before the double-press record is written, so neither
// counts towards a double press.
void OrvelView::OnMouseDown(float x, float y, const IMouseMod& mod) {
    if (mod.R) {
        OpenContextMenu(x, y);
        return;
    }
    const int id = HitTest(x, y);
    if (mod.C && id != 0 && ParamOf(Addressed(id)) >= 0) {
        OpenValueEntry(id);
        return;
    }
    const double now = clockSeconds();
    // The record is renewed by every press that gets this far, so a third quick press on the same
    // control counts as a double press too.
    const bool doublePress = id == lastPressControl && now - lastPressTime < kDoublePressSeconds;
    lastPressTime = now;
    lastPressControl = id;

    const ControlKind kind = KindOf(id);
    const ChoiceButtons* choice = ChoiceButtonsOf(id, extendedEditor);
    if (kind == ControlKind::kStepper) {
        const ControlSpec row = ControlSpecOf(id, extendedEditor);
        // Steps up and wraps to zero past the maximum: with step 1 and maximum 3, 2 gives fmod(3,
        // 4) = 3 and 3 gives fmod(4, 4) = 0.
        SetControlValue(id, std::fmod(GetControlValue(id) + row.step, row.maxValue + row.step));
    } else if (kind == ControlKind::kContinuous || kind == ControlKind::kTime) {
        if (doublePress) {
            // No drag is started after the reset, so moving the pointer before the release leaves
            // the default in place.
            SetControlValue(id, ControlSpecOf(Addressed(id), extendedEditor).defaultValue);
            dragControl = 0;
        } else {
            StartDrag(id, y);
        }
    } else if (kind == ControlKind::kToggle) {
        SetControlValue(id, DisplayValue(Addressed(id)) == 0 ? 1 : 0);
    } else if (choice) {
        // The buttons of a group carry consecutive ids, so the offset from the first one selects
        // the value: firstId + 2 sets firstValue + 2. Renumbering a button changes what it sets.
        SetControlValue(choice->control, choice->firstValue + id - choice->firstId);
    } else if (id == kBtnTempo) {
        if (On(LoadShared(engine->tempoValid))) {
            const bool sync = ControlMode<TimeMode>(kCtlTimeMode) == TimeMode::kSync;
            SetControlValue(kCtlTimeMode, ValueOf(sync ? TimeMode::kMs : TimeMode::kSync));
        }
    } else if (id == kBtnPresets) {
        OpenPresetMenu(x, y);
    } else if (id == kBtnMakerLink) {
        if (GetUI()) GetUI()->OpenURL(kMakerAddress);
    } else if (IsStepButton(id)) {
        const int c = StepButtonControl(id);
        const int direction = StepButtonDirection(id);
        // Times step by a ratio, so a press is the same proportion anywhere in the range: 100 goes
        // up to 110 or down to about 90.9. Other controls add the direction itself.
        if (IsTime(c))
            SetControlValue(c, DisplayValue(Addressed(c)) * (direction > 0 ? kTimeFactor : 1 / kTimeFactor));
        else
            SetControlValue(c, DisplayValue(Addressed(c)) + direction);
    } else if (id == kBtnLearn) {
        // The choice follows the engine's published state, not a flag in the view, so the button
        // stays right after a learn run that ended by itself.
        if (!On(LoadShared(engine->learnActive)))
            RequestLearnStart(*engine);
        else
            RequestLearnCancel(*engine);
    } else if (id == kBtnMatrixMidOnly || id == kBtnMatrixSideOnly) {
        // Pressed again, a solo matrix returns to M + S.
        MsMode v = id == kBtnMatrixMidOnly ? MsMode::kMidOnly : MsMode::kSideOnly;
        if (ControlMode<MsMode>(kCtlMsMode) == v) v = MsMode::kMidSide;
        SetControlValue(kCtlMsMode, ValueOf(v));
    } else if (id == kBtnListenMid || id == kBtnListenSide) {
        MsListen v = id == kBtnListenMid ? MsListen::kMid : MsListen::kSide;
        if (ControlMode<MsListen>(kCtlMsListen) == v) v = MsListen::kOff;
        SetControlValue(kCtlMsListen, ValueOf(v));
        // Editing follows the channel being listened to, also when the press turned listening off.
        // The subtraction gives 0 for Mid and 1 for Side, so the two button ids must be neighbours
        // in that order.
        if (ControlMode<MsMode>(kCtlMsMode) == MsMode::kMidSide) SetControlValue(kCtlEditSide, id - kBtnListenMid);
    }
}

// Opens the host gesture that OnMouseUp closes. While gestureParam is set, SetControlValue sends
// bare values for that parameter, so a whole drag reaches the host as one edit. A control without
// a host parameter drags the same way but opens no gesture.
void OrvelView::StartDrag(int id, float y) {
    const int target = Addressed(id);
    lastDragY = y;
    dragControl = id;
    dragValue = DisplayValue(target);
    // Times accumulate as a logarithm, so equal travel gives equal ratios; OnMouseDrag turns the
    // sum back with exp. The shown value has to be above zero here.
    if (IsTime(id)) dragValue = std::log(dragValue);
    const int param = ParamOf(target);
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
        // The accumulator itself is clamped, here and in the other branch, so after overshooting
        // an end the control reacts as soon as the pointer turns back.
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
    // Pairs with the Begin call in StartDrag. Clearing gestureParam afterwards lets later changes
    // to the same parameter open a gesture of their own again.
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
        // Only the direction counts for times: an event worth three notches still changes the
        // value by a single factor of 1.1.
        SetControlValue(id, DisplayValue(Addressed(id)) * (n > 0 ? kTimeFactor : 1 / kTimeFactor));
    } else if (id == kBtnLearn) {
        const double step = ControlSpecOf(kCtlLearnTarget, extendedEditor).wheelStep;
        SetControlValue(kCtlLearnTarget, GetControlValue(kCtlLearnTarget) + step * n);
    }
}

// ---- Presets ------------------------------------------------------------------------------

void OrvelView::OpenPresetMenu(float x, float y) {
    presetMenu.Clear();
    for (const PresetMenuItem& item : PresetMenu(extendedEditor)) {
        if (item.kind == PresetMenuItem::kSeparator)
            presetMenu.AddSeparator(item.tag);
        else
            presetMenu.AddItem(item.text, item.tag, item.kind == PresetMenuItem::kTitle ? IPopupMenu::Item::kTitle : 0);
    }
    if (GetUI()) GetUI()->CreatePopupMenu(*this, presetMenu, IRECT(x, y, x, y), 0);
}

void OrvelView::OnPopupMenuSelection(IPopupMenu* menu, int index) {
    if (!menu || index < 0 || index >= menu->NItems()) return;
    // The two menus are told apart by address. The context menu passes on the index because the
    // host's menu reports its choice that way too; presets go by tag, since titles and separators
    // also take up indexes.
    if (menu == &contextMenu)
        ApplyContextMenuChoice(index);
    else
        ApplyMenuChoice(menu->GetItem(index)->GetTag());
}

// ---- Context menu and typed values -------------------------------------------------------

void OrvelView::OpenValueEntry(int id) {
    const int param = ParamOf(Addressed(id));
    if (param < 0 || !plugin || !GetUI()) return;
    const HitRect* found = nullptr;
    // Should an id occur more than once, the last rectangle added is used. If the current frame
    // has none for it, no field opens.
    for (const HitRect& r : hitRects)
        if (r.id == id) found = &r;
    if (!found) return;
    entryControl = id;
    // Over the middle of the control, where its value is written.
    const double w = std::min(found->w, 120.0), h = 20;
    // A rectangle 205 wide gets a field of 120 that starts 42.5 in from its left edge; one
    // narrower than 120 is covered across its whole width.
    const double x = found->x + (found->w - w) / 2, y = found->y + (found->h - h) / 2;
    const iplug::IParam& p = *plugin->GetParam(param);
    const iplug::igraphics::IText style(static_cast<float>(12 * 0.86 * layout.scale),
                                        iplug::igraphics::IColor(255, 241, 239, 232), "Arial",
                                        iplug::igraphics::EAlign::Center);
    GetUI()->CreateTextEntry(*this, style, IRECT(DeviceX(x), DeviceY(y), DeviceX(x + w), DeviceY(y + h)),
                             p.DisplayValue());
}

// Returning true lets the field close, also when there is no parameter to write to. After a
// refusal entryControl is kept, so the next try still reaches the same control.
bool OrvelView::OnTextEntryCompletion(const std::string& text) {
    const int param = entryControl ? ParamOf(Addressed(entryControl)) : -1;
    if (param < 0 || !plugin || !delegate) return true;
    const iplug::IParam& p = *plugin->GetParam(param);
    const iplug::ParamDescription d = iplug::Describe(p, param);
    const iplug::ValueReading reading = iplug::ReadValue(d, text);
    if (!reading.value) {  // the field flashes, says why and keeps the text; the value stays
        if (GetUI()) GetUI()->RefuseTextEntry(reading.refusal.empty() ? "not a value" : reading.refusal);
        return false;
    }
    // A list uses the position of the entry that was read. Other values are held to the
    // parameter's range, so a reading of 150 for a range of 0 to 100 sends 100.
    const double plain = d.isList() ? reading.value->position : std::clamp(reading.value->plain, p.Min(), p.Max());
    delegate->BeginInformHostOfParamChangeFromUI(param);
    delegate->SendParameterValueFromUI(param, p.ToNormalized(plain));
    delegate->EndInformHostOfParamChangeFromUI(param);
    entryControl = 0;
    return true;
}

int OrvelView::GetParamIdxAt(float x, float y) const {
    const int id = HitTest(x, y);
    return id == 0 ? -1 : ParamOf(Addressed(id));
}

void OrvelView::OpenContextMenu(float x, float y) {
    const int id = HitTest(x, y);
    const int param = id == 0 ? -1 : ParamOf(Addressed(id));
    // Stays 0 for the background and for controls without a host parameter, which also disarms the
    // value and reset branches in ApplyContextMenuChoice.
    contextControl = param >= 0 ? id : 0;
    contextMenu.Clear();
    if (param >= 0) {
        contextMenu.AddItem("Type a value\u2026", kMenuTypeValue);
        contextMenu.AddItem("Reset to default", kMenuReset);
        contextMenu.AddSeparator();
    }
    contextMenu.AddItem("Zoom", -1, IPopupMenu::Item::kTitle);
    const int zoom = delegate ? delegate->GetEditorZoomPercent() : 100;
    for (int percent : {75, 100, 125, 150, 200})
        contextMenu.AddItem(std::to_string(percent) + " %", kMenuZoom + percent,
                            percent == zoom ? IPopupMenu::Item::kChecked : 0);
    // The host's menu when it has one, with ours in it; else ours alone.
    if (delegate &&
        delegate->ShowHostContextMenu(param, x, y, contextMenu, [this](int index) { ApplyContextMenuChoice(index); }))
        return;
    if (GetUI()) GetUI()->CreatePopupMenu(*this, contextMenu, IRECT(x, y, x, y), 0);
}

// Takes an index into contextMenu, either from the host menu's callback or from
// OnPopupMenuSelection, so contextMenu must still hold the items that were shown.
void OrvelView::ApplyContextMenuChoice(int index) {
    const IPopupMenu::Item* item = contextMenu.GetItem(index);
    if (!item || !item->IsChoosable()) return;
    const int tag = item->GetTag();
    if (tag == kMenuTypeValue && contextControl != 0) {
        OpenValueEntry(contextControl);
    } else if (tag == kMenuReset && contextControl != 0) {
        SetControlValue(contextControl, ControlSpecOf(Addressed(contextControl), extendedEditor).defaultValue);
    } else if (tag > kMenuZoom && delegate) {
        // The percentage is packed into the tag: 125 % is added as 1125 and unpacked here.
        delegate->SetEditorZoomPercent(tag - kMenuZoom);
    }
}

// The order works within one call because SetControlValue updates shownType as soon as Type is
// sent, without waiting for the next frame.
void OrvelView::ApplyMenuChoice(int tag) {
    // Each setting is one complete gesture, as if the user had set them one after the other;
    // Type goes first, so the attack floor is the new type's.
    for (const ControlSetting& s : PresetSettings(tag, extendedEditor)) SetControlValue(s.id, s.value);
}

}  // namespace orvel
