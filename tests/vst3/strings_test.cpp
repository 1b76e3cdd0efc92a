/*
 * Checks the conversions between UTF-8 text and the fixed-size character fields of the plug-in
 * records. Copying into a field must cut on a whole character, terminate, and fill the remainder
 * with zeros, while reading back stops at the first zero or at the end of the array. Malformed
 * input becomes U+FFFD instead of failing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vst3/strings.h"

namespace vst3 {
namespace {

// Both guards are nonzero, so they cannot be mistaken for the zero fill.
constexpr char16 kGuard16 = 0xAAAA;
constexpr char kGuard8 = '#';

TEST(Utf16Field, TruncatesTerminatesAndZeroFills) {
    struct Case {
        const char* utf8;
        std::size_t capacity;
        std::u16string expected;
    };
    const Case cases[] = {
        {"Gain", 8, u"Gain"},
        {"", 4, u""},
        {"abc", 4, u"abc"},  // exactly capacity - 1
        {"abcd", 4, u"abc"},
        {"\xC3\xA9\xE2\x82\xAC", 8, u"\u00E9\u20AC"},  // é€
        {"a\xF0\x9F\x98\x80", 4, u"a\U0001F600"},      // fits whole
        {"a\xF0\x9F\x98\x80", 3, u"a"},                // pair not split
        {"a\xFF"
         "b",
         8,
         u"a\uFFFD"
         "b"},                                       // invalid byte
        {"\xC0\xAF", 8, u"\uFFFD\uFFFD"},            // overlong form
        {"\xED\xA0\x80", 8, u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"x\xE2\x82", 8, u"x\uFFFD\uFFFD"},          // cut-off sequence
    };
    for (const Case& c : cases) {
        // Two spare units follow the stated capacity, so a small overrun hits a guard inside the
        // vector.
        std::vector<char16> field(c.capacity + 2, kGuard16);
        copyToUtf16(c.utf8, field.data(), c.capacity);

        EXPECT_EQ(std::u16string(field.data()), c.expected) << c.utf8;
        // Starts right behind the text, so it covers the terminator too: "Gain" in 8 units needs
        // zeros at 4 to 7.
        for (std::size_t i = c.expected.size(); i < c.capacity; ++i) EXPECT_EQ(field[i], 0) << c.utf8 << " unit " << i;
        EXPECT_EQ(field[c.capacity], kGuard16) << c.utf8 << ": wrote past the field";
    }
}

TEST(Utf16Field, String128HoldsAtMost127Units) {
    String128 field;
    // The capacity comes from the array type; of 200 letters 127 fit, since the last unit is kept
    // for the terminator.
    copyToUtf16(std::string(200, 'x'), field);
    EXPECT_EQ(toUtf8(field), std::string(127, 'x'));
    EXPECT_EQ(field[127], 0);
}

TEST(Char8Field, TruncatesOnCharacterBoundariesAndZeroFills) {
    struct Case {
        const char* text;
        std::size_t capacity;
        std::string expected;
    };
    // Capacity counts bytes, including the terminator. In the last case 5 leaves 4 for text; "ab"
    // uses two and the four-byte emoji cannot fit in the other two, so it is dropped whole.
    const Case cases[] = {
        {"Fx|Dynamics", 32, "Fx|Dynamics"}, {"abcdef", 4, "abc"},  {"", 1, ""},
        {"a\xC3\xA9", 4, "a\xC3\xA9"},      {"a\xC3\xA9", 3, "a"},  // é would be cut in half
        {"ab\xF0\x9F\x98\x80", 5, "ab"},
    };
    for (const Case& c : cases) {
        std::vector<char8> field(c.capacity + 2, kGuard8);
        copyToChar8(c.text, field.data(), c.capacity);

        EXPECT_EQ(std::string(field.data()), c.expected) << c.text;
        for (std::size_t i = c.expected.size(); i < c.capacity; ++i) EXPECT_EQ(field[i], 0) << c.text << " byte " << i;
        EXPECT_EQ(field[c.capacity], kGuard8) << c.text << ": wrote past the field";
    }
}

TEST(Utf8Text, RoundTripsAndReplacesUnpairedSurrogates) {
    const std::string text = "Ratio \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(toUtf8(toUtf16(text)), text);
    // Six units for "Ratio ", one each for é, € and the two spaces between the symbols, and two
    // for the emoji make 12.
    EXPECT_EQ(toUtf16(text).size(), 12u);  // the emoji takes two units

    EXPECT_EQ(toUtf8(std::u16string(1, char16(0xD800))), "\xEF\xBF\xBD");
    // A low surrogate with no high one before it is replaced alone; the letter after it must
    // survive.
    EXPECT_EQ(toUtf8(std::u16string{char16(0xDC00), u'a'}),
              "\xEF\xBF\xBD"
              "a");
}

TEST(Utf8Text, FieldWithoutTerminatorIsReadToItsEnd) {
    // Neither array contains a zero, so the reader has to take its limit from the array size.
    const char16 wide[4] = {u'a', u'b', u'c', u'd'};
    const char8 narrow[3] = {'x', 'y', 'z'};
    EXPECT_EQ(toUtf8(wide), "abcd");
    EXPECT_EQ(toUtf8(narrow), "xyz");

    // The zero at index 2 ends the text, and the letters behind it are ignored.
    const char8 terminated[6] = {'o', 'k', 0, 'j', 'u', 'n'};
    EXPECT_EQ(toUtf8(terminated), "ok");
}

}  // namespace
}  // namespace vst3
