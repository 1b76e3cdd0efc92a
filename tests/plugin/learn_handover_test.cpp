// The Learn result reaches the host from the 20 ms idle timer, on the host's run loop
// when it offers one, else on the framework's own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "bundle_fixture.h"
#include "host/component_handler.h"
#include "host/host_application.h"
#include "plugin/orvel_comp.h"
#include "plugin/parameters.h"
#include "vst3_face/plug_vst3.h"

namespace orvel {
namespace {

using host::HandlerCall;

// `face` owns `plugin`. `handler` is a member and so is destroyed after the destructor's body,
// which means it still exists while terminate runs.
struct Instance {
    OrvelComp* plugin = new OrvelComp();
    iplug::IPlugVST3* face = new iplug::IPlugVST3(std::unique_ptr<iplug::IPlug>(plugin));
    vst3::IPtr<host::ComponentHandler> handler = host::ComponentHandler::create();
    explicit Instance(vst3::FUnknown* context) {
        // The context decides who ticks: a host application offers its run loop, a null one leaves
        // the framework's own thread.
        face->initialize(context);
        face->setComponentHandler(handler.get());
    }
    ~Instance() {
        face->terminate();
        face->release();
    }
};

TEST(LearnHandOver, OneGestureOnTheNextTimerTickClampedToTheRange) {
    // Declared before the instance and so destroyed after it: the timer is registered on this
    // object's run loop.
    auto app = host::HostApplication::create();
    Instance inst(static_cast<vst3::IHostApplication*>(app.get()));
    EXPECT_EQ(app->runLoop().timerCount(), 1u);

    // Two timer periods with nothing to hand over.
    app->runLoop().runFor(40);
    EXPECT_TRUE(inst.handler->calls().empty()) << "nothing pending, nothing sent";

    inst.plugin->Engine().threshold = -72.5;  // what a too-quiet pass could leave
    // Raised after the threshold is written, because the flag tells the timer that the value is
    // ready. In the tests with a real thread, the other order could send the old value.
    inst.plugin->Engine().learnPending = true;
    app->runLoop().runFor(20);
    // The learned -72.5 lies below the range, so the host is expected to get the lower end, -60,
    // in normalized form.
    const double n = inst.plugin->GetParam(kThreshold)->ToNormalized(-60);
    const std::vector<HandlerCall> expected = {
        {HandlerCall::kBeginEdit, kThreshold, 0, 0, {}},
        {HandlerCall::kPerformEdit, kThreshold, n, 0, {}},
        {HandlerCall::kEndEdit, kThreshold, 0, 0, {}},
    };
    EXPECT_EQ(inst.handler->calls(), expected);
    EXPECT_FALSE(inst.plugin->Engine().learnPending);
    // The parameter itself takes the clamped value too, so it agrees with what the host was told.
    EXPECT_EQ(inst.plugin->GetParam(kThreshold)->Value(), -60);

    inst.handler->clear();
    // Five more periods: with the flag cleared, none of them may repeat the gesture.
    app->runLoop().runFor(100);
    EXPECT_TRUE(inst.handler->calls().empty()) << "sent once";
}

TEST(LearnHandOver, TerminateStopsTheTimer) {
    auto app = host::HostApplication::create();
    auto* plugin = new iplug::IPlugVST3(std::make_unique<OrvelComp>());
    plugin->initialize(static_cast<vst3::IHostApplication*>(app.get()));
    EXPECT_EQ(app->runLoop().timerCount(), 1u);
    // Terminate alone must remove the timer; the host may keep its reference for longer, as it
    // does here until release.
    plugin->terminate();
    EXPECT_EQ(app->runLoop().timerCount(), 0u);
    plugin->release();
}

TEST(LearnHandOver, WithoutARunLoopTheFrameworksOwnThreadTicks) {
    Instance inst(nullptr);
    inst.plugin->Engine().threshold = -21.3;
    inst.plugin->Engine().learnPending = true;
    // The loop ends as soon as the flag falls; five seconds is only the limit for a slow machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (inst.plugin->Engine().learnPending && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(inst.plugin->Engine().learnPending);
    EXPECT_EQ(inst.handler->count(HandlerCall::kPerformEdit), 1u);
    // The value passes through its normalized form and back, so a rounding error is allowed.
    EXPECT_NEAR(inst.plugin->GetParam(kThreshold)->Value(), -21.3, 1e-12);
}

int ThreadCount() {
    // Linux keeps one directory entry per thread of the process here, so the number of entries is
    // the number of threads.
    return static_cast<int>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

// Instances with their editors closed start no thread of their own: on the host's run loop none
// at all, without one a single thread for the process, which ticks each of them and ends with
// the last.
TEST(LearnHandOver, ClosedEditorsStartOneThreadForTheProcessAtMost) {
    // Taken before any instance exists, so threads that already run for other reasons cancel out
    // in the comparisons.
    const int before = ThreadCount();
    {
        auto app = host::HostApplication::create();
        // Declared after `app`, so the instances go first and can still take their timers off its
        // run loop.
        std::vector<std::unique_ptr<Instance>> onLoop;
        for (int i = 0; i < 8; ++i)
            onLoop.push_back(std::make_unique<Instance>(static_cast<vst3::IHostApplication*>(app.get())));
        EXPECT_EQ(ThreadCount(), before) << "on the host's run loop";
    }
    {
        // A scope of its own: the instances on the run loop are gone before these are made, so the
        // one extra thread belongs to these.
        std::vector<std::unique_ptr<Instance>> bare;
        for (int i = 0; i < 8; ++i) bare.push_back(std::make_unique<Instance>(nullptr));
        EXPECT_EQ(ThreadCount(), before + 1) << "without a run loop";
        for (int i = 0; i < 8; ++i) {
            // Thresholds from -20 to -27, one per instance, so a value handed to the wrong host
            // handler would show.
            bare[i]->plugin->Engine().threshold = -20 - i;
            bare[i]->plugin->Engine().learnPending = true;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The explicit load is needed because the inner lambda returns by value and an atomic
        // cannot be copied.
        auto pending = [&] {
            return std::any_of(bare.begin(), bare.end(),
                               [](const auto& b) { return b->plugin->Engine().learnPending.load(); });
        };
        while (pending() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(bare[i]->handler->count(HandlerCall::kPerformEdit), 1u) << i;
            EXPECT_NEAR(bare[i]->plugin->GetParam(kThreshold)->Value(), -20 - i, 1e-12) << i;
        }
        // Destroys the first four; the other four still need their ticks, so the thread has to
        // stay.
        bare.erase(bare.begin(), bare.begin() + 4);
        EXPECT_EQ(ThreadCount(), before + 1) << "while some need it";
    }
    // Counted at once, without waiting, so destroying the last instance must not return before the
    // thread has ended.
    EXPECT_EQ(ThreadCount(), before) << "ended with the last";
}

TEST(LearnHandOver, TheFactoryHostContextDrivesTheTimerOfEveryInstance) {
    auto app = host::HostApplication::create();
    // The host context is offered twice, here to the module and below to the instance; both lead
    // to the same run loop, which must still get a single timer.
    host::Module module(ORVEL_BUNDLE, app);
    {
        // The inner scope ends the instance while the module is still loaded, and before the
        // timers are counted again.
        host::Plugin p(module, kClassId, app);
        EXPECT_EQ(app->runLoop().timerCount(), 1u) << "one timer, not one per offered run loop";
    }
    EXPECT_EQ(app->runLoop().timerCount(), 0u);
}

}  // namespace
}  // namespace orvel
