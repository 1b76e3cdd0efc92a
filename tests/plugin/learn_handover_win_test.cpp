// On Windows the Learn result reaches the host from a 20 ms thread timer of the thread that
// made the plug-in: only while that thread pumps its messages, as a host's UI thread does.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/component_handler.h"
#include "host/host_application.h"
#include "plugin/orvel_comp.h"
#include "plugin/parameters.h"
#include "vst3_face/plug_vst3.h"

namespace orvel {
namespace {

using host::HandlerCall;

// Dispatches this thread's messages until `done` or two seconds have passed.
template <class Done>
void PumpMessagesUntil(Done done) {
    // A condition that never holds makes this pump for the full two seconds, which is how the
    // tests below show that nothing more happens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        // Sleeps until a message arrives, 5 ms at most, so `done` and the deadline are checked
        // regularly without a busy loop.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// `app` comes first and is therefore destroyed last, after terminate and release have run. The
// test thread builds the instance, so it is also the thread that has to pump.
struct Instance {
    vst3::IPtr<host::HostApplication> app = host::HostApplication::create();
    OrvelComp* plugin = new OrvelComp();
    iplug::IPlugVST3* face = new iplug::IPlugVST3(std::unique_ptr<iplug::IPlug>(plugin));
    vst3::IPtr<host::ComponentHandler> handler = host::ComponentHandler::create();
    Instance() {
        face->initialize(static_cast<vst3::IHostApplication*>(app.get()));
        face->setComponentHandler(handler.get());
    }
    ~Instance() {
        face->terminate();
        face->release();
    }
};

TEST(WindowsLearnHandOver, OnlyTheCreatingThreadsMessageLoopSendsTheGesture) {
    Instance inst;
    EXPECT_TRUE(inst.plugin->GetIdleTimer().OnThreadTimer());
    EXPECT_FALSE(inst.plugin->GetIdleTimer().OnThread()) << "no private thread beside the thread timer";

    inst.plugin->Engine().threshold = -72.5;
    inst.plugin->Engine().learnPending = true;
    // Several timer periods pass, but sleeping dispatches no messages, so the pending result must
    // stay where it is.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(inst.handler->calls().empty()) << "nothing without this thread's message loop";

    PumpMessagesUntil([&] { return !inst.plugin->Engine().learnPending; });
    // As the learned -72.5 is below the range, the expected edit carries its lower end, -60.
    const double n = inst.plugin->GetParam(kThreshold)->ToNormalized(-60);
    const std::vector<HandlerCall> expected = {
        {HandlerCall::kBeginEdit, kThreshold, 0, 0, {}},
        {HandlerCall::kPerformEdit, kThreshold, n, 0, {}},
        {HandlerCall::kEndEdit, kThreshold, 0, 0, {}},
    };
    EXPECT_EQ(inst.handler->calls(), expected);

    inst.handler->clear();
    // Runs through many timer periods with the flag already cleared.
    PumpMessagesUntil([] { return false; });
    EXPECT_TRUE(inst.handler->calls().empty()) << "sent once";
}

TEST(WindowsLearnHandOver, TerminateKillsTheThreadTimer) {
    auto inst = std::make_unique<Instance>();
    // The destructor calls terminate once more, so a second call has to be harmless.
    inst->face->terminate();
    EXPECT_FALSE(inst->plugin->GetIdleTimer().OnThreadTimer());
    // Raised only after the stop: a tick that still came through would clear the flag and send a
    // gesture.
    inst->plugin->Engine().learnPending = true;
    PumpMessagesUntil([] { return false; });
    EXPECT_TRUE(inst->handler->calls().empty());
    EXPECT_TRUE(inst->plugin->Engine().learnPending);
}

TEST(WindowsLearnHandOver, AnInstanceStoppedFromAnotherThreadNeverTicksAgain) {
    // A plain int is enough: the callback runs inside this thread's own message dispatch, never
    // beside it.
    int ticks = 0;
    iplug::IdleTimer timer([&] { ++ticks; });
    timer.EnsureRunning();
    ASSERT_TRUE(timer.OnThreadTimer());
    // Two ticks show that the timer repeats, so the silence after the stop means something.
    PumpMessagesUntil([&] { return ticks >= 2; });
    EXPECT_GE(ticks, 2);
    // Windows ties a thread timer to the thread that set it, and its messages may still be waiting
    // there. Stopping from elsewhere therefore has to keep late messages from reaching the
    // callback as well.
    std::thread([&] { timer.Stop(); }).join();
    // Nothing is dispatched between the join and this line, so the number cannot change before it
    // is noted.
    const int stoppedAt = ticks;
    PumpMessagesUntil([] { return false; });
    EXPECT_EQ(ticks, stoppedAt);
}

}  // namespace
}  // namespace orvel
