/*
 * Answers a view's resize requests under a mutex-guarded log and refusal switch, and passes run
 * loop queries on to the host's run loop.
 */
#include "host/plug_frame.h"

namespace host {

using namespace vst3;

IPtr<PlugFrame> PlugFrame::create(Linux::IRunLoop* runLoop) { return IPtr<PlugFrame>::adopt(new PlugFrame(runLoop)); }

tresult PlugFrame::queryInterface(const TUID iid, void** obj) {
    // Without a run loop the query falls through to the base class.
    if (runLoop_ && iid && tuidEqual(iid, Linux::IRunLoop::iid)) return runLoop_->queryInterface(iid, obj);
    return RefCounted<IPlugFrame>::queryInterface(iid, obj);
}

tresult PlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (!view || !newSize) return kInvalidArgument;
    {
        std::lock_guard lock(mutex_);
        // Logged before the refusal check, so resizeRequests lists refused sizes too.
        requests_.push_back(*newSize);
        if (refuse_) return kResultFalse;
    }
    // Outside the lock: the view may ask again from inside onSize.
    ViewRect size = *newSize;
    return view->onSize(&size) == kResultOk ? kResultTrue : kResultFalse;
}

void PlugFrame::refuseResize(bool refuse) {
    std::lock_guard lock(mutex_);
    refuse_ = refuse;
}

std::vector<ViewRect> PlugFrame::resizeRequests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace host
