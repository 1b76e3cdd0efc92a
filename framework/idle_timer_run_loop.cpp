// Linux: the host's run loop drives the timer; the private thread until one is offered.
#include "framework/idle_timer.h"

namespace iplug {

struct IdleTimer::ThreadTimer {};

bool IdleTimer::OfferRunLoop(vst3::FUnknown* context) {
    if (mRunLoop) return true;
    auto runLoop = vst3::queryAs<vst3::Linux::IRunLoop>(context);
    if (!runLoop) return false;
    auto handler = vst3::IPtr<TimerCallback>::adopt(new TimerCallback(mTick));
    if (runLoop->registerTimer(handler.get(), kIntervalMs) != vst3::kResultOk) {
        handler->Detach();
        return false;  // e.g. a validator's run loop that implements nothing
    }
    StopThread();
    mRunLoop = std::move(runLoop);
    mHandler = std::move(handler);
    return true;
}

void IdleTimer::EnsureRunning() {
    if (mRunLoop || mThread.joinable()) return;
    StartThread();
}

void IdleTimer::Stop() {
    StopThread();
    if (mHandler) {
        mHandler->Detach();
        if (mRunLoop) mRunLoop->unregisterTimer(mHandler.get());
    }
    mHandler.reset();
    mRunLoop.reset();
}

}  // namespace iplug
