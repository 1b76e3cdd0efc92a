// The framework's 20 ms main-thread timer. On Linux the only main-thread hook is the
// host's run loop; the first one offered (factory host context, initialize context or
// the editor's plug frame) drives the timer. On Windows it is a thread timer of the thread
// that starts it (the host's UI thread, which pumps messages); run loops are not offered
// there. Without either, a private thread ticks.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/run_loop_handlers.h"
#include "vst3/linux_runloop.h"
#include "vst3/ptr.h"

namespace iplug {

class IdleTimer {
public:
    static constexpr int kIntervalMs = 20;

    explicit IdleTimer(std::function<void()> tick) : mTick(std::move(tick)) {}
    ~IdleTimer() { Stop(); }
    IdleTimer(const IdleTimer&) = delete;
    IdleTimer& operator=(const IdleTimer&) = delete;

    // Adopts the run loop `context` offers, unless one drives the timer already.
    // Returns true when the timer now runs on a run loop.
    bool OfferRunLoop(vst3::FUnknown* context);
    // Starts the platform's timer (Windows) or else the private thread, unless a run loop
    // drives the timer.
    void EnsureRunning();
    // Unregisters from the run loop or joins the thread; no tick follows.
    void Stop();

    bool OnRunLoop() const { return static_cast<bool>(mRunLoop); }
    bool OnThread() const { return mThread.joinable(); }
    // A thread timer of the thread that called EnsureRunning drives it (Windows).
    bool OnThreadTimer() const { return static_cast<bool>(mThreadTimer); }

    struct ThreadTimer;  // defined where the platform has one

private:
    void StopThread();
    void StartThread();

    std::shared_ptr<ThreadTimer> mThreadTimer;

    std::function<void()> mTick;
    vst3::IPtr<vst3::Linux::IRunLoop> mRunLoop;
    vst3::IPtr<TimerCallback> mHandler;
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopThread = false;
};

}  // namespace iplug
