#include "framework/idle_timer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace iplug {

namespace {

// The framework's thread, where no run loop or platform timer can be had: one for the process,
// ticking every timer that needs it in turn, started with the first and ended with the last.
class SharedTicker {
public:
    static SharedTicker& Get() {
        static SharedTicker ticker;
        return ticker;
    }
    ~SharedTicker() {
        {
            std::lock_guard lock(mMutex);
            mExit = true;
        }
        mWake.notify_all();
        if (mThread.joinable()) mThread.join();
    }

    void Add(const void* owner, std::function<void()>* tick) {
        std::lock_guard lock(mMutex);
        mTimers.emplace_back(owner, tick);
        if (mRunning) return;
        if (mThread.joinable()) mThread.join();  // one that ended by itself, or is about to
        mExit = false;
        mRunning = true;
        mThread = std::thread([this] { Run(); });
    }

    // After it returns no tick of `owner` runs or starts.
    void Remove(const void* owner) {
        std::thread ended;
        {
            std::lock_guard lock(mMutex);
            const auto it =
                std::find_if(mTimers.begin(), mTimers.end(), [&](const auto& t) { return t.first == owner; });
            if (it == mTimers.end()) return;
            mTimers.erase(it);
            // The last one ends the thread, unless it goes from inside a tick: the thread then
            // ends by itself at its next wake.
            if (mTimers.empty() && mRunning && mThread.get_id() != std::this_thread::get_id()) {
                mExit = true;
                mRunning = false;
                ended = std::move(mThread);
            }
        }
        mWake.notify_all();
        if (ended.joinable()) {
            ended.join();
            return;
        }
        std::lock_guard ticking(mTicking);  // a tick under way ends first (held already inside one)
    }

private:
    SharedTicker() = default;

    void Run() {
        std::unique_lock lock(mMutex);
        for (;;) {
            mWake.wait_for(lock, std::chrono::milliseconds(IdleTimer::kIntervalMs), [this] { return mExit; });
            if (mExit) return;
            if (mTimers.empty()) {
                mRunning = false;
                return;
            }
            for (size_t i = 0; i < mTimers.size(); ++i) {
                const void* owner = mTimers[i].first;
                lock.unlock();
                {
                    std::lock_guard ticking(mTicking);
                    if (std::function<void()>* tick = Find(owner)) (*tick)();
                }
                lock.lock();
                if (mExit) return;
            }
        }
    }

    std::function<void()>* Find(const void* owner) {
        std::lock_guard lock(mMutex);
        for (const auto& [o, tick] : mTimers)
            if (o == owner) return tick;
        return nullptr;
    }

    std::mutex mMutex;  // the list and the thread
    // Held while a tick runs: Remove waits for it, and may be called from inside one.
    std::recursive_mutex mTicking;
    std::condition_variable mWake;
    std::vector<std::pair<const void*, std::function<void()>*>> mTimers;
    std::thread mThread;
    bool mRunning = false, mExit = false;
};

}  // namespace

void IdleTimer::StartThread() {
    if (mOnThread) return;
    SharedTicker::Get().Add(this, &mTick);
    mOnThread = true;
}

void IdleTimer::StopThread() {
    if (!mOnThread) return;
    mOnThread = false;
    SharedTicker::Get().Remove(this);
}

}  // namespace iplug
