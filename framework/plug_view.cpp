#include "framework/plug_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "framework/iplug_vst3.h"

namespace iplug {

using namespace vst3;
using igraphics::IGraphics;

namespace {

#if defined(_WIN32)
constexpr FIDString kOurPlatform = kPlatformTypeHWND;
#else
constexpr FIDString kOurPlatform = kPlatformTypeX11EmbedWindowID;
#endif

bool IsOurPlatform(FIDString type) { return type && std::strcmp(type, kOurPlatform) == 0; }

float HostRange(float factor) { return std::clamp(factor, PlugView::kMinHostScale, PlugView::kMaxHostScale); }

}  // namespace

PlugView::PlugView(IPlugVST3& plug, int width, int height, float zoom)
    : mPlug(plug), mDesignWidth(std::max(1, width)), mDesignHeight(std::max(1, height)), mZoom(zoom) {
    static_cast<IComponent&>(mPlug).addRef();
    // Where hosts send no factor (most on Windows), the screen's DPI decides from the start,
    // so that the first getSize already answers the size the window will have.
    if (const float screen = EditorWindow::SystemScale(); screen > 0) mHostScale = HostRange(screen);
    mScale = std::clamp(mHostScale * mZoom, IGraphics::kMinDrawScale, IGraphics::kMaxDrawScale);
    const ViewRect size = SizeFor(mScale);
    mWidth = size.getWidth();
    mHeight = size.getHeight();
}

PlugView::~PlugView() {
    Close();
    static_cast<IComponent&>(mPlug).release();
}

tresult PlugView::isPlatformTypeSupported(FIDString type) { return IsOurPlatform(type) ? kResultTrue : kResultFalse; }

tresult PlugView::attached(void* parent, FIDString type) {
    if (!parent || !IsOurPlatform(type)) return kResultFalse;
    if (mWindow) return kResultFalse;
    mGraphics = mPlug.MakeEditorGraphics();
    if (!mGraphics) return kResultFalse;
    if (!mGraphics->SetDrawScale(mScale, mWidth, mHeight)) {
        Close();
        return kResultFalse;
    }
    mWindow = EditorWindow::Create(parent, *mGraphics, mRunLoop.get());
    if (!mWindow) {
        Close();
        return kResultFalse;
    }
    if (mRunLoop) mPlug.OfferEditorRunLoop(mRunLoop.get());
    mPlug.OnEditorOpened(this);
    mWindow->OnScreenScaleChanged([this](float factor) { OnScreenScale(factor); });
    // The parent's screen may differ from the system's.
    OnScreenScale(mWindow->ScreenScale());
    return kResultOk;
}

tresult PlugView::removed() {
    Close();
    return kResultOk;
}

void PlugView::Close() {
    // The window unregisters its timer and handler through the run loop before the
    // graphics it draws goes away.
    const bool wasOpen = mWindow || mGraphics;
    mWindow.reset();
    mGraphics.reset();
    if (wasOpen) mPlug.OnEditorClosed();
}

tresult PlugView::onWheel(float) { return kResultFalse; }
// Hosts that keep the keyboard pass keys here; only an open text field takes any.
tresult PlugView::onKeyDown(char16 key, int16, int16) {
    using EKey = IGraphics::EKey;
    if (!mGraphics || !mGraphics->IsTextEntryOpen() || key == 0) return kResultFalse;
    if (key == u'\r' || key == u'\n') return mGraphics->OnTextEntryKey(EKey::kEnter) ? kResultTrue : kResultFalse;
    if (key == 0x1B) return mGraphics->OnTextEntryKey(EKey::kEscape) ? kResultTrue : kResultFalse;
    if (key == 0x08) return mGraphics->OnTextEntryKey(EKey::kBackspace) ? kResultTrue : kResultFalse;
    if (key < 0x20 || (key >= 0xD800 && key <= 0xDFFF)) return kResultFalse;
    std::string utf8;
    if (key < 0x80) {
        utf8 += static_cast<char>(key);
    } else if (key < 0x800) {
        utf8 += static_cast<char>(0xC0 | (key >> 6));
        utf8 += static_cast<char>(0x80 | (key & 0x3F));
    } else {
        utf8 += static_cast<char>(0xE0 | (key >> 12));
        utf8 += static_cast<char>(0x80 | ((key >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (key & 0x3F));
    }
    return mGraphics->OnTextEntryKey(EKey::kText, utf8) ? kResultTrue : kResultFalse;
}
tresult PlugView::onKeyUp(char16, int16, int16) { return kResultFalse; }

tresult PlugView::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    *size = ViewRect{0, 0, mWidth, mHeight};
    return kResultOk;
}

ViewRect PlugView::SizeFor(float scale) const {
    return ViewRect{0, 0, IGraphics::ScaledSide(mDesignWidth, scale), IGraphics::ScaledSide(mDesignHeight, scale)};
}

// The host's size is drawn as given: the scale follows its width.
tresult PlugView::onSize(ViewRect* newSize) {
    if (!newSize) return kInvalidArgument;
    return Apply(*newSize) ? kResultOk : kResultFalse;
}

bool PlugView::Apply(const ViewRect& rect) {
    const int w = rect.getWidth(), h = rect.getHeight();
    if (w <= 0 || h <= 0) return false;
    const float scale = static_cast<float>(w) / static_cast<float>(mDesignWidth);
    if (!(scale >= IGraphics::kMinDrawScale && scale <= IGraphics::kMaxDrawScale)) return false;
    // Out of proportion (a host that skipped checkSizeConstraint): refused, not stretched.
    if (std::abs(h - IGraphics::ScaledSide(mDesignHeight, scale)) > 1) return false;
    if (w == mWidth && h == mHeight && scale == mScale) return true;
    if (mGraphics && !mGraphics->SetDrawScale(scale, w, h)) return false;
    mScale = scale;
    mWidth = w;
    mHeight = h;
    if (mWindow) mWindow->FitToGraphics();
    return true;
}

void PlugView::Request(float scale) {
    scale = std::clamp(scale, IGraphics::kMinDrawScale, IGraphics::kMaxDrawScale);
    ViewRect rect = SizeFor(scale);
    if (rect.getWidth() == mWidth && rect.getHeight() == mHeight) return;
    if (!mWindow) {  // closed: the next getSize and attached take it
        Apply(rect);
        return;
    }
    // The host resizes its window and calls onSize; one that agreed without calling it
    // still gets the editor at that size.
    if (!mFrame || mFrame->resizeView(this, &rect) != kResultTrue) {
        if (!mFrame) Apply(rect);
        return;
    }
    if (mWidth != rect.getWidth() || mHeight != rect.getHeight()) Apply(rect);
}

tresult PlugView::setContentScaleFactor(ScaleFactor factor) {
    if (!(factor >= kMinHostScale && factor <= kMaxHostScale)) return kResultFalse;
    mHostSentScale = true;
    mHostScale = factor;
    Request(mHostScale * mZoom);
    return kResultTrue;
}

void PlugView::OnScreenScale(float factor) {
    if (mHostSentScale || !(factor > 0)) return;
    mHostScale = HostRange(factor);
    Request(mHostScale * mZoom);
}

void PlugView::SetZoom(float zoom) {
    if (!(zoom > 0)) return;
    mZoom = zoom;
    Request(mHostScale * mZoom);
}

tresult PlugView::findParameter(int32 xPos, int32 yPos, ParamID& resultTag) {
    if (!mGraphics) return kResultFalse;
    const float x = xPos / mScale, y = yPos / mScale;
    const igraphics::IControl* control = mGraphics->GetControlAt(x, y);
    const int param = control ? control->GetParamIdxAt(x, y) : -1;
    if (param < 0) return kResultFalse;
    resultTag = static_cast<ParamID>(param);
    return kResultTrue;
}

tresult PlugView::onFocus(TBool) { return kResultOk; }

tresult PlugView::setFrame(IPlugFrame* frame) {
    mFrame = IPtr<IPlugFrame>(frame);
    // Keep our own reference to the run loop: on close the host detaches the frame first.
    if (frame) mRunLoop = queryAs<Linux::IRunLoop>(frame);
    return kResultOk;
}

tresult PlugView::canResize() { return kResultTrue; }

// Any size the host proposes becomes the largest of our proportions inside it, within
// 75 % to 300 % of the host's factor.
tresult PlugView::checkSizeConstraint(ViewRect* rect) {
    if (!rect) return kInvalidArgument;
    const double fit = std::min(double(rect->getWidth()) / mDesignWidth, double(rect->getHeight()) / mDesignHeight);
    const float low = std::max(IGraphics::kMinDrawScale, mHostScale * kMinUserScale);
    const float high = std::min(IGraphics::kMaxDrawScale, mHostScale * kMaxUserScale);
    const float scale = std::clamp(std::isfinite(fit) ? static_cast<float>(fit) : 1.f, low, high);
    const ViewRect size = SizeFor(scale);
    rect->right = rect->left + size.getWidth();
    rect->bottom = rect->top + size.getHeight();
    return kResultTrue;
}

}  // namespace iplug
