/*
 * Drives MemoryStream through its write, read, seek, tell and resize calls and checks result
 * codes, transferred counts, contents and position together. One position serves both reading and
 * writing, so a test that writes must seek back before it can read. That position may lie past the
 * end: reads there succeed with zero bytes, and a write fills the gap with zeros. Refused calls
 * are followed by checks that bytes and position are unchanged. The table-driven tests build a
 * fresh stream per case, so no case depends on the one before it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "vst3/memory_stream.h"
#include "vst3/ptr.h"

namespace vst3 {
namespace {

// Yields 1, 2, 3 and so on, so a byte's value tells its index. For the small sizes used here no
// element is zero, which keeps original data distinct from zero fill.
std::vector<std::uint8_t> countingBytes(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
    return bytes;
}

// Starts from -1, which no valid position equals, so a tell that leaves the output alone cannot
// pass for a real answer.
int64 positionOf(MemoryStream& s) {
    int64 pos = -1;
    EXPECT_EQ(s.tell(&pos), kResultOk);
    return pos;
}

TEST(MemoryStream, WrittenBytesReadBackFromTheStart) {
    MemoryStream stream;
    char text[] = "state";
    int32 written = 0;
    ASSERT_EQ(stream.write(text, 5, &written), kResultOk);
    EXPECT_EQ(written, 5);
    EXPECT_EQ(positionOf(stream), 5);

    // The write left the position at 5, the end of the data; without this seek the read would
    // return zero bytes.
    ASSERT_EQ(stream.seek(0, IBStream::kIBSeekSet, nullptr), kResultOk);
    char back[5] = {};
    int32 read = 0;
    ASSERT_EQ(stream.read(back, 5, &read), kResultOk);
    EXPECT_EQ(read, 5);
    EXPECT_EQ(std::string(back, 5), "state");
}

TEST(MemoryStream, ReadsReportTheBytesActuallyRead) {
    struct Case {
        int64 from;
        int32 asked;
        int32 got;
    };
    const Case cases[] = {
        {0, 4, 4},   // inside
        {8, 4, 2},   // runs over the end
        {10, 4, 0},  // at the end: success, nothing read
        {15, 4, 0},  // past the end
        {3, 0, 0},   // nothing asked
    };
    const std::vector<std::uint8_t> data = countingBytes(10);
    for (const Case& c : cases) {
        MemoryStream stream(data);
        stream.seek(c.from, IBStream::kIBSeekSet, nullptr);
        // Eight bytes leave room behind the largest transfer of 4, so the marker at index c.got is
        // always inside the buffer.
        std::vector<std::uint8_t> buffer(8, 0xEE);
        int32 read = -1;

        EXPECT_EQ(stream.read(buffer.data(), c.asked, &read), kResultOk) << c.from;
        EXPECT_EQ(read, c.got) << c.from;
        // The position advances by what was delivered, not by what was asked: from 8, asking for 4
        // ends at 10, while from 15 it stays at 15.
        EXPECT_EQ(positionOf(stream), c.from + c.got) << c.from;
        for (int32 i = 0; i < c.got; ++i) EXPECT_EQ(buffer[i], data[c.from + i]);
        EXPECT_EQ(buffer[c.got], 0xEE) << c.from << ": wrote past the bytes read";
    }
}

TEST(MemoryStream, SeekMovesFromEachOriginAndRefusesInvalidTargets) {
    constexpr int64 kMax = std::numeric_limits<int64>::max();
    struct Case {
        int64 offset;
        int32 mode;
        tresult result;
        int64 position;  // afterwards; the stream starts at 4 of 10 bytes
    };
    const Case cases[] = {
        {3, IBStream::kIBSeekSet, kResultOk, 3},
        {3, IBStream::kIBSeekCur, kResultOk, 7},
        {-4, IBStream::kIBSeekCur, kResultOk, 0},
        {-2, IBStream::kIBSeekEnd, kResultOk, 8},
        {5, IBStream::kIBSeekEnd, kResultOk, 15},
        {-1, IBStream::kIBSeekSet, kInvalidArgument, 4},
        {-5, IBStream::kIBSeekCur, kInvalidArgument, 4},
        {kMax, IBStream::kIBSeekCur, kInvalidArgument, 4},  // would overflow
        {0, 3, kInvalidArgument, 4},
    };
    for (const Case& c : cases) {
        MemoryStream stream(countingBytes(10));
        // Starting in the middle separates the origins: offset 3 gives 3 from the start but 7 from
        // the current position. A refused seek must leave this 4 in place.
        stream.seek(4, IBStream::kIBSeekSet, nullptr);
        int64 reported = -1;

        EXPECT_EQ(stream.seek(c.offset, c.mode, &reported), c.result) << c.offset << "/" << c.mode;
        EXPECT_EQ(positionOf(stream), c.position) << c.offset << "/" << c.mode;
        if (c.result == kResultOk) {
            EXPECT_EQ(reported, c.position);
        }
    }
}

TEST(MemoryStream, WritesOverwriteInPlaceAndZeroFillGaps) {
    MemoryStream stream(countingBytes(4));
    char xy[] = "xy";

    stream.seek(1, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(stream.write(xy, 2, nullptr), kResultOk);
    EXPECT_EQ(stream.bytes(), (std::vector<std::uint8_t>{1, 'x', 'y', 4}));

    // Two past the end of 4 bytes is position 6, so the write must first add zeros at 4 and 5 and
    // then grow the stream to 8 bytes.
    stream.seek(2, IBStream::kIBSeekEnd, nullptr);
    ASSERT_EQ(stream.write(xy, 2, nullptr), kResultOk);
    EXPECT_EQ(stream.bytes(), (std::vector<std::uint8_t>{1, 'x', 'y', 4, 0, 0, 'x', 'y'}));
}

TEST(MemoryStream, BadArgumentsAreRefusedWithoutSideEffects) {
    MemoryStream stream(countingBytes(4));
    char byte = 0;
    // Starts nonzero so that the 0 checked after the refused read proves the call stored it.
    int32 count = -1;

    EXPECT_EQ(stream.read(&byte, -1, &count), kInvalidArgument);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(stream.read(nullptr, 1, &count), kInvalidArgument);
    EXPECT_EQ(stream.write(&byte, -1, &count), kInvalidArgument);
    EXPECT_EQ(stream.write(nullptr, 1, &count), kInvalidArgument);
    EXPECT_EQ(stream.tell(nullptr), kInvalidArgument);
    EXPECT_EQ(stream.bytes(), countingBytes(4));
    EXPECT_EQ(positionOf(stream), 0);
}

TEST(MemoryStream, WritesThatCannotFitFailCleanly) {
#ifdef ORVEL_SANITIZE_ADDRESS
    GTEST_SKIP() << "under AddressSanitizer a huge operator new ends the process instead of throwing "
                    "std::bad_alloc; the plain suite runs this test";
#endif
    MemoryStream stream(countingBytes(4));
    char data[4] = {};
    // The first position plus 4 bytes exceeds int64, so the end cannot even be computed. The
    // second sum fits in int64 but asks for an allocation of about 2^60 bytes. Both must report
    // the same error and keep the old contents.
    for (int64 at : {std::numeric_limits<int64>::max() - 1, int64{1} << 60}) {
        stream.seek(at, IBStream::kIBSeekSet, nullptr);
        int32 written = -1;
        EXPECT_EQ(stream.write(data, 4, &written), kOutOfMemory) << at;
        EXPECT_EQ(written, 0);
        EXPECT_EQ(stream.bytes(), countingBytes(4));
    }
}

TEST(MemoryStream, IsSizeableThroughQueryInterface) {
    MemoryStream stream(countingBytes(6));
    stream.seek(5, IBStream::kIBSeekSet, nullptr);

    // Declared after the stream, so this reference is given back before the stack object it points
    // to is destroyed.
    IPtr<ISizeableStream> sizeable = queryAs<ISizeableStream>(static_cast<IBStream*>(&stream));
    ASSERT_TRUE(sizeable);
    ASSERT_EQ(sizeable->setStreamSize(3), kResultOk);
    int64 size = 0;
    EXPECT_EQ(sizeable->getStreamSize(size), kResultOk);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(stream.bytes(), countingBytes(3));
    EXPECT_EQ(positionOf(stream), 5);  // untouched, now past the end
    EXPECT_EQ(sizeable->setStreamSize(-1), kInvalidArgument);

    // Growing from 3 to 5 must append zeros; the 4 and 5 cut off by the earlier shrink must not
    // reappear.
    ASSERT_EQ(sizeable->setStreamSize(5), kResultOk);
    EXPECT_EQ(stream.bytes(), (std::vector<std::uint8_t>{1, 2, 3, 0, 0}));
}

}  // namespace
}  // namespace vst3
