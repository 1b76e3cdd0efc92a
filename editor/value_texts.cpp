/*
 * Builds the panel's texts from numbers, without the C library's locale-dependent printf. Format
 * walks the format string and hands floating-point values to AppendNumber; the time, ratio and
 * note texts are built on it. Whole and Shown prepare values before they are printed.
 */
#include "editor/value_texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <string>

#include "dsp/compressor_engine.h"
#include "dsp/models.h"

namespace orvel {

namespace {

// One number as printf writes it in the C locale, whatever locale the host set.
template <typename... Precision>
void AppendNumber(std::string& out, double v, bool plus, std::chars_format form, Precision... precision) {
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, form, precision...);
    // A number too long for the buffer adds nothing, not even its sign. At 6 decimals even 1e308
    // fits, with 309 digits, a point and the decimals.
    if (r.ec != std::errc()) return;
    if (plus && !std::signbit(v)) out += '+';
    out.append(buffer, r.ptr);
}

}  // namespace

// The conversions the panel's texts use: %d, %s, %%, and %f and %g with an optional '+'
// and precision. Anything else is copied as it stands.
std::string Format(const char* format, ...) {
    std::string out;
    va_list args;
    va_start(args, format);
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char* start = p++;
        const bool plus = *p == '+';
        if (plus) ++p;
        int precision = -1;
        if (*p == '.') {
            precision = 0;
            // The cap at 100 also keeps a long run of digits from overflowing the int.
            for (++p; *p >= '0' && *p <= '9'; ++p) precision = std::min(precision * 10 + (*p - '0'), 100);
        }
        switch (*p) {
            case '%': out += '%'; break;
            case 'd': {
                const int v = va_arg(args, int);
                char buffer[16];
                if (plus && v >= 0) out += '+';
                out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
                break;
            }
            case 's': {
                const char* text = va_arg(args, const char*);
                out += text ? text : "(null)";
                break;
            }
            case 'f':
                AppendNumber(out, va_arg(args, double), plus, std::chars_format::fixed, precision < 0 ? 6 : precision);
                break;
            case 'g':
                // A precision of 0 counts as 1 here, as it does in printf.
                AppendNumber(out, va_arg(args, double), plus, std::chars_format::general,
                             precision < 0 ? 6 : std::max(precision, 1));
                break;
            default:
                // An unknown conversion is copied whole and takes no argument. If the text ends
                // inside one, p steps back so that the loop's ++p lands on the terminator and not
                // past it.
                out.append(start, p + (*p ? 1 : 0));
                if (!*p) --p;
                break;
        }
    }
    va_end(args);
    return out;
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The clamp keeps the result within
// int, and NaN or infinity gives 0.
int Whole(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::lround(std::clamp(v, -1e9, 1e9)));
}

// Turns a value that would round to zero into a plain 0, so no "-0.0" appears: at one decimal the
// limit is 0.05, and -0.04 becomes 0.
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
    // Index 8 is 20:1, and so is an index outside the table, apart from 9, which was handled
    // above.
    const double ratio = (index >= 0 && index <= 7) ? kRatios[index] : 20;
    return Format("%g:1", ratio);
}

// The exponent must not be negative, since it is a shift count: 0 gives "1/1", and 3 with a dotted
// modifier gives "1/8.".
std::string NoteText(int exponent, double modifier) {
    const NoteModifier m = ModeOf<NoteModifier>(modifier);
    const char* mark = m == NoteModifier::kDotted ? "." : m == NoteModifier::kTriplet ? "T" : "";
    return Format("1/%d%s", 1 << exponent, mark);
}

}  // namespace orvel
