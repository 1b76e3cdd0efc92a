/*
 * Converts between UTF-8 and UTF-16 one code point at a time and fills fixed-size fields. toUtf16
 * loops over decodeUtf8, which advances the position itself; toUtf8 joins surrogate pairs and
 * hands code points to appendUtf8. Bad input does not stop either conversion. copyToUtf16 converts
 * first and cuts afterwards, whereas copyToChar8 copies bytes as they are, without validating
 * them.
 */
#include "vst3/strings.h"

#include <algorithm>
#include <cstring>

namespace vst3 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes the code point at `pos` and advances past it. Overlong forms,
// surrogates and values above U+10FFFF are malformed: one U+FFFD per bad byte.
char32_t decodeUtf8(std::string_view s, std::size_t& pos) {
    // Needs pos < s.size(). Stepping past the lead before any check guarantees progress, so the
    // loop in toUtf16 ends even on malformed text.
    const auto lead = static_cast<unsigned char>(s[pos++]);
    if (lead < 0x80) return lead;

    // The lead byte gives the length, its payload bits and the smallest code
    // point that needs this many bytes.
    struct Form {
        unsigned char mask, pattern;
        int length;
        char32_t minimum;
    };
    static constexpr Form kForms[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
    const Form* form = nullptr;
    for (const Form& f : kForms)
        if ((lead & f.mask) == f.pattern) form = &f;
    // A stray continuation byte (0x80 to 0xBF) or a lead of 0xF8 and above matches no form.
    if (!form) return kReplacement;

    const int length = form->length;
    const char32_t minimum = form->minimum;
    char32_t cp = lead & static_cast<unsigned char>(~form->mask);
    // pos is already at the second byte, so this catches a sequence cut off by the end of the
    // string before the loop reads past it.
    if (pos + length - 1 > s.size()) return kReplacement;
    for (int i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(s[pos + i - 1]);
        if (!isContinuation(c)) return kReplacement;
        // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    // C0 80 would decode to 0, below the two-byte minimum of 0x80, so it is rejected as overlong.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    pos += length - 1;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes.
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = decodeUtf8(utf8, pos);
        if (cp >= 0x10000) {
            // For U+1F600 the remainder is 0xF600: its top bits, 0x3D, give 0xD83D and its low
            // ten, 0x200, give 0xDE00.
            out += static_cast<char16>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16>(cp);
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char32_t u = utf16[i];
        if (isHighSurrogate(u) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
            // The increment consumes the low half too, so the loop does not see it again as
            // unpaired.
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (utf16[++i] - 0xDC00));
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

void copyToUtf16(std::string_view utf8, char16* field, std::size_t capacity) {
    // With a capacity of 0, capacity - 1 would wrap round to a huge value.
    if (capacity == 0) return;
    const std::u16string text = toUtf16(utf8);
    std::size_t n = std::min(text.size(), capacity - 1);
    // A high surrogate at the cut has just lost its low half, so it is dropped too.
    if (n > 0 && n < text.size() && isHighSurrogate(text[n - 1])) --n;
    std::copy_n(text.begin(), n, field);
    std::fill(field + n, field + capacity, u'\0');
}

void copyToChar8(std::string_view text, char8* field, std::size_t capacity) {
    if (capacity == 0) return;
    // With capacity 4, the bytes 61 62 C3 A9 give n = 3; text[3] is a continuation byte, so n
    // falls to 2 and the field holds "ab" and two zeros.
    std::size_t n = std::min(text.size(), capacity - 1);
    // Cut before the lead byte of a sequence that would not fit whole.
    if (n < text.size())
        while (n > 0 && isContinuation(static_cast<unsigned char>(text[n]))) --n;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, capacity - n);
}

}  // namespace vst3
