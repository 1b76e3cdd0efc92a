// Numbers in parameter texts, the same whatever locale the host process runs in: a host under a
// comma-decimal locale must still get "-18.5" for -18.5 and -18.5 back for it.
#pragma once

#include <string>
#include <string_view>

namespace iplug {

// The value with `decimals` decimals and '.' between the whole and the fraction, as "%.*f"
// writes it in the C locale.
std::string FixedText(double value, int decimals);

// The decimal number at the start of `text`: blanks before it, a sign ('+', '-' or the
// typographic minus), digits with '.' or ',' as the decimal separator, an exponent, or "inf".
// What follows it (a unit, say) is not read. False when no number begins the text.
bool ReadLeadingNumber(std::string_view text, double& value);

}  // namespace iplug
