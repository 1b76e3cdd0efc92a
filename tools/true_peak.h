// True peak: the largest absolute value of the band-limited signal between the
// samples. A windowed-sinc interpolator with 32 phases per sample, flat within
// 0.02 dB up to 0.44 of the rate: every block is interpolated 4x, which reads at
// most 0.7 dB low (a band-limited peak lies within an eighth of a sample of a 4x
// point); only around 4x values that come that close to the largest so far are all
// 32 phases computed, which leaves at most 0.01 dB. A block whose samples cannot
// reach the largest value so far is not filtered at all.
#pragma once

#include <cstddef>
#include <vector>

namespace orvel::tool {

class TruePeak {
public:
    TruePeak(int channels, double sampleRate);

    // `frames` interleaved frames of the constructor's channel count.
    template <class Sample>
    void Add(const Sample* frames, std::size_t n);

    // The largest of the channels' true peaks (and sample peaks), linear.
    double Peak() const;

private:
    void Filter(int channel, std::size_t n);
    double Output(const float* newest, int phase) const;

    int channels_;
    std::vector<double> coeff_;              // phase-major: kPhases rows of kTaps
    double bound_ = 0;                       // the largest sum of absolute coefficients of a phase
    std::vector<std::vector<float>> lanes_;  // per channel: the past frames the filter reaches, then the block
    std::vector<double> peak_;
};

}  // namespace orvel::tool
