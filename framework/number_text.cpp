#include "framework/number_text.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace iplug {

std::string FixedText(double value, int decimals) {
    char buf[400];  // the widest double with 6 decimals fits
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

bool ReadLeadingNumber(std::string_view text, double& value) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    } else if (text.starts_with("\xE2\x88\x92")) {  // U+2212 MINUS SIGN
        negative = true;
        text.remove_prefix(3);
    }
    // The number's own characters, with a decimal comma turned into a point; a second separator
    // ends the number, as a second point would.
    std::string digits;
    bool separator = false, exponent = false;
    for (std::size_t i = 0; i < text.size() && digits.size() < 64; ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if ((c == '.' || c == ',') && !separator && !exponent) {
            separator = true;
            digits += '.';
        } else if ((c == 'e' || c == 'E') && !exponent && !digits.empty()) {
            exponent = true;
            digits += c;
            if (i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) digits += text[++i];
        } else {
            break;
        }
    }
    if (digits.empty()) {
        const std::string_view inf = "inf";
        if (text.size() < inf.size()) return false;
        for (std::size_t i = 0; i < inf.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(text[i])) != inf[i]) return false;
        digits = "inf";
    }
    double v = 0;
    // from_chars reads the longest number it can ("1e" as 1), like strtod.
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond a double's range: infinity, or 0 for a vanishing magnitude, as strtod gives.
        v = digits.find("e-") != std::string::npos || digits.find("E-") != std::string::npos
                ? 0.0
                : std::numeric_limits<double>::infinity();
    } else if (r.ec != std::errc()) {
        return false;
    }
    value = negative ? -v : v;
    return true;
}

}  // namespace iplug
