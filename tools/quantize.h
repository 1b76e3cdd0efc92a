// Integer outputs: every sample rounded to the nearest step of the file's word
// length, optionally with TPDF dither first, and clipped at full scale. The
// samples stay floating point, on the file's grid, so the summary measures what
// the file will hold and the writer's own conversion is exact.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orvel::tool {

enum class Dither { kNone, kTpdf };
std::optional<Dither> DitherByName(const std::string& name);
inline constexpr const char* kDitherNames = "tpdf, none";

// The bits of the integer samples the writer's grid must hold for `format` (a libsndfile
// format), or 0 where the writer's own conversion is already exact or the samples are not
// integers (float, 32-bit PCM, lossy codecs).
int QuantizedBits(int format);

// Without --dither: TPDF below 24 bits, where the step lies above the plug-in's own
// noise floor (about -116 dBFS) and rounding alone would leave distortion; none from
// 24 bits on, where that floor, 20 dB above the step, already decorrelates the error.
Dither DefaultDither(int bits);

class Quantizer {
public:
    // `bits` 8 to 24. The dither's generator starts from a fixed seed: one render, one file.
    Quantizer(int bits, Dither dither);

    // The sample on the grid; counts it as clipped when it lay beyond the largest step.
    template <class Sample>
    Sample operator()(Sample x) {
        double v = static_cast<double>(x) * scale_;
        if (dither_) v += Triangular();
        double r = std::nearbyint(v);
        if (r > top_ || r < -scale_) {
            ++clipped_;
            r = r > top_ ? top_ : -scale_;
        } else if (std::isnan(r)) {
            r = 0;
        }
        return static_cast<Sample>(r / scale_);
    }

    // Samples that lay beyond full scale.
    std::int64_t clipped() const { return clipped_; }

private:
    double Triangular();

    double scale_;  // steps per unit: 2^(bits-1)
    double top_;    // the largest positive step
    bool dither_;
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
    std::int64_t clipped_ = 0;
};

}  // namespace orvel::tool
