/*
 * Keeps timers and file descriptors in two lists and calls their handlers on the caller's thread,
 * only from within runFor() or dispatchReadyDescriptors(). Time is the counter now_, which moves
 * nowhere but in runFor(), so the firing order is repeatable. One mutex guards both lists, the
 * clock and the serial counter, and it is let go before a handler is called. Handlers taken off
 * the lists are parked in local vectors so that their references outlive the lock.
 */
#include "host/run_loop.h"

#include <algorithm>

#include "host/loader.h"

namespace host {

using namespace vst3;
using Linux::IEventHandler;
using Linux::ITimerHandler;

IPtr<RunLoop> RunLoop::create() { return IPtr<RunLoop>::adopt(new RunLoop); }

tresult VST3_API RunLoop::registerEventHandler(IEventHandler* handler, Linux::FileDescriptor fd) {
    if (!handler || fd < 0) return kInvalidArgument;
    std::lock_guard lock(mutex_);
    // The descriptor must be new to the whole loop, so even the same handler gets kInvalidArgument
    // for registering it twice.
    const bool taken =
        std::any_of(descriptors_.begin(), descriptors_.end(), [fd](const Descriptor& d) { return d.fd == fd; });
    if (taken) return kInvalidArgument;
    descriptors_.push_back({nextSerial_++, IPtr<IEventHandler>(handler), fd});
    return kResultOk;
}

tresult VST3_API RunLoop::unregisterEventHandler(IEventHandler* handler) {
    std::vector<Descriptor> removed;  // released after unlocking: release may re-enter
    {
        std::lock_guard lock(mutex_);
        auto mine = [handler](const Descriptor& d) { return d.handler.get() == handler; };
        // Entries that stay move to the front in registration order, which leaves the handler's
        // own as one tail to move out and erase.
        auto end = std::stable_partition(descriptors_.begin(), descriptors_.end(),
                                         [&](const Descriptor& d) { return !mine(d); });
        removed.assign(std::make_move_iterator(end), std::make_move_iterator(descriptors_.end()));
        descriptors_.erase(end, descriptors_.end());
    }
    return removed.empty() ? kInvalidArgument : kResultOk;
}

tresult VST3_API RunLoop::registerTimer(ITimerHandler* handler, Linux::TimerInterval milliseconds) {
    if (!handler || milliseconds == 0) return kInvalidArgument;
    std::lock_guard lock(mutex_);
    // The first firing is one full interval away: 30 ms registered at now_ 100 is due at 130. A
    // handler may hold several timers, as nothing checks for duplicates.
    timers_.push_back({nextSerial_++, IPtr<ITimerHandler>(handler), milliseconds, now_ + milliseconds});
    return kResultOk;
}

tresult VST3_API RunLoop::unregisterTimer(ITimerHandler* handler) {
    // Declared outside the locked block, since dropping the last reference may run a destructor
    // that calls back in, and the mutex is not recursive.
    std::vector<Timer> removed;
    {
        std::lock_guard lock(mutex_);
        auto end = std::stable_partition(timers_.begin(), timers_.end(),
                                         [handler](const Timer& t) { return t.handler.get() != handler; });
        removed.assign(std::make_move_iterator(end), std::make_move_iterator(timers_.end()));
        timers_.erase(end, timers_.end());
    }
    return removed.empty() ? kInvalidArgument : kResultOk;
}

void RunLoop::runFor(uint64 milliseconds) {
    // Descriptors are polled once, before time moves; one that becomes readable during the timers
    // waits for the next dispatch.
    dispatchReadyDescriptors();
    uint64 until = 0;
    {
        std::lock_guard lock(mutex_);
        until = now_ + milliseconds;
    }
    // With a 30 ms timer due at 30, runFor(100) from 0 fires at 30, 60 and 90, then stops because
    // 120 lies past the end.
    while (fireNextTimerUntil(until)) {}
    std::lock_guard lock(mutex_);
    // The last firing left the clock at its own due time, so the rest of the span is added here.
    now_ = until;
}

// Fires the earliest timer due by `until` (the first registered on a tie).
// The list is searched afresh each time because a callback may have changed it.
bool RunLoop::fireNextTimerUntil(uint64 until) {
    IPtr<ITimerHandler> handler;  // keeps the handler alive if it unregisters itself
    {
        std::lock_guard lock(mutex_);
        auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
            return a.due != b.due ? a.due < b.due : a.serial < b.serial;
        });
        // An empty list yields end(), which must be ruled out before next is dereferenced.
        if (next == timers_.end() || next->due > until) return false;
        // The clock stands at the due time during the callback, so a timer registered there counts
        // from that moment.
        now_ = next->due;
        // Rescheduled before the callback, while next is still valid. registerTimer() refuses an
        // interval of 0, which would keep the timer due forever.
        next->due += next->interval;
        handler = next->handler;
    }
    handler->onTimer();
    return true;
}

int RunLoop::dispatchReadyDescriptors() {
    std::vector<Descriptor> snapshot;
    {
        std::lock_guard lock(mutex_);
        // The copy holds its own references, so handlers survive the loop even if a callback
        // unregisters them.
        snapshot = descriptors_;
    }
    if (snapshot.empty()) return 0;

    std::vector<int> fds;
    for (const Descriptor& d : snapshot) fds.push_back(d.fd);
    // Results are matched by index: ready[i], fds[i] and snapshot[i] belong together.
    const std::vector<bool> ready = loader::readable(fds);

    int called = 0;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!ready[i]) continue;
        {
            // An earlier callback may have unregistered this one.
            std::lock_guard lock(mutex_);
            // A handler and descriptor registered anew during this pass get a new serial, so they
            // are not mistaken for the old entry.
            const uint64 serial = snapshot[i].serial;
            if (std::none_of(descriptors_.begin(), descriptors_.end(),
                             [serial](const Descriptor& d) { return d.serial == serial; }))
                continue;
        }
        snapshot[i].handler->onFDIsSet(snapshot[i].fd);
        ++called;
    }
    return called;
}

uint64 RunLoop::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::size_t RunLoop::timerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

std::size_t RunLoop::eventHandlerCount() const {
    std::lock_guard lock(mutex_);
    return descriptors_.size();
}

namespace {
// The object's vtable lies in the code of the shared object that made it.
bool madeBy(FUnknown* object, const void* moduleBase) {
    // Reads the vtable pointer from the object's first word, so the object must be alive and its
    // module still loaded.
    return loader::imageBase(*reinterpret_cast<void**>(object)) == moduleBase;
}
}  // namespace

void RunLoop::dropHandlersOf(const void* moduleBase) {
    // These outlive the lock below, so the handlers are released on return with the mutex free.
    std::vector<Timer> timers;
    std::vector<Descriptor> descriptors;
    {
        std::lock_guard lock(mutex_);
        auto t = std::stable_partition(timers_.begin(), timers_.end(),
                                       [&](const Timer& x) { return !madeBy(x.handler.get(), moduleBase); });
        timers.assign(std::make_move_iterator(t), std::make_move_iterator(timers_.end()));
        timers_.erase(t, timers_.end());
        auto d = std::stable_partition(descriptors_.begin(), descriptors_.end(),
                                       [&](const Descriptor& x) { return !madeBy(x.handler.get(), moduleBase); });
        descriptors.assign(std::make_move_iterator(d), std::make_move_iterator(descriptors_.end()));
        descriptors_.erase(d, descriptors_.end());
    }
}

}  // namespace host
