#include "framework/igraphics/utf8.h"

#include <cstring>

namespace iplug::igraphics {

namespace {

constexpr const char kReplacement[] = "\xEF\xBF\xBD";

// Bytes of the sequence at `s` (`n` available) and whether they form a code point. A
// malformed sequence spans its longest valid beginning (at least one byte), so a cut-off
// character becomes a single replacement.
struct Sequence {
    size_t length;
    bool valid;
};

Sequence ReadSequence(const unsigned char* s, size_t n) {
    const unsigned char c = s[0];
    if (c < 0x80) return {1, true};
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;  // overlong
        if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return {1, false};
    }
    if (n < 2 || s[1] < lo || s[1] > hi) return {1, false};
    for (size_t i = 2; i < len; ++i)
        if (i >= n || (s[i] & 0xC0) != 0x80) return {i, false};
    return {len, true};
}

}  // namespace

std::string SanitiseUTF8(const char* str) {
    std::string out;
    if (!str) return out;
    const auto* s = reinterpret_cast<const unsigned char*>(str);
    const size_t n = std::strlen(str);
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        const Sequence seq = ReadSequence(s + i, n - i);
        if (seq.valid)
            out.append(str + i, seq.length);
        else
            out += kReplacement;
        i += seq.length;
    }
    return out;
}

size_t CountCodePoints(const std::string& wellFormed) {
    size_t count = 0;
    for (unsigned char c : wellFormed)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace iplug::igraphics
