// The editor as a VST 3 host embeds it: the framework's editor session behind IPlugView,
// sized through the host's plug frame, driven by the frame's run loop.
#pragma once

#include <memory>

#include "framework/editor_session.h"
#include "vst3/context_menu.h"
#include "vst3/ptr.h"
#include "vst3/ref_counted.h"
#include "vst3/view.h"
#include "vst3_face/run_loop_vst3.h"

namespace iplug {

class IPlugVST3;

class PlugView final
    : public vst3::RefCounted<vst3::IPlugView, vst3::IPlugViewContentScaleSupport, vst3::IParameterFinder> {
public:
    // `zoom`: the user's factor on top of the host's.
    PlugView(IPlugVST3& plug, float zoom);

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

private:
    ~PlugView() override;

    IPlugVST3& mPlug;  // kept alive by a reference this view holds
    EditorSession mSession;
    vst3::IPtr<vst3::IPlugFrame> mFrame;
    std::shared_ptr<Vst3RunLoop> mRunLoop;
};

}  // namespace iplug
