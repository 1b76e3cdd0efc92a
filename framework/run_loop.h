// The host's UI-thread loop, in no format's terms: timers and readable file descriptors.
// A face wraps what its host offers (a VST 3 run loop, an LV2 UI's idle calls); the editor
// window and the idle timer use only this.
#pragma once

#include <functional>
#include <memory>

namespace iplug {

class IRunLoop {
public:
    // One timer or reader: unregistered when it goes, and not called once it has gone, even
    // when the loop's own bookkeeping outlives it (it may go from inside its own callback).
    class Registration {
    public:
        virtual ~Registration() = default;
    };

    virtual ~IRunLoop() = default;
    // `tick` every `ms` milliseconds on the loop's thread; null when the loop refuses.
    virtual std::unique_ptr<Registration> AddTimer(int ms, std::function<void()> tick) = 0;
    // `onReadable` whenever `fd` has data; null when the loop refuses.
    virtual std::unique_ptr<Registration> AddReader(int fd, std::function<void()> onReadable) = 0;
};

}  // namespace iplug
