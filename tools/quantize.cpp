#include "tools/quantize.h"

#include <sndfile.h>

#include <cmath>

namespace orvel::tool {

std::optional<Dither> DitherByName(const std::string& name) {
    if (name == "tpdf") return Dither::kTpdf;
    if (name == "none") return Dither::kNone;
    return std::nullopt;
}

int QuantizedBits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        default: return 0;
    }
}

Dither DefaultDither(int bits) { return bits > 0 && bits < 24 ? Dither::kTpdf : Dither::kNone; }

Quantizer::Quantizer(int bits, Dither dither)
    : scale_(std::ldexp(1.0, bits - 1)), top_(scale_ - 1), dither_(dither == Dither::kTpdf) {}

// The sum of two independent uniform values of one step each: triangular over
// (-1, 1) steps, which makes the error's mean and power independent of the signal.
double Quantizer::Triangular() {
    auto uniform = [this] {
        // xorshift64*: fast, and the same sequence on every machine.
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return double((state_ * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
    };
    return uniform() - uniform();
}

}  // namespace orvel::tool
