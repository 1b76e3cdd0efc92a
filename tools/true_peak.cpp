#include "tools/true_peak.h"

#include <algorithm>
#include <cmath>

namespace orvel::tool {

namespace {

constexpr int kTaps = 49;
constexpr double kAlmostZero = 0.000001;
constexpr std::size_t kBlock = 256;

}  // namespace

TruePeak::TruePeak(int channels, double sampleRate)
    : channels_(channels), lanes_(static_cast<std::size_t>(channels)), peak_(static_cast<std::size_t>(channels), 0) {
    const int factor = sampleRate < 96000 ? 4 : sampleRate < 192000 ? 2 : 1;
    if (factor == 1) return;
    // A Hann-windowed sinc, split into one sub-filter per output phase.
    phases_.resize(static_cast<std::size_t>(factor));
    for (int j = 0; j < kTaps; ++j) {
        const double m = double(j) - double(kTaps - 1) / 2.0;
        double c = 1.0;
        if (std::fabs(m) > kAlmostZero) c = std::sin(m * M_PI / factor) / (m * M_PI / factor);
        c *= 0.5 * (1 - std::cos(2 * M_PI * j / (kTaps - 1)));
        if (std::fabs(c) > kAlmostZero) {
            phases_[static_cast<std::size_t>(j % factor)].coeff.push_back(c);
            phases_[static_cast<std::size_t>(j % factor)].delay.push_back(j / factor);
        }
    }
    for (const Phase& p : phases_) {
        double sum = 0;
        for (double c : p.coeff) sum += std::fabs(c);
        bound_ = std::max(bound_, sum);
        for (int d : p.delay) history_ = std::max(history_, d);
    }
    for (auto& lane : lanes_) lane.assign(static_cast<std::size_t>(history_), 0.0f);
}

template <class Sample>
void TruePeak::Add(const Sample* frames, std::size_t n) {
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t count = std::min(kBlock, n - start);
        for (int c = 0; c < channels_; ++c) {
            std::vector<float>& lane = lanes_[static_cast<std::size_t>(c)];
            lane.resize(static_cast<std::size_t>(history_) + count);
            const Sample* from = frames + start * static_cast<std::size_t>(channels_) + c;
            // The filter works on float samples; the sample peak, which counts too (the larger of
            // the two is reported), on the samples as given.
            double samplePeak = 0;
            for (std::size_t i = 0; i < count; ++i) {
                const Sample x = from[i * static_cast<std::size_t>(channels_)];
                samplePeak = std::max(samplePeak, std::fabs(double(x)));
                lane[static_cast<std::size_t>(history_) + i] = static_cast<float>(x);
            }
            double& peak = peak_[static_cast<std::size_t>(c)];
            peak = std::max(peak, samplePeak);
            Filter(c, count);
            std::copy(lane.end() - history_, lane.end(), lane.begin());
        }
    }
}

template void TruePeak::Add<float>(const float*, std::size_t);
template void TruePeak::Add<double>(const double*, std::size_t);

void TruePeak::Filter(int channel, std::size_t n) {
    const float* lane = lanes_[static_cast<std::size_t>(channel)].data();
    double& peak = peak_[static_cast<std::size_t>(channel)];
    float largest = 0;
    for (std::size_t i = 0; i < n + static_cast<std::size_t>(history_); ++i)
        largest = std::max(largest, std::fabs(lane[i]));
    // No output of the block can exceed its largest input times the phase's absolute sum; the margin
    // covers the rounding of the sums.
    if (phases_.empty() || double(largest) * bound_ * (1 + 1e-6) <= peak) return;
    const float* now = lane + history_;
    double sums[kBlock];
    for (const Phase& p : phases_) {
        // Tap by tap over the block: each output's sum runs in the tap order all the same.
        std::fill_n(sums, n, 0.0);
        for (std::size_t t = 0; t < p.coeff.size(); ++t) {
            const float* x = now - p.delay[t];
            const double c = p.coeff[t];
            for (std::size_t i = 0; i < n; ++i) sums[i] += double(x[i]) * c;
        }
        float block = 0;
        for (std::size_t i = 0; i < n; ++i) block = std::max(block, std::fabs(static_cast<float>(sums[i])));
        peak = std::max(peak, double(block));
    }
}

double TruePeak::Peak() const {
    double peak = 0;
    for (double p : peak_) peak = std::max(peak, p);
    return peak;
}

}  // namespace orvel::tool
