#pragma once
// Text in and out of the interface's fixed-size string fields: UTF-16 fields
// (String128, PClassInfoW) and 8-bit UTF-8 fields (PClassInfo2, PFactoryInfo).

#include <cstddef>
#include <string>
#include <string_view>

#include "vst3/base.h"

namespace vst3 {

// UTF-8 to UTF-16; malformed input becomes U+FFFD.
std::u16string toUtf16(std::string_view utf8);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string toUtf8(std::u16string_view utf16);

// Fills a fixed UTF-16 field: at most capacity - 1 units of text (a surrogate
// pair is never split), then zeros up to the end of the field.
void copyToUtf16(std::string_view utf8, char16* field, std::size_t capacity);
template <std::size_t N>
void copyToUtf16(std::string_view utf8, char16 (&field)[N]) {
    copyToUtf16(utf8, field, N);
}

// Fills a fixed 8-bit field: at most capacity - 1 bytes of text (a UTF-8
// sequence is never split), then zeros up to the end of the field.
void copyToChar8(std::string_view text, char8* field, std::size_t capacity);
template <std::size_t N>
void copyToChar8(std::string_view text, char8 (&field)[N]) {
    copyToChar8(text, field, N);
}

// The text of a field up to its first zero; a field without one is read to its end.
template <std::size_t N>
std::string toUtf8(const char16 (&field)[N]) {
    std::u16string_view text(field, N);
    return toUtf8(text.substr(0, text.find(u'\0')));
}
template <std::size_t N>
std::string toUtf8(const char8 (&field)[N]) {
    std::string_view text(field, N);
    return std::string(text.substr(0, text.find('\0')));
}

}  // namespace vst3
