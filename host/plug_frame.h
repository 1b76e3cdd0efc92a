#pragma once
// The host's frame around a plug-in's view: answers resizeView as a host with a resizable
// window does (onSize with the new size), records what it was asked, and hands out the
// host's run loop on Linux.

#include <mutex>
#include <vector>

#include "vst3/linux_runloop.h"
#include "vst3/ptr.h"
#include "vst3/ref_counted.h"
#include "vst3/view.h"

namespace host {

class PlugFrame final : public vst3::RefCounted<vst3::IPlugFrame> {
public:
    // `runLoop` may be null (no run loop offered, as on Windows).
    static vst3::IPtr<PlugFrame> create(vst3::Linux::IRunLoop* runLoop = nullptr);

    vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    // Agrees and calls the view's onSize, unless told to refuse.
    vst3::tresult VST3_API resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

    // A host that keeps its window's size: resizeView answers kResultFalse.
    void refuseResize(bool refuse);
    std::vector<vst3::ViewRect> resizeRequests() const;

    ~PlugFrame() override = default;

private:
    explicit PlugFrame(vst3::Linux::IRunLoop* runLoop) : runLoop_(runLoop) {}

    vst3::IPtr<vst3::Linux::IRunLoop> runLoop_;
    mutable std::mutex mutex_;
    std::vector<vst3::ViewRect> requests_;
    bool refuse_ = false;
};

}  // namespace host
