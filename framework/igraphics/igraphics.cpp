/*
 * Owns the attached controls, routes pointer events to them and draws them each frame through the
 * operations a back-end supplies. A press stores the control it hit in mCaptured, and later drags
 * and the release follow that pointer. A popup menu and a text field are single slots: a request
 * fills one, and the window layer's answer or key empties it. Opening or closing the field and
 * changing the scale set mRedrawAll, which the next Draw consumes to repaint every control.
 */
#include "framework/igraphics/igraphics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/igraphics/open_url.h"
#include "framework/igraphics/svg_picture.h"

namespace iplug::igraphics {

IGraphics::IGraphics(int width, int height, int fps)
    : mWidth(std::max(1, width)),
      mHeight(std::max(1, height)),
      mFPS(std::max(1, fps)),
      mPixelWidth(mWidth),
      mPixelHeight(mHeight) {}

IGraphics::~IGraphics() = default;

// Rounds to the nearest pixel, halves away from zero: 301 at 1.5 is 451.5 and gives 452. A side
// never falls below 1, so a tiny design still has a surface.
int IGraphics::ScaledSide(int side, float scale) {
    return std::max(1, static_cast<int>(std::lround(side * double(scale))));
}

bool IGraphics::SetDrawScale(float scale, int pixelWidth, int pixelHeight) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(scale >= kMinDrawScale && scale <= kMaxDrawScale)) return false;
    const int w = ScaledSide(mWidth, scale), h = ScaledSide(mHeight, scale);
    if (pixelWidth <= 0) pixelWidth = w;
    if (pixelHeight <= 0) pixelHeight = h;
    // One pixel short passes as a difference in rounding: where 452 is computed, 451 is accepted
    // and 450 refused.
    if (pixelWidth < w - 1 || pixelHeight < h - 1) return false;
    // Whole pixels, so that lines stay as sharp as without a margin.
    const float ox = pixelWidth - w > 1 ? std::floor((pixelWidth - w) / 2.f) : 0.f;
    // One pixel to spare counts as rounding and leaves the origin at 0. With 452 needed and 457
    // given, the origin is floor(2.5) = 2 and 3 pixels remain below.
    const float oy = pixelHeight - h > 1 ? std::floor((pixelHeight - h) / 2.f) : 0.f;
    // The origin follows from these three values and the fixed design size, so it is unchanged as
    // well and no repaint is needed.
    if (scale == mDrawScale && pixelWidth == mPixelWidth && pixelHeight == mPixelHeight) return true;
    // The members change only after the back-end has its surface, so a failure leaves size, scale
    // and origin agreeing with the old one.
    if (!ResizeSurface(pixelWidth, pixelHeight, scale, ox, oy)) return false;
    mDrawScale = scale;
    mPixelWidth = pixelWidth;
    mPixelHeight = pixelHeight;
    mOriginX = ox;
    mOriginY = oy;
    mRedrawAll = true;
    return true;
}

bool IGraphics::OpenURL(const char* url) { return LaunchURL(url); }

ISVG IGraphics::LoadSVG(const char* name, const void* data, int dataSize, const char* /*units*/, float dpi) {
    if (data == nullptr || dataSize <= 0) return {};
    std::optional<SvgPicture> picture =
        SvgPicture::Read(std::string_view(static_cast<const char*>(data), static_cast<size_t>(dataSize)), dpi);
    if (!picture) return {};
    // Read before the picture is moved from on the next line.
    const float w = picture->Width(), h = picture->Height();
    return ISVG(std::make_shared<const SvgPicture>(std::move(*picture)), name ? name : "", w, h);
}

void IGraphics::DrawSVG(const ISVG& svg, const IRECT& bounds) {
    const SvgPicture* picture = svg.Picture();
    const bool finite =
        std::isfinite(bounds.L) && std::isfinite(bounds.T) && std::isfinite(bounds.R) && std::isfinite(bounds.B);
    // The finite test is needed beside the size test: a NaN width is not <= 0 and would slip
    // through.
    if (!picture || !finite || bounds.W() <= 0 || bounds.H() <= 0) return;
    const SvgPlacement at = PlaceSvg(*picture, bounds);
    std::vector<SvgPoint> placed;
    for (const SvgShape& shape : picture->Shapes()) {
        // All polygons of a shape go into one path, so the winding rule sees them together and an
        // inner one wound the other way leaves a hole.
        PathClear();
        bool any = false;
        for (const std::vector<SvgPoint>& polygon : shape.polygons) {
            placed.clear();
            bool inside = true;
            for (const SvgPoint& p : polygon) {
                const SvgPoint q{static_cast<float>(p.x * at.scale + at.dx),
                                 static_cast<float>(p.y * at.scale + at.dy)};
                inside = inside && q.x >= bounds.L && q.x <= bounds.R && q.y >= bounds.T && q.y <= bounds.B;
                placed.push_back(q);
            }
            // The bounds are convex, so a polygon with every corner inside lies wholly inside and
            // needs no clipping.
            if (!inside) placed = ClipPolygon(placed, bounds);
            if (placed.size() < 3) continue;
            PathMoveTo(placed[0].x, placed[0].y);
            for (size_t i = 1; i < placed.size(); ++i) PathLineTo(placed[i].x, placed[i].y);
            PathClose();
            any = true;
        }
        if (any) PathFill(shape.color);
    }
    PathClear();
}

void IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int initialIdx) {
    // Only the addresses are kept: control and menu must live until CompletePopupMenu. A second
    // request replaces an unanswered one.
    mPendingMenu = PopupMenuRequest{&control, &menu, bounds, initialIdx};
}

void IGraphics::CompletePopupMenu(int chosenIdx) {
    if (!mPendingMenu) return;
    // Cleared first: the control may well ask for another menu from its handler.
    const PopupMenuRequest request = *mPendingMenu;
    mPendingMenu.reset();
    const IPopupMenu::Item* item = request.menu->GetItem(chosenIdx);
    if (item && item->IsChoosable()) {
        request.menu->SetChosenItemIdx(chosenIdx);
        request.control->OnPopupMenuSelection(request.menu, chosenIdx);
    } else {
        request.menu->SetChosenItemIdx(-1);
        request.control->OnPopupMenuSelection(nullptr, -1);
    }
}

IControl* IGraphics::AttachControl(IControl* control) {
    if (!control) return nullptr;
    control->mGraphics = this;
    // The list becomes the owner, so the control must come from new and be attached only once.
    mControls.emplace_back(control);
    return control;
}

bool IGraphics::Draw() {
    bool drew = false;
    // Cleared before drawing, so a full redraw requested by a control while it draws is kept for
    // the next frame.
    const bool all = std::exchange(mRedrawAll, false);
    // The margins of a surface larger than the drawing.
    if (all && (mOriginX > 0 || mOriginY > 0))
        FillRect(mBackground, IRECT(DesignX(0), DesignY(0), DesignX(static_cast<float>(mPixelWidth)),
                                    DesignY(static_cast<float>(mPixelHeight))));
    for (const auto& control : mControls) {
        // IsDirty is asked first so that every control is asked in each frame, even when all are
        // drawn anyway.
        if (!control->IsDirty() && !all) continue;
        control->Draw(*this);
        drew = true;
    }
    if (mTextEntry) {
        DrawTextEntry();
        drew = true;
    }
    return drew;
}

void IGraphics::CreateTextEntry(IControl& control, const IText& style, const IRECT& bounds, const std::string& text) {
    // The members not listed keep their defaults: text selected, no refusal, no flash. A field
    // already open is replaced without a call to its control.
    mTextEntry = TextEntry{&control, style, bounds, text};
    mRedrawAll = true;
}

const std::string& IGraphics::GetTextEntryText() const {
    static const std::string none;
    return mTextEntry ? mTextEntry->text : none;
}

void IGraphics::RefuseTextEntry(const std::string& why) {
    if (mTextEntry) mTextEntry->refusal = why;
}

const std::string& IGraphics::GetTextEntryRefusal() const {
    static const std::string none;
    return mTextEntry ? mTextEntry->refusal : none;
}

void IGraphics::CloseTextEntry() {
    if (!mTextEntry) return;
    mTextEntry.reset();
    mRedrawAll = true;  // what the field covered
}

bool IGraphics::OnTextEntryKey(EKey key, const std::string& utf8) {
    if (!mTextEntry) return false;
    std::string& text = mTextEntry->text;
    // Every key ends the selection, but the cases below still need to know whether there was one.
    const bool selected = std::exchange(mTextEntry->selected, false);
    mTextEntry->refusal.clear();
    switch (key) {
        case EKey::kText:
            if (selected) text.clear();
            for (char c : utf8)
                if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && text.size() < 64) text += c;
            break;
        case EKey::kBackspace:
            // With a selection this empties the text, and the two steps below find nothing left to
            // remove.
            if (selected) text.clear();
            // A whole UTF-8 sequence at a time.
            while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
            // Takes the lead byte or a plain ASCII character: for C3 A9 the loop removed A9 and
            // this removes C3.
            if (!text.empty()) text.pop_back();
            break;
        case EKey::kSelectAll: mTextEntry->selected = !text.empty(); break;
        // Returns at once because `text` refers into the field that was just destroyed.
        case EKey::kEscape: CloseTextEntry(); return true;
        case EKey::kEnter: {
            IControl* control = mTextEntry->control;
            // A copy, because the handler may close the field and destroy its text while still
            // reading the argument.
            const std::string typed = text;
            if (control->OnTextEntryCompletion(typed)) {
                CloseTextEntry();
            } else if (mTextEntry) {
                // The field is tested again above because the handler may have closed it. The
                // count drops by one per drawn frame.
                mTextEntry->flashFrames = 12;
            }
            return true;
        }
    }
    mTextEntry->flashFrames = 0;
    return true;
}

