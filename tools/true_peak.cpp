#include "tools/true_peak.h"

#include <algorithm>
#include <cmath>

namespace orvel::tool {

namespace {

constexpr int kPhases = 32;
constexpr int kCoarseStep = kPhases / 4;  // the 4x pass
constexpr int kTaps = 32;                 // per phase: samples the interpolation reaches over
constexpr double kKaiserBeta = 6;
// A band-limited signal's peak is at least this share of the largest value on a 4x grid
// around it: 1 - (pi/8)^2 / 2 = 0.923, with a margin for the filter's ripple.
constexpr double kCoarseShare = 0.9;
constexpr std::size_t kBlock = 256;
// Past frames kept: the filter's reach, and one more for the phases of the frame before a block.
constexpr int kHistory = kTaps;

double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

// The rate does not matter: the interpolator is flat to 0.44 of any rate, and a
// high rate's content near its top is as able to peak between samples as a low one's.
TruePeak::TruePeak(int channels, double)
    : channels_(channels), lanes_(static_cast<std::size_t>(channels)), peak_(static_cast<std::size_t>(channels), 0) {
    // A Kaiser-windowed sinc at 32x, cut off at the original rate's Nyquist, split into phases.
    const int length = kPhases * kTaps;
    const double centre = (length - 1) / 2.0;
    coeff_.resize(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n) {
        const double t = (n - centre) / kPhases;
        const double sinc = std::fabs(t) < 1e-12 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
        const double r = (n - centre) / centre;
        const double window = BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) / BesselI0(kKaiserBeta);
        coeff_[static_cast<std::size_t>((n % kPhases) * kTaps + n / kPhases)] = sinc * window;
    }
    for (int p = 0; p < kPhases; ++p) {
        double sum = 0;
        for (int k = 0; k < kTaps; ++k) sum += std::fabs(coeff_[static_cast<std::size_t>(p * kTaps + k)]);
        bound_ = std::max(bound_, sum);
    }
    for (auto& lane : lanes_) lane.assign(kHistory, 0.0f);
}

template <class Sample>
void TruePeak::Add(const Sample* frames, std::size_t n) {
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t count = std::min(kBlock, n - start);
        for (int c = 0; c < channels_; ++c) {
            std::vector<float>& lane = lanes_[static_cast<std::size_t>(c)];
            lane.resize(kHistory + count);
            const Sample* from = frames + start * static_cast<std::size_t>(channels_) + c;
            // The filter works on float samples; the sample peak, which counts too (the larger of
            // the two is reported), on the samples as given.
            double samplePeak = 0;
            for (std::size_t i = 0; i < count; ++i) {
                const Sample x = from[i * static_cast<std::size_t>(channels_)];
                samplePeak = std::max(samplePeak, std::fabs(double(x)));
                lane[kHistory + i] = static_cast<float>(x);
            }
            double& peak = peak_[static_cast<std::size_t>(c)];
            peak = std::max(peak, samplePeak);
            Filter(c, count);
            std::copy(lane.end() - kHistory, lane.end(), lane.begin());
        }
    }
}

template void TruePeak::Add<float>(const float*, std::size_t);
template void TruePeak::Add<double>(const double*, std::size_t);

// The interpolated value `phase` 32nds of a sample after the one `newest` points to
// (delayed by the filter's half length, which does not matter for a peak).
double TruePeak::Output(const float* newest, int phase) const {
    const double* c = coeff_.data() + static_cast<std::size_t>(phase) * kTaps;
    double sum = 0;
    for (int k = 0; k < kTaps; ++k) sum += double(newest[-k]) * c[k];
    return sum;
}

void TruePeak::Filter(int channel, std::size_t n) {
    const float* lane = lanes_[static_cast<std::size_t>(channel)].data();
    double& peak = peak_[static_cast<std::size_t>(channel)];
    float largest = 0;
    for (std::size_t i = 0; i < n + kHistory; ++i) largest = std::max(largest, std::fabs(lane[i]));
    // No output of the block can exceed its largest input times the phase's absolute sum.
    if (double(largest) * bound_ * (1 + 1e-6) <= peak) return;
    const float* now = lane + kHistory;
    // The 4x pass; each frame that comes close to the peak is then computed at every phase,
    // and so is the frame before it, whose last phases lie between it and its first 4x point.
    double coarse[kBlock] = {};  // the largest 4x value of each frame
    double sums[kBlock];
    for (int q = 0; q < 4; ++q) {
        // Tap by tap over the block, which vectorises; each output's sum runs in tap order all the same.
        const double* c = coeff_.data() + static_cast<std::size_t>(q * kCoarseStep) * kTaps;
        std::fill_n(sums, n, 0.0);
        for (int k = 0; k < kTaps; ++k) {
            const float* x = now - k;
            for (std::size_t i = 0; i < n; ++i) sums[i] += double(x[i]) * c[k];
        }
        for (std::size_t i = 0; i < n; ++i) coarse[i] = std::max(coarse[i], std::fabs(sums[i]));
    }
    peak = std::max(peak, *std::max_element(coarse, coarse + n));
    const double close = kCoarseShare * peak;
    std::ptrdiff_t fine = -1;  // frames below this are computed at every phase already
    for (std::size_t i = 0; i < n; ++i) {
        if (coarse[i] < close) continue;
        const auto at = static_cast<std::ptrdiff_t>(i);
        for (std::ptrdiff_t j = std::max(fine, at - 1); j <= at; ++j)
            for (int p = 0; p < kPhases; ++p) peak = std::max(peak, std::fabs(Output(now + j, p)));
        fine = at + 1;
    }
}

double TruePeak::Peak() const {
    double peak = 0;
    for (double p : peak_) peak = std::max(peak, p);
    return peak;
}

}  // namespace orvel::tool
