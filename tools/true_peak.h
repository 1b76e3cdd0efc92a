// True peak (the largest absolute value of the signal oversampled 4x below 96 kHz,
// 2x below 192 kHz) with the interpolation filter and the arithmetic of
// libebur128's own meter, so the figures are its figures to the last bit, several
// times faster: each filter phase runs over a block of frames at once (the sums in
// the same order), and a block whose samples cannot reach the largest value so far
// is not filtered at all.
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

    // The largest of the channels' true peaks, linear.
    double Peak() const;

private:
    struct Phase {
        std::vector<double> coeff;
        std::vector<int> delay;  // frames back from the newest
    };

    void Filter(int channel, std::size_t n);

    int channels_;
    std::vector<Phase> phases_;              // empty: the sample peak is the true peak
    int history_ = 0;                        // frames of the past a phase reaches back
    double bound_ = 0;                       // the largest sum of absolute coefficients of a phase
    std::vector<std::vector<float>> lanes_;  // per channel: history_ past frames, then the block
    std::vector<double> peak_;
};

}  // namespace orvel::tool