void IGraphics::DrawTextEntry() {
    TextEntry& e = *mTextEntry;
    const bool flash = e.flashFrames > 0;
    if (flash) --e.flashFrames;
    const IColor border = flash ? IColor(255, 230, 80, 70) : e.style.mFGColor;
    FillRect(border, e.bounds);
    FillRect(IColor(255, 20, 20, 20), IRECT(e.bounds.L + 1, e.bounds.T + 1, e.bounds.R - 1, e.bounds.B - 1));
    IText style = e.style;
    style.mAlign = EAlign::Center;
    if (flash) style.mFGColor = border;
    const float width = MeasureText(style, e.text.c_str());
    // The text is centred, so its ends follow from the middle. For a field from 100 to 200 and a
    // width of 40, the text spans 130 to 170, the selection 128 to 172, and the caret stands at
    // 171.
    const float mid = (e.bounds.L + e.bounds.R) / 2, h = e.bounds.H();
    if (e.selected && !e.text.empty())
        FillRect(IColor(255, 62, 96, 150),
                 IRECT(mid - width / 2 - 2, e.bounds.T + h * 0.15f, mid + width / 2 + 2, e.bounds.B - h * 0.15f));
    DrawText(style, e.text.c_str(), e.bounds);
    // The caret after the text, where nothing is selected.
    const float x = mid + width / 2 + 1;
    if (!e.selected || e.text.empty()) DrawLine(style.mFGColor, x, e.bounds.T + h * 0.2f, x, e.bounds.B - h * 0.2f);
    // Why the text was refused, under the field.
    if (!e.refusal.empty()) {
        IText why = style;
        why.mFGColor = IColor(255, 230, 80, 70);
        why.mSize = style.mSize * 0.85f;
        // At least as wide as the field, and wider for a long message, with 4 design pixels spare
        // on each side.
        const float w = std::max(e.bounds.W(), MeasureText(why, e.refusal.c_str()) + 8);
        const IRECT box(mid - w / 2, e.bounds.B, mid + w / 2, e.bounds.B + h);
        FillRect(why.mFGColor, box);
        FillRect(IColor(255, 20, 20, 20), IRECT(box.L + 1, box.T, box.R - 1, box.B - 1));
        DrawText(why, e.refusal.c_str(), box);
    }
}

IControl* IGraphics::GetControlAt(float x, float y) const {
    // Backwards, since the last attached control is drawn on top.
    for (auto it = mControls.rbegin(); it != mControls.rend(); ++it)
        if ((*it)->GetRECT().Contains(x, y)) return it->get();
    return nullptr;
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod) {
    // A press beside an open field leaves it as Escape does.
    if (mTextEntry && !mTextEntry->bounds.Contains(x, y)) CloseTextEntry();
    mLastX = x;
    mLastY = y;
    mCaptured = GetControlAt(x, y);
    if (mCaptured) mCaptured->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod) {
    mLastX = x;
    mLastY = y;
    mCaptured = GetControlAt(x, y);
    if (mCaptured) mCaptured->OnMouseDblClick(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod) {
    IControl* target = mCaptured ? mCaptured : GetControlAt(x, y);
    mCaptured = nullptr;
    if (target) target->OnMouseUp(x, y, mod);
}

void IGraphics::OnMouseDrag(float x, float y, const IMouseMod& mod) {
    // Measured from the last press or drag, so the first drag after a press at x = 10 that arrives
    // at 13 reports 3.
    const float dX = x - mLastX, dY = y - mLastY;
    mLastX = x;
    mLastY = y;
    IControl* target = mCaptured ? mCaptured : GetControlAt(x, y);
    if (target) target->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float d) {
    // Ignores the capture: the wheel turns what lies under the pointer even during a drag.
    if (IControl* target = GetControlAt(x, y)) target->OnMouseWheel(x, y, mod, d);
}

}  // namespace iplug::igraphics
