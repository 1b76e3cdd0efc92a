/*
 * Passes the host's window calls to one editor session and sends the session's size requests back
 * through the host's plug frame. The frame also supplies the run loop that attached() gives the
 * session, so setFrame has to come before attached for the loop to be there. The plug-in is told
 * of the view only between a successful open and a close, and the view's reference keeps the
 * plug-in alive throughout.
 */
#include "vst3_face/plug_view.h"

#include <cstring>

#include "vst3_face/plug_vst3.h"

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

PlugView::PlugView(IPlugVST3& plug, float zoom) : mPlug(plug), mSession(plug.Core(), zoom) {
    static_cast<IComponent&>(mPlug).addRef();
    mSession.mRequestSize = [this](int w, int h) {
        // With no frame set there is no host to ask, which the session can tell apart from a host
        // that said no.
        if (!mFrame) return EditorSession::EResize::kNoHost;
        ViewRect rect{0, 0, w, h};
        return mFrame->resizeView(this, &rect) == kResultTrue ? EditorSession::EResize::kAccepted
                                                              : EditorSession::EResize::kRefused;
    };
}

PlugView::~PlugView() {
    // Close comes before the release, which may destroy the plug-in and with it the core the
    // session was built on.
    mSession.Close();
    mPlug.OnViewClosed(this);
    static_cast<IComponent&>(mPlug).release();
}

tresult PlugView::isPlatformTypeSupported(FIDString type) { return IsOurPlatform(type) ? kResultTrue : kResultFalse; }

tresult PlugView::attached(void* parent, FIDString type) {
    // A view that is already open refuses a second parent.
    if (!parent || !IsOurPlatform(type) || mSession.IsOpen()) return kResultFalse;
    if (!mSession.Open(parent, mRunLoop.get())) return kResultFalse;
    // Reported only after a successful open, so a failed attach leaves the plug-in without an open
    // view.
    mPlug.OnViewOpened(this);
    return kResultOk;
}

tresult PlugView::removed() {
    mSession.Close();
    mPlug.OnViewClosed(this);
    return kResultOk;
}

tresult PlugView::onWheel(float) { return kResultFalse; }
// Hosts that keep the keyboard pass keys here; only an open text field takes any.
tresult PlugView::onKeyDown(char16 key, int16, int16) { return mSession.OnKey(key) ? kResultTrue : kResultFalse; }
tresult PlugView::onKeyUp(char16, int16, int16) { return kResultFalse; }

tresult PlugView::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    *size = ViewRect{0, 0, mSession.Width(), mSession.Height()};
    return kResultOk;
}

tresult PlugView::onSize(ViewRect* newSize) {
    if (!newSize) return kInvalidArgument;
    return mSession.Resize(newSize->getWidth(), newSize->getHeight()) ? kResultOk : kResultFalse;
}

tresult PlugView::setContentScaleFactor(ScaleFactor factor) {
    return mSession.SetHostScale(factor) ? kResultTrue : kResultFalse;
}

tresult PlugView::findParameter(int32 xPos, int32 yPos, ParamID& resultTag) {
    const int param = mSession.ParamAt(xPos, yPos);
    // Negative means no parameter at that point; resultTag is then left untouched.
    if (param < 0) return kResultFalse;
    resultTag = static_cast<ParamID>(param);
    return kResultTrue;
}

tresult PlugView::onFocus(TBool) { return kResultOk; }

tresult PlugView::setFrame(IPlugFrame* frame) {
    mFrame = IPtr<IPlugFrame>(frame);
    // Keep our own hold on the run loop: on close the host detaches the frame first.
    if (frame) mRunLoop = Vst3RunLoop::Of(frame);
    return kResultOk;
}

tresult PlugView::canResize() { return kResultTrue; }

tresult PlugView::checkSizeConstraint(ViewRect* rect) {
    if (!rect) return kInvalidArgument;
    int w = rect->getWidth(), h = rect->getHeight();
    mSession.ConstrainSize(w, h);
    // The top left corner stays put: with left 10 and a constrained width of 400, right becomes
    // 410.
    rect->right = rect->left + w;
    rect->bottom = rect->top + h;
    return kResultTrue;
}

}  // namespace iplug
