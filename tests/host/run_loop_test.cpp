/*
 * The run loop is tested with virtual time: the clock moves only when runFor is called, so timer
 * tests are exact and need no sleeping. Fake timers and readers wrap a lambda, which lets a test
 * record calls or change registrations from inside a callback. Pipes supply real descriptors that
 * become readable on demand. Several tests count references, because a registration must keep its
 * handler alive and unregistering must let it go.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_application.h"
#include "host/run_loop.h"

namespace host {
namespace {

using namespace vst3;
using Linux::IEventHandler;
using Linux::ITimerHandler;

// What a plug-in's handler does on each call, with a flag set on destruction.
class FakeTimer final : public RefCounted<ITimerHandler> {
public:
    // `destroyed` is written from the destructor, so the flag it points to has to outlive the last
    // reference to the timer.
    FakeTimer(std::function<void()> onTick, bool* destroyed = nullptr)
        : onTick_(std::move(onTick)), destroyed_(destroyed) {}
    ~FakeTimer() override {
        if (destroyed_) *destroyed_ = true;
    }
    void VST3_API onTimer() override { onTick_(); }

private:
    std::function<void()> onTick_;
    bool* destroyed_;
};

class FakeReader final : public RefCounted<IEventHandler> {
public:
    explicit FakeReader(std::function<void(int)> onReady) : onReady_(std::move(onReady)) {}
    void VST3_API onFDIsSet(Linux::FileDescriptor fd) override { onReady_(fd); }

private:
    std::function<void(int)> onReady_;
};

// adopt takes over the reference a new object starts with. Taking another one here would leave
// each handler with a count that never falls to zero.
template <class T, class... Args>
IPtr<T> make(Args&&... args) {
    return IPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

// Reads the count by raising it and returning what release reports once it is lowered again. The
// caller must hold a reference, or the release would destroy the object.
template <class Object>
uint32 refCount(Object* object) {
    object->addRef();
    return object->release();
}

using Firing = std::pair<uint64, std::string>;  // virtual time, timer

TEST(RunLoop, TimersFireInTimeOrderHoweverTimeIsAdvanced) {
    // Timer a is due every 10 and b every 25. Both are due at 50, where a goes first, as it was
    // registered first.
    const std::vector<Firing> expected = {{10, "a"}, {20, "a"}, {25, "b"}, {30, "a"}, {40, "a"}, {50, "a"}, {50, "b"}};
    // Each pattern adds up to 50 but stops at different moments. In {3, 22, 0, 25} the second step
    // runs from 3 to 25 and passes 10 and 20 on the way, so now() must show each timer's due time
    // during its callback and not the end of the step.
    const std::vector<std::vector<uint64>> stepPatterns = {
        {50}, {10, 10, 10, 10, 10}, {3, 22, 0, 25}, {9, 1, 15, 24, 1}};
    for (const auto& steps : stepPatterns) {
        auto loop = RunLoop::create();
        std::vector<Firing> fired;
        auto a = make<FakeTimer>([&] { fired.emplace_back(loop->now(), "a"); });
        auto b = make<FakeTimer>([&] { fired.emplace_back(loop->now(), "b"); });
        ASSERT_EQ(loop->registerTimer(a.get(), 10), kResultOk);
        ASSERT_EQ(loop->registerTimer(b.get(), 25), kResultOk);
        for (uint64 step : steps) loop->runFor(step);
        EXPECT_EQ(fired, expected) << "steps starting with " << steps[0];
        EXPECT_EQ(loop->now(), 50u);
    }
}

TEST(RunLoop, TimerMayUnregisterItselfInsideItsCallback) {
    auto loop = RunLoop::create();
    bool destroyed = false;
    bool destroyedDuringCallback = false;
    int calls = 0;
    // A raw pointer, because a counted one captured by the callback would keep the timer alive and
    // defeat the test. It is filled in after the timer is made and before time first moves.
    ITimerHandler* self = nullptr;
    {
        auto timer = make<FakeTimer>(
            [&] {
                if (++calls < 3) return;
                // The third call, at time 15, gives up the run loop's registration. The loop has
                // to hold the handler until onTimer returns, as the running lambda is stored
                // inside that object.
                loop->unregisterTimer(self);
                destroyedDuringCallback = destroyed;  // still inside the object
            },
            &destroyed);
        self = timer.get();
        ASSERT_EQ(loop->registerTimer(self, 5), kResultOk);
    }  // the run loop holds the only reference now
    int others = 0;
    auto other = make<FakeTimer>([&] { ++others; });
    loop->registerTimer(other.get(), 5);

    loop->runFor(100);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(destroyedDuringCallback);
    EXPECT_TRUE(destroyed);
    // The other timer fires at 5, 10 and so on up to 100, which is 20 times. Removing its
    // neighbour in the middle of a round must not make it miss a turn.
    EXPECT_EQ(others, 20);
    EXPECT_EQ(loop->timerCount(), 1u);
}

TEST(RunLoop, TimerUnregisteredByAnotherDoesNotFireAgain) {
    auto loop = RunLoop::create();
    int secondCalls = 0;
    auto second = make<FakeTimer>([&] { ++secondCalls; });
    // At time 10 both timers are due, and the first removes the second before its turn, so a list
    // of due timers gathered beforehand must not be followed blindly. At 20 and 30 the second is
    // already gone and the repeated unregistering changes nothing.
    auto first = make<FakeTimer>([&] { loop->unregisterTimer(second.get()); });
    loop->registerTimer(first.get(), 10);
    loop->registerTimer(second.get(), 10);  // due at the same time, but after `first`
    loop->runFor(30);
    EXPECT_EQ(secondCalls, 0);
}

TEST(RunLoop, RegistrationsHoldOneReferenceUntilUnregistered) {
    auto loop = RunLoop::create();
    auto timer = make<FakeTimer>([] {});
    auto reader = make<FakeReader>([](int) {});
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);

    ASSERT_EQ(loop->registerTimer(timer.get(), 1), kResultOk);
    ASSERT_EQ(loop->registerTimer(timer.get(), 7), kResultOk);  // a second interval
    ASSERT_EQ(loop->registerEventHandler(reader.get(), fds[0]), kResultOk);
    // One reference is the test's own and each registration adds one: two intervals make 3 for the
    // timer, one descriptor makes 2 for the reader.
    EXPECT_EQ(refCount(timer.get()), 3u);
    EXPECT_EQ(refCount(reader.get()), 2u);

    EXPECT_EQ(loop->unregisterTimer(timer.get()), kResultOk);  // both intervals
    EXPECT_EQ(loop->unregisterEventHandler(reader.get()), kResultOk);
    EXPECT_EQ(refCount(timer.get()), 1u);
    EXPECT_EQ(refCount(reader.get()), 1u);
    EXPECT_EQ(loop->timerCount() + loop->eventHandlerCount(), 0u);
    close(fds[0]);
    close(fds[1]);
}

TEST(RunLoop, InvalidRegistrationsAreRefused) {
    auto loop = RunLoop::create();
    auto timer = make<FakeTimer>([] {});
    auto reader = make<FakeReader>([](int) {});
    auto otherReader = make<FakeReader>([](int) {});
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(loop->registerEventHandler(reader.get(), fds[0]), kResultOk);

    // The calls run while the array is being filled, from top to bottom. When unregisterTimer is
    // reached, the two refused registrations before it must have left nothing behind.
    const std::pair<const char*, tresult> cases[] = {
        {"null timer", loop->registerTimer(nullptr, 10)},
        {"zero interval", loop->registerTimer(timer.get(), 0)},
        {"timer not registered", loop->unregisterTimer(timer.get())},
        {"null event handler", loop->registerEventHandler(nullptr, fds[1])},
        {"negative descriptor", loop->registerEventHandler(otherReader.get(), -1)},
        {"descriptor taken", loop->registerEventHandler(otherReader.get(), fds[0])},
        {"handler not registered", loop->unregisterEventHandler(otherReader.get())},
    };
    for (const auto& [what, result] : cases) EXPECT_EQ(result, kInvalidArgument) << what;
    EXPECT_EQ(loop->timerCount(), 0u);
    EXPECT_EQ(loop->eventHandlerCount(), 1u);
    // Unregistered before the pipe is closed, so the loop is not left watching a descriptor number
    // the system may hand out again.
    loop->unregisterEventHandler(reader.get());
    close(fds[0]);
    close(fds[1]);
}

TEST(RunLoop, ReadableDescriptorsAreDispatched) {
    auto loop = RunLoop::create();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<int> ready;
    IEventHandler* self = nullptr;
    auto reader = make<FakeReader>([&](int fd) {
        ready.push_back(fd);
        char byte = 0;
        // Taking the byte out empties the pipe. Left there, it would keep the descriptor readable
        // and the handler would be called again for the same byte.
        ASSERT_EQ(read(fd, &byte, 1), 1);
        if (byte == 'q') loop->unregisterEventHandler(self);
    });
    self = reader.get();
    ASSERT_EQ(loop->registerEventHandler(self, fds[0]), kResultOk);

    loop->runFor(10);
    EXPECT_TRUE(ready.empty()) << "nothing written yet";
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    loop->runFor(10);
    ASSERT_EQ(write(fds[1], "q", 1), 1);
    // The result is the number of handlers called. This one handles 'q' and removes itself during
    // the dispatch, so the later 'y' stays unread and `ready` ends with two entries, one for 'x'
    // and one for 'q'.
    EXPECT_EQ(loop->dispatchReadyDescriptors(), 1);
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    EXPECT_EQ(loop->dispatchReadyDescriptors(), 0) << "unregistered itself";
    EXPECT_EQ(ready, (std::vector<int>{fds[0], fds[0]}));
    close(fds[0]);
    close(fds[1]);
}

TEST(RunLoop, HostContextOffersTheRunLoop) {
    auto app = HostApplication::create();
    const IPtr<Linux::IRunLoop> loop = queryAs<Linux::IRunLoop>(app.get());
    ASSERT_TRUE(loop);
    // The interface a plug-in queries must be the very loop the host drives; otherwise timers
    // registered through it would never fire.
    EXPECT_EQ(loop.get(), static_cast<Linux::IRunLoop*>(&app->runLoop()));

    int calls = 0;
    auto timer = make<FakeTimer>([&] { ++calls; });
    loop->registerTimer(timer.get(), 20);
    app->runLoop().runFor(100);
    // Ticks come at 20, 40, 60, 80 and 100: a timer due exactly at the end of the run still fires.
    EXPECT_EQ(calls, 5);
    loop->unregisterTimer(timer.get());
}

}  // namespace
}  // namespace host
