/*
 * Builds the demo loop from formulas, without any sample files. SynthesiseLoop walks the bars and
 * calls the Add functions, each of which hands a voice, a function of the time since its hit, to
 * Mixer::Add, which sums it into two double buffers. Mixer::Finish runs last, scaling the sum to
 * the wanted peak and converting it to float. Repeatability rests on the fixed seeds: a hit starts
 * its own Noise, so the order of the hits does not change their sound.
 */
#include "tools/demo_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvel::tool {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// 60 / 120 gives 0.5 s per beat.
constexpr double kBeatSeconds = 60.0 / kLoopTempo;

// A fixed-seed generator, so the noise of every hit is the same on every run.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    // The state wraps modulo 2^32 by unsigned arithmetic; read as signed and divided by 2^31 it
    // gives a value from -1 up to, but not including, 1.
    double Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<std::int32_t>(state_) / 2147483648.0;
    }

private:
    std::uint32_t state_;
};

// Sums in double and without a limit, so overlapping voices may pass 1.0 until Finish scales them.
class Mixer {
public:
    explicit Mixer(size_t frames) : left_(frames), right_(frames) {}

    // Adds voice(t) from `startSeconds` for `lengthSeconds`, panned by the two gains.
    template <class Voice>
    void Add(double startSeconds, double lengthSeconds, double gainLeft, double gainRight, Voice voice) {
        const size_t first = static_cast<size_t>(std::lround(startSeconds * kLoopRate));
        const size_t count = static_cast<size_t>(lengthSeconds * kLoopRate);
        // The second condition cuts voices at the end of the loop: the open hat at 31.75 s would
        // run to 32.05 s, past the 32 s buffer.
        for (size_t i = 0; i < count && first + i < left_.size(); ++i) {
            const double t = double(i) / kLoopRate;
            // 2 ms fade out against clicks at the cut.
            const double fade = std::min(1.0, (lengthSeconds - t) / 0.002);
            // The voice is called once per sample in time order; voices that carry a phase or
            // noise state depend on that.
            const double v = voice(t) * fade;
            left_[first + i] += v * gainLeft;
            right_[first + i] += v * gainRight;
        }
    }

    // Both channels share one gain, taken from the louder peak, so the stereo balance stays. At -3
    // dB the peak becomes about 0.708; a silent mix keeps gain 1 instead of dividing by zero.
    StereoLoop Finish(double peakDb) {
        double peak = 0;
        for (size_t i = 0; i < left_.size(); ++i) peak = std::max({peak, std::fabs(left_[i]), std::fabs(right_[i])});
        const double gain = peak > 0 ? std::pow(10.0, peakDb / 20) / peak : 1;
        StereoLoop loop;
        loop.left.resize(left_.size());
        loop.right.resize(right_.size());
        for (size_t i = 0; i < left_.size(); ++i) {
            loop.left[i] = static_cast<float>(left_[i] * gain);
            loop.right[i] = static_cast<float>(right_[i] * gain);
        }
        return loop;
    }

private:
    std::vector<double> left_, right_;
};

void AddKick(Mixer& mix, double at) {
    double phase = 0;
    Noise noise(17);
    mix.Add(at, 0.45, 1.0, 1.0, [phase, noise](double t) mutable {
        // The pitch drops from 158 Hz towards 48 Hz. The phase is accumulated sample by sample
        // because the frequency changes during the hit.
        const double hz = 48 + 110 * std::exp(-t / 0.035);
        phase += kTwoPi * hz / kLoopRate;
        return 0.95 * std::sin(phase) * std::exp(-t / 0.3) + 0.25 * noise.Next() * std::exp(-t / 0.002);
    });
}

void AddSnare(Mixer& mix, double at) {
    Noise noise(4711);
    double previous = 0;
    mix.Add(at, 0.3, 0.75, 0.62, [noise, previous](double t) mutable {
        const double white = noise.Next();
        const double bright = white - 0.6 * previous;  // tilt the noise upwards
        previous = white;
        return 0.5 * std::sin(kTwoPi * 190 * t) * std::exp(-t / 0.06) + 0.55 * bright * std::exp(-t / 0.12);
    });
}

// An open hat differs in seed, length and decay time, and both kinds lean to the right.
void AddHat(Mixer& mix, double at, bool open, double level) {
    Noise noise(open ? 99 : 23);
    double previous = 0;
    mix.Add(at, open ? 0.3 : 0.08, 0.55 * level, 0.8 * level, [noise, previous, open](double t) mutable {
        const double white = noise.Next();
        const double high = white - previous;  // first difference: only the top end
        previous = white;
        return 0.3 * high * std::exp(-t / (open ? 0.12 : 0.022));
    });
}

void AddBassNote(Mixer& mix, double at, double hz, double length) {
    mix.Add(at, length, 0.5, 0.5, [hz, length](double t) {
        double saw = 0;
        // Six harmonics weighted 1/k², so the third has a ninth of the fundamental's level.
        for (int k = 1; k <= 6; ++k) saw += std::sin(kTwoPi * hz * k * t) / (k * k);
        const double attack = std::min(1.0, t / 0.004);
        const double decay = 0.65 + 0.35 * std::exp(-t / 0.08);
        const double release = std::min(1.0, (length - t) / 0.02);
        return saw * attack * decay * release;
    });
}

}  // namespace

StereoLoop SynthesiseLoop() {
    // 16 bars * 4 beats * 0.5 s * 48000 gives 1,536,000 frames.
    const size_t frames = static_cast<size_t>(kLoopBars * 4 * kBeatSeconds * kLoopRate);
    Mixer mix(frames);
    // Four bars of roots (A, A, F, G), eighth notes: 0 rest, 1 root, 2 octave.
    const double roots[4] = {55.0, 55.0, 43.65, 49.0};
    // The entry multiplies the root's frequency: 2 turns 55 Hz into 110 Hz, and 0 is skipped
    // below.
    const int pattern[8] = {1, 0, 1, 1, 0, 1, 2, 1};
    const double eighth = kBeatSeconds / 2;
    for (int bar = 0; bar < kLoopBars; ++bar) {
        const double barStart = bar * 4 * kBeatSeconds;
        AddKick(mix, barStart);
        AddKick(mix, barStart + 2 * kBeatSeconds);
        if (bar % 2 == 1) AddKick(mix, barStart + 2.5 * kBeatSeconds);
        AddSnare(mix, barStart + kBeatSeconds);
        AddSnare(mix, barStart + 3 * kBeatSeconds);
        for (int e = 0; e < 8; ++e) {
            const bool open = e == 7 && bar % 2 == 1;
            AddHat(mix, barStart + e * eighth, open, e % 2 == 0 ? 1.0 : 0.7);
            // A note lasts 0.9 of an eighth, 0.225 s of 0.25 s, which leaves a short gap before
            // the next.
            if (pattern[e] != 0) AddBassNote(mix, barStart + e * eighth, roots[bar % 4] * pattern[e], eighth * 0.9);
        }
    }
    return mix.Finish(-3.0);
}

}  // namespace orvel::tool
