/*
 * Makes calls through both handler interfaces and compares the kept list with them, first from one
 * thread for content and order, then from four threads at once for completeness.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/component_handler.h"

namespace host {
namespace {

using namespace vst3;

TEST(ComponentHandler, RecordsEveryCallInOrder) {
    auto handler = ComponentHandler::create();
    // Both pointers lead to one object, so calls through either land in the same list.
    auto handler2 = queryAs<IComponentHandler2>(handler.get());
    ASSERT_TRUE(handler2);

    handler2->startGroupEdit();
    handler->beginEdit(4);
    handler->performEdit(4, 0.25);
    handler->endEdit(4);
    handler2->finishGroupEdit();
    handler->restartComponent(kParamValuesChanged | kLatencyChanged);
    handler2->setDirty(1);
    handler2->requestOpenEditor("editor");

    // Fields that a call does not use must be zero or empty, as the comparison covers the whole
    // record.
    const std::vector<HandlerCall> expected = {
        {HandlerCall::kStartGroupEdit, 0, 0.0, 0, ""},
        {HandlerCall::kBeginEdit, 4, 0.0, 0, ""},
        {HandlerCall::kPerformEdit, 4, 0.25, 0, ""},
        {HandlerCall::kEndEdit, 4, 0.0, 0, ""},
        {HandlerCall::kFinishGroupEdit, 0, 0.0, 0, ""},
        {HandlerCall::kRestartComponent, 0, 0.0, kParamValuesChanged | kLatencyChanged, ""},
        {HandlerCall::kSetDirty, 0, 0.0, 1, ""},
        {HandlerCall::kRequestOpenEditor, 0, 0.0, 0, "editor"},
    };
    EXPECT_EQ(handler->calls(), expected);
    EXPECT_EQ(handler->count(HandlerCall::kEndEdit), 1u);

    handler->clear();
    EXPECT_TRUE(handler->calls().empty());
}

TEST(ComponentHandler, CallsFromManyThreadsAreAllKept) {
    auto handler = ComponentHandler::create();
    constexpr int kThreads = 4;
    constexpr int kEdits = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEdits; ++i) handler->performEdit(t, i);
        });
    for (auto& thread : threads) thread.join();

    // Each thread's edits arrive complete and in its own order.
    std::vector<double> next(kThreads, 0.0);
    for (const HandlerCall& call : handler->calls()) {
        // Thread t sends id t with the values 0 to 1999, so next[id] is the value due from it.
        // Threads may interleave, but a lost, repeated or swapped edit breaks the count here.
        ASSERT_EQ(call.value, next[call.id]) << "thread " << call.id;
        next[call.id] += 1.0;
    }
    // Edits missing from the end of a thread's run would pass the loop, so the totals must reach
    // 2000 too.
    EXPECT_EQ(next, std::vector<double>(kThreads, kEdits));
}

}  // namespace
}  // namespace host
