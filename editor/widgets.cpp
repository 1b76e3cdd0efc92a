// Pen, text styles, palette and the widgets every panel part is built from.
#include <algorithm>
#include <cmath>

#include "editor/orvel_view.h"

namespace orvel {

using iplug::igraphics::EAlign;
using iplug::igraphics::IColor;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

// Palette components run from 0 to 1; they become 0 to 255 only when an IColor is made.
const OrvelView::Rgb OrvelView::kWindow{0.114, 0.114, 0.11};
const OrvelView::Rgb OrvelView::kPanel{0.149, 0.149, 0.141};

IColor OrvelView::WindowColour() {
    const auto channel = [](double c) { return static_cast<int>(std::lround(c * 255)); };
    return IColor(255, channel(kWindow.r), channel(kWindow.g), channel(kWindow.b));
}
const OrvelView::Rgb OrvelView::kBox{0.184, 0.184, 0.176};
const OrvelView::Rgb OrvelView::kLabelGrey{0.533, 0.529, 0.502};
const OrvelView::Rgb OrvelView::kTextGrey{0.706, 0.698, 0.663};
const OrvelView::Rgb OrvelView::kBright{0.945, 0.937, 0.91};
const OrvelView::Rgb OrvelView::kBadge{0.882, 0.573, 0.271};
const OrvelView::Rgb OrvelView::kMid{0.95, 0.80, 0.35};
const OrvelView::Rgb OrvelView::kSide{0.40, 0.72, 0.95};
const OrvelView::Rgb OrvelView::kClip{0.95, 0.38, 0.30};

namespace {

constexpr double kHairlineAlpha = 0.12;
// 2.356 rad either side of twelve o'clock, in single precision as the arcs are drawn.
constexpr float kKnobHalfSweepDeg = 2.356f * 180.f / 3.14159265f;

// Adding 0.5 before the cast rounds to the nearest step: 0.149 gives 37.995 and then 38. The clamp
// catches components slightly outside 0 to 1.
int Channel(double v) { return std::clamp(static_cast<int>(v * 255 + 0.5), 0, 255); }

}  // namespace

OrvelView::Rgb OrvelView::TypeAccent(Model type) {
    switch (type) {
        case Model::kOpto: return {0.93, 0.66, 0.22};
        case Model::kFet: return {0.25, 0.56, 0.90};
        case Model::kVariMu: return {0.82, 0.49, 0.29};
        case Model::kVca: return {0.72, 0.74, 0.78};
        case Model::kDiode: return {0.35, 0.74, 0.45};
        // Being the default, this also catches any value not named above, so a colour is always
        // returned.
        default: return {0.92, 0.30, 0.38};  // Stress
    }
}

// The pen is shared state that lasts until the next SetPen. Text, lines and rectangles all read
// it, so set it before drawing and expect helpers to leave it changed.
void OrvelView::SetPen(double r, double g, double b, double a) {
    penColour[0] = r;
    penColour[1] = g;
    penColour[2] = b;
    penColour[3] = a;
}

void OrvelView::SetPen(const Rgb& c, double a) { SetPen(c.r, c.g, c.b, a); }

void OrvelView::SetAccentPen(Model type, double a) { SetPen(TypeAccent(type), a); }

IColor OrvelView::PenColour() const {
    // The pen keeps alpha last, while IColor takes it first.
    return IColor(Channel(penColour[3]), Channel(penColour[0]), Channel(penColour[1]), Channel(penColour[2]));
}

namespace {

IText StyleText(int style, double scale, const IColor& colour, EAlign align) {
    const char* font = (style == 1 || style == 3) ? "Arial-Bold" : "Arial";
    // Any style other than 1, 2 or 3 falls to the regular 10.5 size. At a scale of 1, style 3
    // comes out as 15 * 0.86 = 12.9.
    const double size = style == 1 ? 18 : style == 2 ? 12 : style == 3 ? 15 : 10.5;
    return IText(static_cast<float>(size * scale * 0.86), colour, font, align);
}

}  // namespace

void OrvelView::Text(const std::string& s, double x, double y, double w, double h, EAlign align) {
    // Both corners are converted as points, so cells that share an edge also share its device
    // coordinate.
    const IRECT r(DeviceX(x), DeviceY(y), DeviceX(x + w), DeviceY(y + h));
    graphics->DrawText(StyleText(textStyle, layout.scale, PenColour(), align), s.c_str(), r);
}

// Measures with the current textStyle, so set that first. The result already includes
// layout.scale, unlike the x and w that Text takes.
float OrvelView::MeasureText(const std::string& s) {
    return graphics->MeasureText(StyleText(textStyle, layout.scale, PenColour(), EAlign::Near), s.c_str());
}

// The rectangle primitive works on whole device pixels so that frames stay crisp, and puts
// their edges on whole pixels of the screen: at a draw scale of 1.5 a frame is still a sharp
// line (two pixels wide), not one and a half blurred ones.
namespace {

// At a draw scale of 1.5, v = 3 lies at screen pixel 4.5, rounds to 5 and comes back as 3.33.
double OnScreenPixel(double v, double drawScale) { return std::round(v * drawScale) / drawScale; }

}  // namespace

void OrvelView::FillDeviceRect(double x, double y, double w, double h) {
    // Position and size are truncated separately, so a box keeps its size wherever it stands. A
    // size below 1 becomes 0 and draws nothing.
    const int ix = static_cast<int>(x), iy = static_cast<int>(y), iw = static_cast<int>(w), ih = static_cast<int>(h);
    if (iw <= 0 || ih <= 0) return;
    const double s = graphics->GetDrawScale();
    // The far edge is snapped as ix + iw rather than as a snapped width, so adjoining rectangles
    // meet without a gap or overlap.
    graphics->FillRect(
        PenColour(),
        IRECT(static_cast<float>(OnScreenPixel(ix, s)), static_cast<float>(OnScreenPixel(iy, s)),
              static_cast<float>(OnScreenPixel(ix + iw, s)), static_cast<float>(OnScreenPixel(iy + ih, s))));
}

void OrvelView::FrameDeviceRect(double x, double y, double w, double h) {
    const int ix = static_cast<int>(x), iy = static_cast<int>(y), iw = static_cast<int>(w), ih = static_cast<int>(h);
    if (iw <= 0 || ih <= 0) return;
    const IColor c = PenColour();
    const double s = graphics->GetDrawScale();
    const float l = static_cast<float>(OnScreenPixel(ix, s)), t = static_cast<float>(OnScreenPixel(iy, s));
    const float r = static_cast<float>(OnScreenPixel(ix + iw, s)), b = static_cast<float>(OnScreenPixel(iy + ih, s));
    // At a draw scale of 1.5 this is 2 / 1.5 = 1.33 units, which is two screen pixels; the max
    // keeps one pixel at very small scales.
    const float line = static_cast<float>(std::max(1.0, std::round(s)) / s);  // whole screen pixels
    // The side strips run between the top and bottom ones because the pen is often translucent,
    // and corners painted twice would look brighter. The size tests drop strips that a one or two
    // unit box has no room for.
    graphics->FillRect(c, IRECT(l, t, r, t + line));
    if (ih > 1) graphics->FillRect(c, IRECT(l, b - line, r, b));
    if (ih > 2) graphics->FillRect(c, IRECT(l, t + line, l + line, b - line));
    if (ih > 2 && iw > 1) graphics->FillRect(c, IRECT(r - line, t + line, r, b - line));
}

void OrvelView::FillRect(double x, double y, double w, double h) {
    FillDeviceRect(DeviceX(x), DeviceY(y), layout.scale * w, layout.scale * h);
}

void OrvelView::FrameRect(double x, double y, double w, double h) {
    FrameDeviceRect(DeviceX(x), DeviceY(y), layout.scale * w, layout.scale * h);
}

void OrvelView::Line(double x1, double y1, double x2, double y2) {
    graphics->DrawLine(PenColour(), DeviceX(x1), DeviceY(y1), DeviceX(x2), DeviceY(y2), 1.f);
}

// Leaves the pen on the hairline white, so callers choose a colour again before writing text.
void OrvelView::DrawPanelBox(double x, double y, double w, double h) {
    SetPen(kBox);
    FillRect(x, y, w, h);
    SetPen(1, 1, 1, kHairlineAlpha);
    FrameRect(x, y, w, h);
}

void OrvelView::DrawBox(double x, double y, double w, double h, int id) {
    DrawPanelBox(x, y, w, h);
    AddHitRect(id, x, y, w, h);
}

void OrvelView::DrawKnob(double cx, double cy, double r, double p, double ringAlpha, bool valueArc) {
    const float x = static_cast<float>(layout.originX + layout.scale * cx + 0.5);
    const float y = static_cast<float>(layout.originY + layout.scale * cy + 0.5);
    // Maps p to an angle with zero at twelve o'clock: 0.5 gives 0 and 0.75 gives 1.178 rad, about
    // 67.5 degrees. Values outside 0 to 1 stop at the ends of the sweep.
    const float end = static_cast<float>((std::clamp(p, 0.0, 1.0) * 4.712 - 2.356) * 180 / 3.14159265358979);
    SetPen(1, 1, 1, ringAlpha);
    const IColor ring = PenColour();
    // Both colours are fetched before drawing, since the pen holds one at a time; it is left on
    // the accent.
    SetAccentPen(ShownModel());
    const IColor accent = PenColour();
    // Three one-pixel arcs, each a pixel further in, build the ring's thickness. At small scales
    // the inner radii can reach zero and are skipped.
    for (int i = 0; i < 3; ++i) {
        const float radius = static_cast<float>(layout.scale * r - i);
        if (radius <= 0) continue;
        graphics->DrawArc(ring, x, y, radius, -kKnobHalfSweepDeg, kKnobHalfSweepDeg, 1.f);
    }
    if (!valueArc) return;
    for (int i = 0; i < 3; ++i) {
        const float radius = static_cast<float>(layout.scale * r - i);
        if (radius <= 0) continue;
        graphics->DrawArc(accent, x, y, radius, -kKnobHalfSweepDeg, end, 1.f);
    }
}

// The knob is centred 24 units in and the texts start at 44. Their width of w - 48 leaves 4 free
// on the right: a box 120 wide gives them 72.
void OrvelView::DrawKnobWidget(double x, double y, double w, double h, int id, const std::string& label,
                               const std::string& value, const std::string& sub) {
    DrawBox(x, y, w, h, id);
    DrawKnob(x + 24, y + h / 2, 14, NormalisedPosition(id));
    textStyle = 4;
    SetPen(kLabelGrey);
    Text(label, x + 44, y + 4, w - 48, 14);
    textStyle = 3;
    SetPen(kBright);
    Text(value, x + 44, y + 17, w - 48, 20);
    textStyle = 4;
    SetPen(kTextGrey);
    Text(sub, x + 44, y + 36, w - 48, 12);
}

// Takes no id and adds no hit rectangle, so the dimmed knob is a picture only. It keeps
// DrawKnobWidget's positions, so a control stays in place when it dims.
void OrvelView::DrawDimKnobWidget(double x, double y, double w, double h, const std::string& label,
                                  const std::string& value, const std::string& sub) {
    SetPen(kBox);
    FillRect(x, y, w, h);
    SetPen(1, 1, 1, 0.06);
    FrameRect(x, y, w, h);
    DrawKnob(x + 24, y + h / 2, 14, 0, 0.08, false);
    textStyle = 4;
    SetPen(1, 1, 1, 0.25);
    Text(label, x + 44, y + 4, w - 48, 14);
    textStyle = 3;
    SetPen(1, 1, 1, 0.3);
    Text(value, x + 44, y + 17, w - 48, 20);
    textStyle = 4;
    Text(sub, x + 44, y + 36, w - 48, 12);
}

// The text uses whatever textStyle the caller has set.
void OrvelView::DrawButton(double x, double y, double w, double h, const std::string& text, bool selected, int id,
                           bool enabled) {
    if (selected) {
        SetAccentPen(ShownModel(), 0.25);
        FillRect(x, y, w, h);
        SetAccentPen(ShownModel());
    } else {
        SetPen(1, 1, 1, kHairlineAlpha);
    }
    // Drawn in the pen the branch above left: the accent if selected, the hairline otherwise.
    FrameRect(x, y, w, h);
    // Disabled wins over selected for the text colour, though a selected button keeps its accent
    // fill and frame.
    SetPen(!enabled ? kLabelGrey : selected ? kBright : kTextGrey);
    Text(text, x, y, w, h);
    if (enabled) AddHitRect(id, x, y, w, h);
}

void OrvelView::DrawFooterBox(double x, double w, int id, const std::string& label, const std::string& value,
                              bool enabled) {
    // Footer boxes share footerY and a height of 30, so only x and w vary; footerY must be set
    // before this runs.
    DrawPanelBox(x, footerY, w, 30);
    textStyle = 4;
    SetPen(kLabelGrey);
    Text(label, x, footerY + 2, w, 12);
    textStyle = 2;
    SetPen(enabled ? kBright : kLabelGrey);
    Text(value, x, footerY + 14, w, 14);
    if (enabled) AddHitRect(id, x, footerY, w, 30);
}

}  // namespace orvel
