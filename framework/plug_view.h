// The editor view a host embeds: one drawing context, one platform window, drawn at the
// host's content scale times the user's zoom.
#pragma once

#include <memory>

#include "framework/editor_window.h"
#include "framework/igraphics/igraphics.h"
#include "vst3/context_menu.h"
#include "vst3/linux_runloop.h"
#include "vst3/ptr.h"
#include "vst3/ref_counted.h"
#include "vst3/view.h"

namespace iplug {

class IPlugVST3;

class PlugView final
    : public vst3::RefCounted<vst3::IPlugView, vst3::IPlugViewContentScaleSupport, vst3::IParameterFinder> {
public:
    // `width` x `height` is the design size (96 DPI, zoom 100 %); `zoom` the user's factor on top.
    PlugView(IPlugVST3& plug, int width, int height, float zoom);

    vst3::tresult VST3_API isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult VST3_API attached(void* parent, vst3::FIDString type) override;
    vst3::tresult VST3_API removed() override;
    vst3::tresult VST3_API onWheel(float distance) override;
    vst3::tresult VST3_API onKeyDown(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
    vst3::tresult VST3_API onKeyUp(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
    vst3::tresult VST3_API getSize(vst3::ViewRect* size) override;
    vst3::tresult VST3_API onSize(vst3::ViewRect* newSize) override;
    vst3::tresult VST3_API onFocus(vst3::TBool state) override;
    vst3::tresult VST3_API setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult VST3_API canResize() override;
    vst3::tresult VST3_API checkSizeConstraint(vst3::ViewRect* rect) override;

    // Host factors from 1 to 4 are taken; anything else is refused with kResultFalse.
    vst3::tresult VST3_API setContentScaleFactor(ScaleFactor factor) override;
    // The parameter under a point of the window, for the host's own menus.
    vst3::tresult VST3_API findParameter(vst3::int32 xPos, vst3::int32 yPos, vst3::ParamID& resultTag) override;

    // The user's zoom: the view asks the host for its new size.
    void SetZoom(float zoom);
    float Zoom() const { return mZoom; }
    // What is drawn now: design pixels to window pixels.
    float Scale() const { return mScale; }

    // The drawing context while attached, else null.
    igraphics::IGraphics* Graphics() const { return mGraphics.get(); }
    EditorWindow* Window() const { return mWindow.get(); }

    static constexpr float kMinHostScale = 1.f, kMaxHostScale = 4.f;
    // The range a user may drag the window to, as parts of the host's factor.
    static constexpr float kMinUserScale = 0.75f, kMaxUserScale = 3.f;

private:
    ~PlugView() override;
    void Close();
    vst3::ViewRect SizeFor(float scale) const;
    // Asks the host for the size of `scale`; without a window the size is just taken.
    void Request(float scale);
    // Draws at the size the host gave.
    bool Apply(const vst3::ViewRect& rect);
    void OnScreenScale(float factor);

    IPlugVST3& mPlug;  // kept alive by a reference this view holds
    const int mDesignWidth, mDesignHeight;
    float mHostScale = 1;         // the host's factor, else the screen's (Windows), else 1
    bool mHostSentScale = false;  // once the host spoke, the screen's factor no longer counts
    float mZoom = 1;
    float mScale = 1;
    int mWidth, mHeight;  // the size the host was told, which is the size drawn
    vst3::IPtr<vst3::IPlugFrame> mFrame;
    vst3::IPtr<vst3::Linux::IRunLoop> mRunLoop;
    std::unique_ptr<igraphics::IGraphics> mGraphics;
    std::unique_ptr<EditorWindow> mWindow;
};

}  // namespace iplug
