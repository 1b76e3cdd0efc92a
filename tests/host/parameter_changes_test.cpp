/*
 * Parameter changes are tested at two levels: a single queue of points, and the set of queues
 * keyed by parameter id. Points go in through addPoint, or through the host's add, and come out
 * sorted by sample offset. The tests also pin down the indices reported to the caller and what
 * out-of-range arguments return.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/parameter_changes.h"

namespace host {
namespace {

using namespace vst3;

TEST(ParamValueQueue, PointsStayInOffsetOrder) {
    struct Case {
        const char* what;
        std::vector<ParamPoint> added;
        std::vector<ParamPoint> expected;
        std::vector<int32> indices;  // what addPoint reported
    };
    // The reported index is the position at the moment of insertion and may go stale. In the
    // second case, offset 10 lands at 0, offset 0 is put before it at 0, and offset 5 goes between
    // them at 1, so offset 10 ends at index 2 although 0 was reported. A repeated offset
    // overwrites its point and the count stays at 1.
    const Case cases[] = {
        {"in order", {{0, 0.1}, {10, 0.2}}, {{0, 0.1}, {10, 0.2}}, {0, 1}},
        {"out of order", {{10, 0.2}, {0, 0.1}, {5, 0.3}}, {{0, 0.1}, {5, 0.3}, {10, 0.2}}, {0, 0, 1}},
        {"same offset replaces", {{4, 0.1}, {4, 0.9}}, {{4, 0.9}}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParamValueQueue queue(3);
        std::vector<int32> indices;
        for (const ParamPoint& p : c.added) {
            // No valid index is -1, so an addPoint that forgets to report one is noticed.
            int32 index = -1;
            ASSERT_EQ(queue.addPoint(p.sampleOffset, p.value, index), kResultOk);
            indices.push_back(index);
        }
        EXPECT_EQ(queue.points(), c.expected);
        EXPECT_EQ(indices, c.indices);
        ASSERT_EQ(queue.getPointCount(), static_cast<int32>(c.expected.size()));
        int32 offset = 0;
        ParamValue value = 0;
        ASSERT_EQ(queue.getPoint(0, offset, value), kResultOk);
        EXPECT_EQ((ParamPoint{offset, value}), c.expected.front());
    }
}

TEST(ParamValueQueue, OutOfRangeIsRefused) {
    ParamValueQueue queue(3);
    int32 index = 0, offset = 0;
    ParamValue value = 0;
    EXPECT_EQ(queue.addPoint(-1, 0.5, index), kInvalidArgument);
    // The refused point must not have been stored, so the queue is still empty and even index 0 is
    // out of range.
    EXPECT_EQ(queue.getPoint(0, offset, value), kInvalidArgument);
    EXPECT_EQ(queue.getPoint(-1, offset, value), kInvalidArgument);
}

TEST(ParameterChanges, OneQueuePerParameter) {
    ParameterChanges changes;
    int32 first = -1, second = -1, again = -1;
    IParamValueQueue* a = changes.addParameterData(10, first);
    IParamValueQueue* b = changes.addParameterData(20, second);
    // Asking again for a known id returns the existing queue and its old index, so the count below
    // stays at 2.
    IParamValueQueue* a2 = changes.addParameterData(10, again);
    EXPECT_EQ(a, a2);
    EXPECT_NE(a, b);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(changes.getParameterCount(), 2);
    EXPECT_EQ(changes.getParameterData(1), b);
    EXPECT_EQ(changes.getParameterData(2), nullptr);
    EXPECT_EQ(changes.getParameterData(-1), nullptr);
}

TEST(ParameterChanges, HostSideHelpers) {
    ParameterChanges changes;
    // Added in reverse order on purpose. lastValue goes by offset and not by call order, so it
    // gives 0.75 from offset 32 although 0.25 was added later.
    changes.add(5, 32, 0.75);
    changes.add(5, 0, 0.25);
    changes.add(6, 0, 1.0);
    EXPECT_EQ(changes.getParameterCount(), 2);
    ASSERT_TRUE(changes.find(5));
    EXPECT_EQ(changes.find(5)->points(), (std::vector<ParamPoint>{{0, 0.25}, {32, 0.75}}));
    EXPECT_EQ(changes.lastValue(5), 0.75);
    EXPECT_EQ(changes.lastValue(7), std::nullopt);
    changes.clear();
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(changes.find(5), nullptr);
}

}  // namespace
}  // namespace host
