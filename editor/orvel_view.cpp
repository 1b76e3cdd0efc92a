#include "editor/orvel_view.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "editor/control_table.h"

namespace orvel {

using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

namespace {

// The engine's copy of each host parameter, in parameter order.
constexpr double CompressorEngine::*kParamCopies[] = {
    &CompressorEngine::type,        &CompressorEngine::threshold,       &CompressorEngine::ratio,
    &CompressorEngine::attack,      &CompressorEngine::attackModifier,  &CompressorEngine::release,
    &CompressorEngine::releaseModifier, &CompressorEngine::color,       &CompressorEngine::mix,
    &CompressorEngine::sidechainHpf, &CompressorEngine::sidechainSource, &CompressorEngine::autoGain,
    &CompressorEngine::output,      &CompressorEngine::stereoLink,      &CompressorEngine::autoRelease,
    &CompressorEngine::timeMode,    &CompressorEngine::attackMs,        &CompressorEngine::releaseMs,
    &CompressorEngine::oversampling, &CompressorEngine::sidechainHpfSlope, &CompressorEngine::learnTargetGr,
    &CompressorEngine::harmonics,
};
constexpr int kNumParamCopies = sizeof(kParamCopies) / sizeof(kParamCopies[0]);

// The engine field behind an editor-only id; anything unknown reads editSide.
double CompressorEngine::*EditorField(int id) {
    static constexpr double CompressorEngine::*kFields[] = {
        &CompressorEngine::analogAmount, &CompressorEngine::analogUnit,   &CompressorEngine::mains60Hz,
        &CompressorEngine::groove,       &CompressorEngine::swing,        &CompressorEngine::accent,
        &CompressorEngine::accentTarget,  // 22..28
    };
    static constexpr double CompressorEngine::*kMatrixFields[] = {
        &CompressorEngine::msMode,        &CompressorEngine::msListen,      &CompressorEngine::midGain,
        &CompressorEngine::sideGain,      &CompressorEngine::sideThreshold, &CompressorEngine::sideRatio,
        &CompressorEngine::sideAttack,    &CompressorEngine::sideAttackModifier, &CompressorEngine::sideRelease,
        &CompressorEngine::sideReleaseModifier, &CompressorEngine::sideColor, &CompressorEngine::sideMix,
    };  // 32..43
    if (id == 15) return &CompressorEngine::typeOption;
    if (id >= 22 && id <= 28) return kFields[id - 22];
    if (id == 30) return &CompressorEngine::softClip;
    if (id >= 32 && id <= 43) return kMatrixFields[id - 32];
    return &CompressorEngine::editSide;
}

// Controls 2..9 have Side copies 36..43.
bool HasSideCopy(int id) { return id >= 2 && id <= 9; }

double SteadySeconds() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 1e9;
}

}  // namespace

ViewLayout ComputeLayout(const IRECT& b, double canvasHeight) {
    ViewLayout l;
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
    if (plugin && plugin->NParams() < kNumParamCopies) plugin = nullptr;
}

double OrvelView::ParamValue(int param) const {
    if (plugin) return plugin->GetParam(param)->Value();
    return engine->*kParamCopies[param];
}

double OrvelView::GetControlValue(int id) const {
    const int param = ParamForControl(id);
    if (param >= 0) return ParamValue(param);
    return engine->*EditorField(id);
}

double OrvelView::DisplayValue(int id) const {
    const double v = GetControlValue(id);
    if (id == kCtlAttack || id == kCtlSideAttack) return std::max(v, AttackFloor(shownType));
    return v;
}

double OrvelView::NormalisedPosition(int id) const {
    const ControlSpec range = ControlSpecOf(id, extendedEditor);
    const double v = DisplayValue(editSideActive && HasSideCopy(id) ? id + 34 : id);
    if (id == kCtlAttackTimeMs || id == kCtlReleaseTimeMs)
        return std::log(v / range.minValue) / std::log(range.maxValue / range.minValue);
    return (v - range.minValue) / (range.maxValue - range.minValue);
}

void OrvelView::SetControlValue(int id, double value) {
    if (editSideActive && HasSideCopy(id)) id += 34;
    if (id < 1 || id >= kNumControls) return;
    value = ConstrainControlValue(id, value, shownType, extendedEditor);
    if (std::fabs(value - GetControlValue(id)) < 1e-5) return;

    const int param = ParamForControl(id);
    if (param < 0) {
        // Editor-only settings live in the engine; the next block's set-up applies them.
        engine->*EditorField(id) = value;
        engine->setupRequest = 1;
        return;
    }
    if (!plugin || !delegate) return;  // a read-only view has nowhere to send to
    if (id == kCtlType) shownType = ShownTypeFor(value, extendedEditor);
    const double normalized = plugin->GetParam(param)->ToNormalized(value);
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
    for (const HitRect& r : hitRects)
        if (dx >= r.x && dx < r.x + r.w && dy >= r.y && dy < r.y + r.h) hit = r.id;
    return hit;
}

void OrvelView::AddHitRect(int id, double x, double y, double w, double h) { hitRects.push_back({id, x, y, w, h}); }

void OrvelView::RefreshState() {
    layout = ComputeLayout(GetRECT(), CanvasHeight());
    hitRects.clear();
    shownType = ShownTypeFor(ParamValue(0), extendedEditor);
    msModeShown = GetControlValue(32);
    editSideShown = GetControlValue(44);
    editSideActive = SelectorIs(msModeShown, 3) || (SelectorIs(msModeShown, 1) && On(editSideShown));
}

void OrvelView::Draw(IGraphics& g) {
    graphics = &g;
    RefreshState();
    DrawMainPanel();
    graphics = nullptr;
}

}  // namespace orvel
