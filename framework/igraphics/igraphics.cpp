#include "framework/igraphics/igraphics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/igraphics/open_url.h"
#include "framework/igraphics/svg_picture.h"

namespace iplug::igraphics {

IGraphics::IGraphics(int width, int height, int fps)
    : mWidth(std::max(1, width)), mHeight(std::max(1, height)), mFPS(std::max(1, fps)),
      mPixelWidth(mWidth), mPixelHeight(mHeight) {}

IGraphics::~IGraphics() = default;

int IGraphics::ScaledSide(int side, float scale) { return std::max(1, static_cast<int>(std::lround(side * double(scale)))); }

bool IGraphics::SetDrawScale(float scale, int pixelWidth, int pixelHeight) {
    if (!(scale >= kMinDrawScale && scale <= kMaxDrawScale)) return false;
    const int w = ScaledSide(mWidth, scale), h = ScaledSide(mHeight, scale);
    if (pixelWidth <= 0) pixelWidth = w;
    if (pixelHeight <= 0) pixelHeight = h;
    if (std::abs(pixelWidth - w) > 1 || std::abs(pixelHeight - h) > 1) return false;
    if (scale == mDrawScale && pixelWidth == mPixelWidth && pixelHeight == mPixelHeight) return true;
    if (!ResizeSurface(pixelWidth, pixelHeight, scale)) return false;
    mDrawScale = scale;
    mPixelWidth = pixelWidth;
    mPixelHeight = pixelHeight;
    mRedrawAll = true;
    return true;
}

bool IGraphics::OpenURL(const char* url) { return LaunchURL(url); }

ISVG IGraphics::LoadSVG(const char* name, const void* data, int dataSize, const char* /*units*/, float dpi) {
    if (data == nullptr || dataSize <= 0) return {};
    std::optional<SvgPicture> picture =
        SvgPicture::Read(std::string_view(static_cast<const char*>(data), static_cast<size_t>(dataSize)), dpi);
    if (!picture) return {};
    const float w = picture->Width(), h = picture->Height();
    return ISVG(std::make_shared<const SvgPicture>(std::move(*picture)), name ? name : "", w, h);
}

void IGraphics::DrawSVG(const ISVG& svg, const IRECT& bounds) {
    const SvgPicture* picture = svg.Picture();
    const bool finite =
        std::isfinite(bounds.L) && std::isfinite(bounds.T) && std::isfinite(bounds.R) && std::isfinite(bounds.B);
    if (!picture || !finite || bounds.W() <= 0 || bounds.H() <= 0) return;
    const SvgPlacement at = PlaceSvg(*picture, bounds);
    std::vector<SvgPoint> placed;
    for (const SvgShape& shape : picture->Shapes()) {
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
    mControls.emplace_back(control);
    return control;
}

bool IGraphics::Draw() {
    bool drew = false;
    const bool all = std::exchange(mRedrawAll, false);
    for (const auto& control : mControls) {
        if (!control->IsDirty() && !all) continue;
        control->Draw(*this);
        drew = true;
    }
    return drew;
}

IControl* IGraphics::GetControlAt(float x, float y) const {
    for (auto it = mControls.rbegin(); it != mControls.rend(); ++it)
        if ((*it)->GetRECT().Contains(x, y)) return it->get();
    return nullptr;
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod) {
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
    const float dX = x - mLastX, dY = y - mLastY;
    mLastX = x;
    mLastY = y;
    IControl* target = mCaptured ? mCaptured : GetControlAt(x, y);
    if (target) target->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float d) {
    if (IControl* target = GetControlAt(x, y)) target->OnMouseWheel(x, y, mod, d);
}

}  // namespace iplug::igraphics
