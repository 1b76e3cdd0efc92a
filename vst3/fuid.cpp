/*
 * Writes an identifier as 32 hexadecimal digits and parses such text back, both by way of four
 * 32-bit words; output is in upper case, input may use either.
 */
#include <cstdio>

#include "vst3/base.h"

namespace vst3 {

std::string FUID::toString() const {
    const TuidWords w = words();
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", static_cast<unsigned>(w[0]), static_cast<unsigned>(w[1]),
                  static_cast<unsigned>(w[2]), static_cast<unsigned>(w[3]));
    return text;
}

std::optional<FUID> FUID::fromString(std::string_view text) {
    if (text.size() != 32) return std::nullopt;
    TuidWords w{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        uint32 digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        // Eight digits fill one word from the top down: "1A" gives 0x1, then 0x1A, and the digit
        // at index 8 starts w[1].
        w[i / 8] = (w[i / 8] << 4) | digit;
    }
    return FUID(w[0], w[1], w[2], w[3]);
}

}  // namespace vst3
