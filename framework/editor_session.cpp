#include "framework/editor_session.h"

#include <algorithm>
#include <cmath>

#include "framework/iplug.h"

namespace iplug {

using igraphics::IGraphics;

namespace {

float HostRange(float factor) { return std::clamp(factor, EditorSession::kMinHostScale, EditorSession::kMaxHostScale); }

}  // namespace

EditorSession::EditorSession(IPlug& plug, float zoom)
    : mPlug(plug),
      mDesignWidth(std::max(1, plug.EditorWidth())),
      mDesignHeight(std::max(1, plug.EditorHeight())),
      mZoom(zoom) {
    // Where hosts send no factor (most on Windows), the screen's DPI decides from the start,
    // so that the first size asked for is already the size the window will have.
    if (const float screen = EditorWindow::SystemScale(); screen > 0) mHostScale = HostRange(screen);
    mScale = std::clamp(mHostScale * mZoom, IGraphics::kMinDrawScale, IGraphics::kMaxDrawScale);
    SizeFor(mScale, mWidth, mHeight);
}

EditorSession::~EditorSession() { Close(); }

bool EditorSession::Open(void* parent, IRunLoop* runLoop) {
    if (!parent || mWindow) return false;
    mGraphics = mPlug.MakeEditorGraphics();
    if (!mGraphics) return false;
    if (!mGraphics->SetDrawScale(mScale, mWidth, mHeight)) {
        Close();
        return false;
    }
    mWindow = EditorWindow::Create(parent, *mGraphics, runLoop);
    if (!mWindow) {
        Close();
        return false;
    }
    mPlug.OnEditorOpened(this, runLoop);
    mWindow->OnScreenScaleChanged([this](float factor) { OnScreenScale(factor); });
    // The parent's screen may differ from the system's.
    OnScreenScale(mWindow->ScreenScale());
    return true;
}

void EditorSession::Close() {
    // The window unregisters its timer and reader before the graphics it draws goes away.
    const bool wasOpen = mWindow || mGraphics;
    mWindow.reset();
    mGraphics.reset();
    if (wasOpen) mPlug.OnEditorClosed();
}

bool EditorSession::OnKey(char16_t key) {
    using EKey = IGraphics::EKey;
    if (!mGraphics || !mGraphics->IsTextEntryOpen() || key == 0) return false;
    if (key == u'\r' || key == u'\n') return mGraphics->OnTextEntryKey(EKey::kEnter);
    if (key == 0x1B) return mGraphics->OnTextEntryKey(EKey::kEscape);
    if (key == 0x08) return mGraphics->OnTextEntryKey(EKey::kBackspace);
    if (key == 0x01) return mGraphics->OnTextEntryKey(EKey::kSelectAll);  // Ctrl+A as a character
    if (key < 0x20 || (key >= 0xD800 && key <= 0xDFFF)) return false;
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
    return mGraphics->OnTextEntryKey(EKey::kText, utf8);
}

void EditorSession::SizeFor(float scale, int& width, int& height) const {
    width = IGraphics::ScaledSide(mDesignWidth, scale);
    height = IGraphics::ScaledSide(mDesignHeight, scale);
}

bool EditorSession::Resize(int w, int h) {
    if (w <= 0 || h <= 0) return false;
    float scale = static_cast<float>(w) / static_cast<float>(mDesignWidth);
    // Out of proportion (a host that skipped the size constraint, or kept the size of a
    // drag): never stretched nor clipped, but drawn at the largest size of the editor's
    // proportion that fits, centred.
    if (std::abs(h - IGraphics::ScaledSide(mDesignHeight, scale)) > 1)
        scale = std::min(scale, static_cast<float>(h) / static_cast<float>(mDesignHeight));
    if (!(scale >= IGraphics::kMinDrawScale)) return false;
    scale = std::min(scale, IGraphics::kMaxDrawScale);
    if (w == mWidth && h == mHeight && scale == mScale) return true;
    if (mGraphics && !mGraphics->SetDrawScale(scale, w, h)) return false;
    mScale = scale;
    mWidth = w;
    mHeight = h;
    if (mWindow) mWindow->FitToGraphics();
    return true;
}

void EditorSession::Request(float scale) {
    scale = std::clamp(scale, IGraphics::kMinDrawScale, IGraphics::kMaxDrawScale);
    int w, h;
    SizeFor(scale, w, h);
    if (w == mWidth && h == mHeight) return;
    if (!mWindow) {  // closed: the next size asked for and the opening take it
        Resize(w, h);
        return;
    }
    // The host resizes its window and tells us the size; one that agreed without telling
    // still gets the editor at that size.
    const EResize answer = mRequestSize ? mRequestSize(w, h) : EResize::kNoHost;
    if (answer == EResize::kRefused) return;
    if (answer == EResize::kNoHost || mWidth != w || mHeight != h) Resize(w, h);
}

bool EditorSession::SetHostScale(float factor) {
    if (!(factor >= kMinHostScale && factor <= kMaxHostScale)) return false;
    mHostSentScale = true;
    mHostScale = factor;
    Request(mHostScale * mZoom);
    return true;
}

void EditorSession::OnScreenScale(float factor) {
    if (mHostSentScale || !(factor > 0)) return;
    mHostScale = HostRange(factor);
    Request(mHostScale * mZoom);
}

void EditorSession::SetZoom(float zoom) {
    if (!(zoom > 0)) return;
    mZoom = zoom;
    Request(mHostScale * mZoom);
}

int EditorSession::ParamAt(int xPos, int yPos) const {
    if (!mGraphics) return -1;
    const float x = mGraphics->DesignX(static_cast<float>(xPos)), y = mGraphics->DesignY(static_cast<float>(yPos));
    const igraphics::IControl* control = mGraphics->GetControlAt(x, y);
    return control ? control->GetParamIdxAt(x, y) : -1;
}

void EditorSession::ConstrainSize(int& width, int& height) const {
    const double fit = std::min(double(width) / mDesignWidth, double(height) / mDesignHeight);
    const float low = std::max(IGraphics::kMinDrawScale, mHostScale * kMinUserScale);
    const float high = std::min(IGraphics::kMaxDrawScale, mHostScale * kMaxUserScale);
    const float scale = std::clamp(std::isfinite(fit) ? static_cast<float>(fit) : 1.f, low, high);
    SizeFor(scale, width, height);
}

}  // namespace iplug
