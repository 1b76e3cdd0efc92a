// Sample-rate conversion of the rendered output with libsoxr (very high quality,
// linear phase): the plug-in runs at the input's rate, the file gets the asked one.
#pragma once

#include <cstddef>
#include <vector>

namespace orvel::tool {

class Resampler {
public:
    // I/O-free; usage failure if libsoxr refuses the rates.
    Resampler(double fromRate, double toRate, int channels, bool doublePrecision);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts `frames` interleaved frames (float or double, as constructed); the result
    // is valid until the next call. `frames` 0 drains what the filter still holds.
    template <class Sample>
    const std::vector<Sample>& Process(const Sample* interleaved, std::size_t frames, std::size_t& produced);

private:
    void* soxr_ = nullptr;
    int channels_;
    double ratio_;
    std::vector<float> outFloat_;
    std::vector<double> outDouble_;
};

}  // namespace orvel::tool
