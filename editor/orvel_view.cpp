/*
 * Connects control ids to their values and prepares each frame. Draw refreshes the layout and the
 * shown type and M/S state, empties the hit list and then paints the panel, which fills the list
 * again; pointer input works from that result until the next frame. Reads come from the host
 * parameter where there is one and otherwise from the engine's field. Writes take the same split,
 * after the value has been constrained for the shown type.
 */
#include "editor/orvel_view.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "dsp/shared_fields.h"
#include "editor/control_table.h"

namespace orvel {

using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

namespace {

double SteadySeconds() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 1e9;
}

}  // namespace

ViewLayout ComputeLayout(const IRECT& b, double canvasHeight) {
    ViewLayout l;
    // A view of 880 by 924 over the 440 by 462 canvas gives 2. The lower limit also keeps the
    // divisions by scale in HitTest and OnMouseDrag away from zero.
    l.scale = std::max(0.5, std::min(b.H() / canvasHeight, b.W() / kCanvasWidth));
    l.originX = std::floor((b.W() - l.scale * kCanvasWidth) / 2) + b.L;
    l.originY = std::floor(std::max(0.0, (b.H() - l.scale * canvasHeight) / 2)) + b.T;
    return l;
}

OrvelView::OrvelView(const IRECT& bounds, CompressorEngine* engine_, iplug::IEditorDelegate* delegate_,
                     bool extendedEditor_)
    : IControl(bounds),
      engine(engine_),
      delegate(delegate_),
      plugin(dynamic_cast<const iplug::IPluginBase*>(delegate_)),
      extendedEditor(extendedEditor_),
      footerY(extendedEditor_ ? 614 : 396),
      clockSeconds(SteadySeconds),
      logoOutlines(ParseLogoOutlines()) {
    // With too few parameters the plug-in is ignored: values come from the engine, and parameter
    // writes stop in SetControlValue.
    if (plugin && plugin->NParams() < kNumParams) plugin = nullptr;
}

int OrvelView::ParamOf(int id) const {
    const int param = ControlSpecOf(id, extendedEditor).param;
    // The extended form over the narrow class's parameters keeps its settings in the engine.
    return plugin && param >= plugin->NParams() ? -1 : param;
}

double OrvelView::GetControlValue(int id) const {
    const ControlSpec row = ControlSpecOf(id, extendedEditor);
    const int param = ParamOf(id);
    if (plugin && param >= 0) return plugin->GetParam(param)->Value();
    if (!row.field) return 0;
    return LoadShared(engine->*row.field);
}

double OrvelView::DisplayValue(int id) const {
    const double v = GetControlValue(id);
    // Raises the attack to the type's floor for display only; the stored value is untouched.
    if (id == kCtlAttack || id == kCtlSideAttack) return std::max(v, AttackFloor(shownType));
    return v;
}

double OrvelView::NormalisedPosition(int id) const {
    const ControlSpec range = ControlSpecOf(id, extendedEditor);
    const double v = DisplayValue(Addressed(id));
    // On a range of 1 to 100 a time of 10 sits at 0.5.
    if (range.kind == ControlKind::kTime)
        return std::log(v / range.minValue) / std::log(range.maxValue / range.minValue);
    return (v - range.minValue) / (range.maxValue - range.minValue);
}

void OrvelView::SetControlValue(int id, double value) {
    id = Addressed(id);
    if (id < 1 || id >= kNumControls) return;
    value = ConstrainControlValue(id, value, shownType, extendedEditor);
    // Dropping unchanged values keeps a drag held at its limit from sending repeats to the host.
    if (std::fabs(value - GetControlValue(id)) < 1e-5) return;

    const ControlSpec row = ControlSpecOf(id, extendedEditor);
    const int param = ParamOf(id);
    if (param < 0) {
        // Editor-only settings live in the engine; the next block's set-up applies them.
        RequestSetting(*engine, row.field, value);
        return;
    }
    if (!plugin || !delegate) return;  // a read-only view has nowhere to send to
    if (id == kCtlType) shownType = ShownTypeFor(value, extendedEditor);
    const double normalized = plugin->GetParam(param)->ToNormalized(value);
    // StartDrag has already opened this parameter's gesture, so a second Begin and End here would
    // split the drag.
    if (param == gestureParam) {
        delegate->SendParameterValueFromUI(param, normalized);
        return;
    }
    delegate->BeginInformHostOfParamChangeFromUI(param);
    delegate->SendParameterValueFromUI(param, normalized);
    delegate->EndInformHostOfParamChangeFromUI(param);
}

int OrvelView::HitTest(float x, float y) const {
    const double dx = (x - layout.originX) / layout.scale, dy = (y - layout.originY) / layout.scale;
    int hit = 0;
    // The search runs to the end so that the last match wins, which lets the Learn button take
    // presses inside the Threshold box.
    for (const HitRect& r : hitRects)
        if (dx >= r.x && dx < r.x + r.w && dy >= r.y && dy < r.y + r.h) hit = r.id;
    return hit;
}

void OrvelView::AddHitRect(int id, double x, double y, double w, double h) { hitRects.push_back({id, x, y, w, h}); }

void OrvelView::RefreshState() {
    layout = ComputeLayout(GetRECT(), CanvasHeight());
    hitRects.clear();
    shownType = ShownTypeFor(GetControlValue(kCtlType), extendedEditor);
    msModeShown = GetControlValue(kCtlMsMode);
    editSideShown = GetControlValue(kCtlEditSide);
    // Needs msModeShown and editSideShown from this same frame, so it comes after both.
    editSideActive = ShownMsMode() == MsMode::kSideOnly || (ShownMsMode() == MsMode::kMidSide && On(editSideShown));
}

void OrvelView::Draw(IGraphics& g) {
    graphics = &g;
    RefreshState();
    DrawMainPanel();
    graphics = nullptr;
}

}  // namespace orvel
