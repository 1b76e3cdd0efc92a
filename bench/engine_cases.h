// What the engine benchmarks run: a two-second musical loop (kick, snare noise, hats, bass) at
// 48 kHz and the settings of each row. Shared by engine_bench.cpp (time) and frame_cost.cpp
// (instructions under callgrind), so both measure the same work.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/compressor_engine.h"
#include "dsp/models.h"

namespace orvel::bench {

inline constexpr double kRate = 48000;
inline constexpr int kBlock = 512;

struct Loop {
    std::vector<double> left, right;
};

inline const Loop& MusicalLoop() {
    static const Loop loop = [] {
        Loop l;
        const int n = static_cast<int>(kRate * 2);
        l.left.resize(n);
        l.right.resize(n);
        unsigned noise = 12345;
        auto white = [&noise] {
            noise = noise * 1664525u + 1013904223u;
            return static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        };
        const double beat = kRate / 2;  // 120 BPM
        for (int i = 0; i < n; ++i) {
            const double t = i / kRate;
            const double inBeat = std::fmod(i, beat) / kRate;
            const double kick =
                0.8 * std::exp(-inBeat * 18) * std::sin(2 * M_PI * 55 * inBeat * (1 + 2 * std::exp(-inBeat * 30)));
            const int beatIndex = static_cast<int>(i / beat);
            const double snare = (beatIndex % 2 == 1) ? 0.4 * std::exp(-inBeat * 25) * white() : 0.0;
            const double inEighth = std::fmod(i, beat / 2) / kRate;
            const double hat = 0.1 * std::exp(-inEighth * 80) * white();
            const double bass = 0.3 * std::sin(2 * M_PI * 82.4 * t);
            l.left[i] = kick + snare + hat + bass;
            l.right[i] = kick + 0.8 * snare + 1.2 * hat + bass;
        }
        return l;
    }();
    return loop;
}

inline void DefaultSettings(CompressorEngine&) {}

inline void VcaNoColor(CompressorEngine& e) {
    e.type = 1;  // VCA, in the two-type form
    e.color = 0;
    e.analogAmount = 0;
}

// What a host's VCA, Color 0, Auto Gain off is: the analog model stays at its default.
inline void VcaNoColorNoAutoGain(CompressorEngine& e) {
    e.type = 1;  // VCA, in the two-type form
    e.color = 0;
    e.autoGain = 0;
}

inline void VcaFullColor4xAnalog(CompressorEngine& e) {
    e.type = 1;  // VCA, in the two-type form
    e.color = 100;
    e.oversampling = ValueOf(Oversampling::k4x);
    e.analogAmount = 100;
}

inline void MidSideExternal24(CompressorEngine& e) {
    e.msMode = ValueOf(MsMode::kMidSide);
    e.sidechainSource = ValueOf(SidechainSource::kExternal);
    e.sidechainHpfSlope = ValueOf(HpfSlope::k24dB);
}

struct Setting {
    const char* name;
    void (*configure)(CompressorEngine&);
};

// The rows of both benchmarks (the silence row is the defaults on zeros).
inline constexpr Setting kSettings[] = {
    {"Defaults", DefaultSettings},
    {"VcaNoColorNoAnalog", VcaNoColor},
    {"VcaNoColorNoAutoGain", VcaNoColorNoAutoGain},
    {"VcaFullColor4xAnalog", VcaFullColor4xAnalog},
    {"MidSideExternal24", MidSideExternal24},
};

}  // namespace orvel::bench
