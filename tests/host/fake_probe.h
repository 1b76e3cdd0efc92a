#pragma once
// Reads what a fake module (fake_module.cpp) recorded. Holding the probe keeps
// the module mapped, so its counters survive the host unloading it.

#include <string>

#include "host/loader.h"
#include "vst3/linux_runloop.h"

namespace host::testing {

class FakeProbe {
public:
    explicit FakeProbe(const char* path) : handle_(host::loader::open(path, error_)) {
        if (handle_) call<void (*)()>("fakeReset")();
    }
    ~FakeProbe() {
        if (handle_) host::loader::close(handle_);
    }
    FakeProbe(const FakeProbe&) = delete;
    FakeProbe& operator=(const FakeProbe&) = delete;

    void* handle() const { return handle_; }
    std::string log() const { return call<const char* (*)()>("fakeLog")(); }
    void clearLog() const { call<void (*)()>("fakeClearLog")(); }
    int entryCalls() const { return call<int (*)()>("fakeEntryCalls")(); }
    int exitCalls() const { return call<int (*)()>("fakeExitCalls")(); }
    void* entryHandle() const { return call<void* (*)()>("fakeEntryHandle")(); }
    int liveEffects() const { return call<int (*)()>("fakeLiveEffects")(); }
    int liveTimers() const { return call<int (*)()>("fakeLiveTimers")(); }
    // A new timer handler made by the module; the caller owns its reference.
    vst3::Linux::ITimerHandler* makeTimer() const { return call<vst3::Linux::ITimerHandler* (*)()>("fakeMakeTimer")(); }

private:
    template <class Function>
    Function call(const char* name) const {
        return reinterpret_cast<Function>(host::loader::symbol(handle_, name));
    }

    std::string error_;
    void* handle_;
};

}  // namespace host::testing
