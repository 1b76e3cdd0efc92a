// Windows: a thread timer (SetTimer without a window) of the thread that starts the timer,
// which is the host's UI thread: its message loop calls us back there, as a run loop does
// on Linux. The framework's thread only if the thread timer cannot be made.
#include "framework/win32.h"

#include <atomic>
#include <map>
#include <utility>

#include "framework/idle_timer.h"

namespace iplug {

struct IdleTimer::ThreadTimer {
    std::function<void()> tick;
    DWORD thread = 0;
    UINT_PTR id = 0;
    std::atomic<bool> stopped{false};
};

namespace {

// Thread timers are told apart by thread and id; the callback has nothing else.
std::mutex gTimersMutex;
std::map<std::pair<DWORD, UINT_PTR>, std::shared_ptr<IdleTimer::ThreadTimer>> gTimers;

void CALLBACK ThreadTimerFired(HWND, UINT, UINT_PTR id, DWORD) {
    const std::pair key{GetCurrentThreadId(), id};
    std::shared_ptr<IdleTimer::ThreadTimer> timer;
    {
        std::lock_guard lock(gTimersMutex);
        const auto found = gTimers.find(key);
        if (found == gTimers.end()) return;
        timer = found->second;
        if (timer->stopped.load()) {
            // Stopped from another thread, which cannot kill this thread's timer.
            KillTimer(nullptr, id);
            gTimers.erase(found);
            return;
        }
    }
    timer->tick();
}

}  // namespace

// Windows hosts offer no run loop.
bool IdleTimer::OfferRunLoop(IRunLoop*) { return static_cast<bool>(mThreadTimer); }

void IdleTimer::EnsureRunning() {
    if (mThreadTimer || mOnThread) return;
    auto timer = std::make_shared<ThreadTimer>();
    timer->tick = mTick;
    timer->thread = GetCurrentThreadId();
    {
        std::lock_guard lock(gTimersMutex);
        timer->id = SetTimer(nullptr, 0, kIntervalMs, &ThreadTimerFired);
        if (timer->id != 0) gTimers[{timer->thread, timer->id}] = timer;
    }
    if (timer->id != 0) {
        mThreadTimer = std::move(timer);
        return;
    }
    StartThread();
}

void IdleTimer::Stop() {
    StopThread();
    if (!mThreadTimer) return;
    mThreadTimer->stopped.store(true);
    if (mThreadTimer->thread == GetCurrentThreadId()) {
        std::lock_guard lock(gTimersMutex);
        KillTimer(nullptr, mThreadTimer->id);
        gTimers.erase({mThreadTimer->thread, mThreadTimer->id});
    }
    mThreadTimer.reset();
}

}  // namespace iplug
