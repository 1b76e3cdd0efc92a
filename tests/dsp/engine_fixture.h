// Helpers shared by the engine suites.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "dsp/compressor_engine.h"
#include "dsp/models.h"

namespace orvel::test {

// The engine is large (three 8192-entry rings); keep it off the stack.
inline std::unique_ptr<CompressorEngine> MakeEngine(double sampleRate = 48000) {
    auto e = std::make_unique<CompressorEngine>();
    e->sampleRate = sampleRate;
    e->Reset();
    return e;
}

inline double Db(double linear) { return 20 * std::log10(linear); }
inline double FromDb(double db) { return std::pow(10.0, db / 20); }

// Runs `frames` frames in blocks of `block`, the way the processing frame does.
// `source(i, L, R)` fills frame i; `sink(i, L, R)` sees the output.
inline void Run(CompressorEngine& e, long frames, int block, const std::function<void(long, double&, double&)>& source,
                const std::function<void(long, double, double)>& sink = {}, double scL = 0, double scR = 0) {
    for (long start = 0; start < frames; start += block) {
        const int n = static_cast<int>(std::min<long>(block, frames - start));
        e.BeginBlock(n);
        for (int k = 0; k < n; ++k) {
            double L = 0, R = 0;
            source(start + k, L, R);
            ProcessSample(e, L, R, scL, scR);
            if (sink) sink(start + k, L, R);
        }
    }
}

inline std::function<void(long, double&, double&)> Sine(double amplitude, double hz, double sampleRate) {
    return [=](long i, double& L, double& R) {
        L = R = amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / sampleRate);
    };
}

// Amplitude of the component at hz, by a single-bin DFT (hz should fall on a bin of the record).
inline double ToneAmplitude(const std::vector<double>& x, double hz, double fs) {
    double re = 0, im = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const double ph = 2 * M_PI * hz * static_cast<double>(n) / fs;
        re += x[n] * std::cos(ph);
        im -= x[n] * std::sin(ph);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(x.size());
}

}  // namespace orvel::test
