#pragma once
// The host's Linux run loop, driven by hand: a virtual clock advanced by
// runFor() fires due timers, and registered file descriptors are polled
// without waiting. Tests and the command-line tool decide when time passes.

#include <cstddef>
#include <mutex>
#include <vector>

#include "vst3/linux_runloop.h"
#include "vst3/ptr.h"
#include "vst3/ref_counted.h"

namespace host {

class RunLoop final : public vst3::RefCounted<vst3::Linux::IRunLoop> {
public:
    static vst3::IPtr<RunLoop> create();

    // A handler may register several descriptors; a descriptor only once.
    vst3::tresult VST3_API registerEventHandler(vst3::Linux::IEventHandler* handler,
                                                vst3::Linux::FileDescriptor fd) override;
    // Drops every descriptor of the handler.
    vst3::tresult VST3_API unregisterEventHandler(vst3::Linux::IEventHandler* handler) override;
    vst3::tresult VST3_API registerTimer(vst3::Linux::ITimerHandler* handler,
                                         vst3::Linux::TimerInterval milliseconds) override;
    // Drops every timer of the handler.
    vst3::tresult VST3_API unregisterTimer(vst3::Linux::ITimerHandler* handler) override;

    // Dispatches ready descriptors, then advances the clock by `milliseconds`,
    // firing each timer every time it falls due, in time order.
    void runFor(vst3::uint64 milliseconds);
    // Calls onFDIsSet for every registered descriptor that is readable now;
    // returns how many were called.
    int dispatchReadyDescriptors();

    vst3::uint64 now() const;  // virtual milliseconds since creation
    std::size_t timerCount() const;
    std::size_t eventHandlerCount() const;

    // Releases every registration whose handler's code lives in the shared
    // object loaded at `moduleBase`, before that object is unloaded: releasing
    // them later would call into unmapped code.
    void dropHandlersOf(const void* moduleBase);

    ~RunLoop() override = default;

private:
    RunLoop() = default;

    // Serials identify registrations across callbacks that change the lists.
    struct Timer {
        vst3::uint64 serial;
        vst3::IPtr<vst3::Linux::ITimerHandler> handler;
        vst3::uint64 interval;
        vst3::uint64 due;
    };
    struct Descriptor {
        vst3::uint64 serial;
        vst3::IPtr<vst3::Linux::IEventHandler> handler;
        vst3::Linux::FileDescriptor fd;
    };

    bool fireNextTimerUntil(vst3::uint64 until);

    // Never held while a handler runs: handlers call back in.
    mutable std::mutex mutex_;
    std::vector<Timer> timers_;
    std::vector<Descriptor> descriptors_;
    vst3::uint64 now_ = 0;
    vst3::uint64 nextSerial_ = 1;
};

}  // namespace host
