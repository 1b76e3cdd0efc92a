#include "framework/plug_view.h"

#include <cstring>

#include "framework/iplug_vst3.h"

namespace iplug {

using namespace vst3;

namespace {

#if defined(_WIN32)
constexpr FIDString kOurPlatform = kPlatformTypeHWND;
#else
constexpr FIDString kOurPlatform = kPlatformTypeX11EmbedWindowID;
#endif

bool IsOurPlatform(FIDString type) { return type && std::strcmp(type, kOurPlatform) == 0; }

}  // namespace

PlugView::PlugView(IPlugVST3& plug, int width, int height) : mPlug(plug), mWidth(width), mHeight(height) {
    static_cast<IComponent&>(mPlug).addRef();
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
    mWindow = EditorWindow::Create(parent, *mGraphics, mRunLoop.get());
    if (!mWindow) {
        Close();
        return kResultFalse;
    }
    if (mRunLoop) mPlug.OfferEditorRunLoop(mRunLoop.get());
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
tresult PlugView::onKeyDown(char16, int16, int16) { return kResultFalse; }
tresult PlugView::onKeyUp(char16, int16, int16) { return kResultFalse; }

tresult PlugView::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    *size = ViewRect{0, 0, mWidth, mHeight};
    return kResultOk;
}

// The editor has one size; the host cannot change it.
tresult PlugView::onSize(ViewRect* newSize) {
    if (!newSize) return kInvalidArgument;
    return newSize->getWidth() == mWidth && newSize->getHeight() == mHeight ? kResultOk : kResultFalse;
}

tresult PlugView::onFocus(TBool) { return kResultOk; }

tresult PlugView::setFrame(IPlugFrame* frame) {
    mFrame = IPtr<IPlugFrame>(frame);
    // Keep our own reference to the run loop: on close the host detaches the frame first.
    if (frame) mRunLoop = queryAs<Linux::IRunLoop>(frame);
    return kResultOk;
}

tresult PlugView::canResize() { return kResultFalse; }

tresult PlugView::checkSizeConstraint(ViewRect* rect) {
    if (!rect) return kInvalidArgument;
    rect->right = rect->left + mWidth;
    rect->bottom = rect->top + mHeight;
    return kResultTrue;
}

}  // namespace iplug
