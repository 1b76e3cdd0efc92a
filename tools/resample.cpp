/*
 * Streams interleaved audio through one soxr converter whose sample type is fixed at construction.
 * Blocks must arrive in order, because the filter carries its state from one Process call to the
 * next, and a last call with zero frames ends the stream.
 */
#include "tools/resample.h"

#include <soxr.h>

#include <cmath>
#include <string>

#include "tools/failure.h"

namespace orvel::tool {

Resampler::Resampler(double fromRate, double toRate, int channels, bool doublePrecision)
    : channels_(channels), ratio_(toRate / fromRate) {
    const soxr_datatype_t type = doublePrecision ? SOXR_FLOAT64_I : SOXR_FLOAT32_I;
    const soxr_io_spec_t io = soxr_io_spec(type, type);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(fromRate, toRate, static_cast<unsigned>(channels), &error, &io, &quality, nullptr);
    if (error)
        UsageError("cannot convert " + std::to_string(fromRate) + " Hz to " + std::to_string(toRate) + " Hz: " + error);
}

Resampler::~Resampler() { soxr_delete(static_cast<soxr_t>(soxr_)); }

template <class Sample>
const std::vector<Sample>& Resampler::Process(const Sample* interleaved, std::size_t frames, std::size_t& produced) {
    // Sample has to match the doublePrecision given to the constructor: soxr handles these buffers
    // as raw memory of the type set there.
    std::vector<Sample>& out = [this]() -> std::vector<Sample>& {
        if constexpr (sizeof(Sample) == sizeof(float))
            return outFloat_;
        else
            return outDouble_;
    }();
    // Room for this block's share and the filter's delay line when draining.
    const std::size_t room = static_cast<std::size_t>(std::ceil(double(frames) * ratio_)) + 65536;
    // For 512 frames from 44100 to 48000 Hz, room is 558 + 65536 = 66094 frames per channel.
    out.resize(room * static_cast<std::size_t>(channels_));
    std::size_t used = 0;
    produced = 0;
    const soxr_error_t error = soxr_process(static_cast<soxr_t>(soxr_), frames ? interleaved : nullptr, frames, &used,
                                            out.data(), room, &produced);
    if (error) IoError(std::string("rate conversion failed: ") + error);
    // The vector keeps its full room size; only the first `produced` frames hold converted audio.
    return out;
}

template const std::vector<float>& Resampler::Process(const float*, std::size_t, std::size_t&);
template const std::vector<double>& Resampler::Process(const double*, std::size_t, std::size_t&);

}  // namespace orvel::tool
