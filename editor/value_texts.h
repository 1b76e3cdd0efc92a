// The texts the panel shows for values: printf-style formatting, the same in every locale,
// and the few value rules that several panel parts share.
#pragma once

#include <string>

namespace orvel {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A value as a whole number the way the host shows it: the nearest one, so a Mix of
// 69.9999988 (a host's float rounding of 70) reads 70. Non-finite values read 0.
int Whole(double v);

// A value to be shown with `decimals` decimals, without the sign of a zero: never "-0.0".
double Shown(double v, int decimals);

// A time in milliseconds: "50 µs", "3.2 ms", "120 ms", "1.50 s".
std::string FormatTime(double ms);

// A ratio index 0..9 as "4:1", "1.5:1", "∞:1"; anything outside 0..8 past 8 reads "20:1".
std::string RatioText(int index);

// A note value "1/%d" with 2^exponent and the modifier's mark: "." dotted, "T" triplet.
std::string NoteText(int exponent, double modifier);

}  // namespace orvel
