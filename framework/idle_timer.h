// The framework's 20 ms main-thread timer. On Linux the only main-thread hook is the
// host's run loop; the first one offered (by the host before the editor opens, or the
// editor's) drives the timer. On Windows it is a thread timer of the thread
// that starts it (the host's UI thread, which pumps messages); run loops are not offered
// there. Without either, the framework's own thread ticks: one for the whole process, which
// runs only while some timer needs it.
#pragma once

#include <functional>
#include <memory>

#include "framework/run_loop.h"

namespace iplug {

class IdleTimer {
public:
    static constexpr int kIntervalMs = 20;

    explicit IdleTimer(std::function<void()> tick) : mTick(std::move(tick)) {}
    ~IdleTimer() { Stop(); }
    IdleTimer(const IdleTimer&) = delete;
    IdleTimer& operator=(const IdleTimer&) = delete;

    // Adopts `runLoop` (may be null), unless one drives the timer already. Returns true when
    // the timer now runs on a run loop.
    bool OfferRunLoop(IRunLoop* runLoop);
    // Starts the platform's timer (Windows) or else ticks on the framework's thread, unless a
    // run loop drives the timer.
    void EnsureRunning();
    // Unregisters from the run loop or the framework's thread; no tick follows.
    void Stop();

    bool OnRunLoop() const { return static_cast<bool>(mOnLoop); }
    bool OnThread() const { return mOnThread; }
    // A thread timer of the thread that called EnsureRunning drives it (Windows).
    bool OnThreadTimer() const { return static_cast<bool>(mThreadTimer); }

    struct ThreadTimer;  // defined where the platform has one

private:
    void StopThread();
    void StartThread();

    std::shared_ptr<ThreadTimer> mThreadTimer;

    std::function<void()> mTick;
    std::unique_ptr<IRunLoop::Registration> mOnLoop;
    bool mOnThread = false;
};

}  // namespace iplug
