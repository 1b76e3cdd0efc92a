// The demo's test loop: kick, snare, hats and bass, 16 bars of 4/4 at 120 BPM,
// 48 kHz stereo. Deterministic: the same samples on every run.
#pragma once

#include <vector>

namespace orvel::tool {

inline constexpr int kLoopRate = 48000;
inline constexpr double kLoopTempo = 120;
inline constexpr int kLoopBars = 16;

struct StereoLoop {
    std::vector<float> left, right;
};

StereoLoop SynthesiseLoop();

}  // namespace orvel::tool
