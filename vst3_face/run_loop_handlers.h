// Run-loop callbacks that forward to a function until they are detached. The run loop
// keeps its own reference, so a handler may be unregistered from inside its own callback,
// and a call that arrives after Detach does nothing.
#pragma once

#include <atomic>
#include <functional>

#include "vst3/linux_runloop.h"
#include "vst3/ref_counted.h"

namespace iplug {

class TimerCallback final : public vst3::RefCounted<vst3::Linux::ITimerHandler> {
public:
    using Interface = vst3::Linux::ITimerHandler;
    explicit TimerCallback(std::function<void()> onTimer) : mOnTimer(std::move(onTimer)) {}
    void VST3_API onTimer() override {
        if (mAttached.load()) mOnTimer();
    }
    void Detach() { mAttached.store(false); }

private:
    std::function<void()> mOnTimer;
    std::atomic<bool> mAttached{true};
};

class EventCallback final : public vst3::RefCounted<vst3::Linux::IEventHandler> {
public:
    using Interface = vst3::Linux::IEventHandler;
    explicit EventCallback(std::function<void()> onReadable) : mOnReadable(std::move(onReadable)) {}
    void VST3_API onFDIsSet(vst3::Linux::FileDescriptor) override {
        if (mAttached.load()) mOnReadable();
    }
    void Detach() { mAttached.store(false); }

private:
    std::function<void()> mOnReadable;
    std::atomic<bool> mAttached{true};
};

}  // namespace iplug
