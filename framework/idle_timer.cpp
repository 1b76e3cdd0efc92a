#include "framework/idle_timer.h"

#include <chrono>

namespace iplug {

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
    mStopThread = false;
    mThread = std::thread([this] {
        std::unique_lock lock(mMutex);
        while (!mWake.wait_for(lock, std::chrono::milliseconds(kIntervalMs), [this] { return mStopThread; })) {
            lock.unlock();
            mTick();
            lock.lock();
        }
    });
}

void IdleTimer::StopThread() {
    if (!mThread.joinable()) return;
    {
        std::lock_guard lock(mMutex);
        mStopThread = true;
    }
    mWake.notify_all();
    mThread.join();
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
