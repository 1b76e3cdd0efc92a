// The editor view a host embeds: fixed size, one drawing context, one platform window.
#pragma once

#include <memory>

#include "framework/editor_window.h"
#include "framework/igraphics/igraphics.h"
#include "vst3/linux_runloop.h"
#include "vst3/ptr.h"
#include "vst3/ref_counted.h"
#include "vst3/view.h"

namespace iplug {

class IPlugVST3;

class PlugView final : public vst3::RefCounted<vst3::IPlugView> {
public:
    PlugView(IPlugVST3& plug, int width, int height);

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

    // The drawing context while attached, else null.
    igraphics::IGraphics* Graphics() const { return mGraphics.get(); }
    EditorWindow* Window() const { return mWindow.get(); }

private:
    ~PlugView() override;
    void Close();

    IPlugVST3& mPlug;  // kept alive by a reference this view holds
    int mWidth, mHeight;
    vst3::IPtr<vst3::IPlugFrame> mFrame;
    vst3::IPtr<vst3::Linux::IRunLoop> mRunLoop;
    std::unique_ptr<igraphics::IGraphics> mGraphics;
    std::unique_ptr<EditorWindow> mWindow;
};

}  // namespace iplug
