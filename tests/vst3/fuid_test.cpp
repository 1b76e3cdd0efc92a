/*
 * Checks that one 128-bit identifier survives the change between its forms: four 32-bit words,
 * sixteen raw bytes in either of two orders, and 32 hex digits. The expected bytes are literals,
 * so a mistake made alike in writing and reading still shows.
 */
#include <gtest/gtest.h>

#include "vst3/base.h"

namespace vst3 {
namespace {

constexpr TuidWords kWords{0xF2AEE70D, 0x00DE4F4E, 0x426E7764, 0x4F764370};
// COM order reverses the first word (F2AEE70D becomes 0D E7 AE F2) and each half of the second
// (00DE 4F4E becomes DE 00 4E 4F); the last eight bytes keep their order.
constexpr TuidBytes kComBytes{0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                              0x42, 0x6E, 0x77, 0x64, 0x4F, 0x76, 0x43, 0x70};
constexpr TuidBytes kBigEndianBytes{0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                    0x42, 0x6E, 0x77, 0x64, 0x4F, 0x76, 0x43, 0x70};

TEST(Fuid, EachByteOrderLaysOutTheWordsAndReadsThemBack) {
    struct Case {
        TuidOrder order;
        TuidBytes bytes;
    };
    for (const Case& c : {Case{TuidOrder::kCom, kComBytes}, Case{TuidOrder::kBigEndian, kBigEndianBytes}}) {
        EXPECT_EQ(tuidBytes(c.order, kWords), c.bytes);
        EXPECT_EQ(tuidWords(c.order, c.bytes), kWords);
    }
}

TEST(Fuid, LinuxIdentifiersArePlainBigEndian) {
#if defined(__linux__)
    const FUID id(kWords[0], kWords[1], kWords[2], kWords[3]);
    TUID raw;
    id.toTUID(raw);
    EXPECT_EQ(0, std::memcmp(raw, kBigEndianBytes.data(), 16));
    EXPECT_EQ(id.words(), kWords);
#else
    GTEST_SKIP() << "Linux byte order";
#endif
}

TEST(Fuid, TextIsTheFourWordsInHex) {
    const FUID id(kWords[0], kWords[1], kWords[2], kWords[3]);
    EXPECT_EQ(id.toString(), "F2AEE70D00DE4F4E426E77644F764370");
    EXPECT_EQ(FUID::fromString("F2AEE70D00DE4F4E426E77644F764370"), id);
    EXPECT_EQ(FUID::fromString("f2aee70d00de4f4e426e77644f764370"), id);
}

TEST(Fuid, MalformedTextIsRefused) {
    // In turn: empty, 31 digits, 33 digits, a letter outside hex, and the braced form with dashes.
    for (const char* text : {"", "F2AEE70D00DE4F4E426E77644F76437", "F2AEE70D00DE4F4E426E77644F7643700",
                             "G2AEE70D00DE4F4E426E77644F764370", "{F2AEE70D-00DE-4F4E-426E-77644F764370}"}) {
        EXPECT_FALSE(FUID::fromString(text).has_value()) << text;
    }
}

TEST(Fuid, RawBytesRoundTripAndIdentityUsesAllSixteen) {
    const FUID id(kWords[0], kWords[1], kWords[2], kWords[3]);
    TUID raw;
    id.toTUID(raw);
    EXPECT_EQ(FUID::fromTUID(raw), id);
    EXPECT_TRUE(tuidEqual(raw, id));

    // Changes one bit of the last byte, which a comparison of fewer than sixteen bytes would miss.
    raw[15] ^= 1;
    EXPECT_FALSE(tuidEqual(raw, id));
    EXPECT_NE(FUID::fromTUID(raw), id);
    EXPECT_FALSE(tuidEqual(nullptr, id));

    EXPECT_TRUE(id.isValid());
    EXPECT_FALSE(FUID().isValid());
}

}  // namespace
}  // namespace vst3
