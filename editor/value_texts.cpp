#include "editor/value_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "dsp/compressor_engine.h"
#include "dsp/models.h"

namespace orvel {

std::string Format(const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(buffer);
}

int Whole(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::lround(std::clamp(v, -1e9, 1e9)));
}

double Shown(double v, int decimals) { return std::fabs(v) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : v; }

std::string FormatTime(double ms) {
    // The range is picked before rounding: 9.99 ms reads "10.0 ms", not "10 ms".
    if (ms < 1) return Format("%d µs", static_cast<int>(std::floor(ms * 1000 + 0.5)));
    if (ms < 10) return Format("%.1f ms", ms);
    if (ms < 1000) return Format("%.0f ms", ms);
    return Format("%.2f s", ms / 1000);
}

std::string RatioText(int index) {
    static constexpr double kRatios[] = {1, 1.5, 2, 3, 4, 6, 8, 12};
    if (index == 9) return "∞:1";
    const double ratio = (index >= 0 && index <= 7) ? kRatios[index] : 20;
    return Format("%g:1", ratio);
}

std::string NoteText(int exponent, double modifier) {
    const NoteModifier m = ModeOf<NoteModifier>(modifier);
    const char* mark = m == NoteModifier::kDotted ? "." : m == NoteModifier::kTriplet ? "T" : "";
    return Format("1/%d%s", 1 << exponent, mark);
}

}  // namespace orvel
