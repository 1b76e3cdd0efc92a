// Linux: the host's run loop drives the timer; the framework's thread until one is offered.
#include "framework/idle_timer.h"

namespace iplug {

struct IdleTimer::ThreadTimer {};

bool IdleTimer::OfferRunLoop(IRunLoop* runLoop) {
    if (mOnLoop) return true;
    if (!runLoop) return false;
    // Refused e.g. by a validator's run loop that implements nothing.
    auto registration = runLoop->AddTimer(kIntervalMs, mTick);
    if (!registration) return false;
    StopThread();
    mOnLoop = std::move(registration);
    return true;
}

void IdleTimer::EnsureRunning() {
    if (mOnLoop || mOnThread) return;
    StartThread();
}

void IdleTimer::Stop() {
    StopThread();
    mOnLoop.reset();
}

}  // namespace iplug
