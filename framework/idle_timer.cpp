/*
 * Runs the tick on a thread that waits out each interval on a condition variable, so StopThread
 * can cut the wait short and then join.
 */
#include "framework/idle_timer.h"

#include <chrono>

namespace iplug {

// The private thread, where no platform timer can be had.

void IdleTimer::StartThread() {
    mStopThread = false;
    mThread = std::thread([this] {
        std::unique_lock lock(mMutex);
        while (!mWake.wait_for(lock, std::chrono::milliseconds(kIntervalMs), [this] { return mStopThread; })) {
            // Unlocked during the tick, so StopThread can set its flag meanwhile.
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

}  // namespace iplug
