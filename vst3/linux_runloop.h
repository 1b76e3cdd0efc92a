#pragma once
// The host's UI run loop on Linux, which has no global event loop: timers and
// file-descriptor callbacks for plug-ins. Declared everywhere, used on Linux.

#include "vst3/base.h"

namespace vst3::Linux {

using FileDescriptor = int;
using TimerInterval = uint64;  // milliseconds

// Implemented by the plug-in; called from the host's UI thread when fd is readable.
class IEventHandler : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983};

    virtual void VST3_API onFDIsSet(FileDescriptor fd) = 0;
};

// Implemented by the plug-in; called from the host's UI thread until unregistered.
class ITimerHandler : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9};

    virtual void VST3_API onTimer() = 0;
};

// Implemented by the host; reached through the plug frame or the factory's host
// context. Any call may fail (some validators implement none of them).
class IRunLoop : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389};

    virtual tresult VST3_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual tresult VST3_API unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult VST3_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult VST3_API unregisterTimer(ITimerHandler* handler) = 0;
};

}  // namespace vst3::Linux
