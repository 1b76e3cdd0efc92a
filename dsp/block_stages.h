// The block path's stages in chunk form (the colour's in color_pair.h): each over a chunk of
// frames with its memories in locals, both channels side by side in lanes, calling the step
// functions of stages.h that the per-sample path calls. Internal to dsp/ and its tests;
// block_path.cpp runs them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "dsp/compressor_engine.h"
#include "dsp/lanes.h"
#include "dsp/stages.h"

namespace orvel {

inline constexpr int kChunk = 64;

// Kernels in AVX2's encodings, and AVX-512 for the 2x shaper, where the processor has them. On
// Windows too: the build there makes the compiler's aligned stack moves unaligned ones.
#if defined(__x86_64__) && defined(__GNUC__)
#define ORVEL_AVX2_KERNELS 1
#endif

// f.template operator()<flags...>(): run-time switches made compile-time ones, so that a loop is
// specialised for them instead of testing them every frame.
template <bool... kFlags, typename F>
[[gnu::always_inline]] inline void WithFlags(F& f) {
    f.template operator()<kFlags...>();
}
template <bool... kFlags, typename F, typename... Rest>
[[gnu::always_inline]] inline void WithFlags(F& f, bool flag, Rest... rest) {
    if (flag)
        WithFlags<kFlags..., true>(f, rest...);
    else
        WithFlags<kFlags..., false>(f, rest...);
}

// StaticCurve over a chunk. Its regions as selects, so that the compiler runs several frames at a
// time: each frame gets the same operations as in the region it is in.
inline void StaticCurveChunk(const CurveShape& shape, const double* level, double* c, int m) {
    const double T = shape.threshold, W = shape.kneeDb, s = -shape.slope;
    if (shape.variMu) {
        for (int i = 0; i < m; ++i) c[i] = StaticCurve(shape, level[i]);
    } else if (W <= 0) {
        for (int i = 0; i < m; ++i) c[i] = HardKneeCurve(level[i] - T, s);
    } else {
        // The knee's arithmetic first, for every frame; then only selects, which the compiler
        // runs several frames at a time (it does not turn a division that only one region
        // needs into one done for every frame).
        double knee[kChunk];
        for (int i = 0; i < m; ++i) knee[i] = KneeCurve(level[i] - T, W, s);
        for (int i = 0; i < m; ++i) c[i] = SoftKneeCurve(level[i] - T, W, s, [&] { return knee[i]; });
    }
}

// ComputeGain over a chunk, level (dB) to gain reduction, where the chunk needs nothing but the
// levels: without groove, Opto's and VCA's release coefficients depend neither on the position
// nor, but through the activity, on the envelope. The same operations as ComputeGain, in one
// loop per model and release setting, so the activity's and the envelopes' recursions overlap.
inline bool GainChunkSplits(const CompressorEngine& e) {
    return !On(e.grooveOn) && (ModelOf(e) == Model::kOpto || ModelOf(e) == Model::kVca);
}

// One channel's gain computer over a chunk, a frame a Step, its memories in locals: the chunk
// loop below, or a caller that runs other chains beside it in the same loop.
template <bool kOpto, bool kProgram>
struct GainChain {
    const bool autoRelease;
    const double attackK, fastK, floor, releaseLogCoef, rise, fall;
    double activity, env, slow;
    double curve[kChunk];

    [[gnu::always_inline]] GainChain(const CompressorEngine& e, const ChannelState& ch, const double* level, int m)
        : autoRelease(On(e.autoRelease)),
          attackK(ch.attackCoef),
          fastK(ch.releaseCoef),
          floor(e.grFloor),
          releaseLogCoef(ch.releaseLogCoef),
          rise(e.activityRise),
          fall(e.activityFall),
          activity(ch.grActivity),
          env(ch.grEnv),
          slow(ch.grEnvSlow) {
        StaticCurveChunk(ShapeOf(e, ch), level, curve, m);
    }

    // Frame i's gain reduction.
    [[gnu::always_inline]] double Step(int i) {
        const double c = curve[i];
        if (kProgram) activity = ActivityStep(activity, c, rise, fall);
        // Decayed envelopes end at exactly 0, as in ComputeGain.
        if (kOpto) {
            const double releaseK = OptoSlowRelease(releaseLogCoef, activity);
            env = EnvelopeStep(c, env, attackK, fastK);
            slow = EnvelopeStep(c, slow, attackK, releaseK);
            const double gr = OptoBlend(env, slow);
            // The floors as a branch, which the processor predicts: off the envelopes' chains.
            if ((env < floor) | (slow < floor)) [[unlikely]] {
                if (env < floor) env = 0;
                if (slow < floor) slow = 0;
            }
            return gr;
        }
        const double releaseK = ScaledRelease(fastK, releaseLogCoef, VcaReleaseMultiplier(autoRelease, activity));
        env = EnvelopeStep(c, env, attackK, releaseK);
        const double gr = env;
        if (env < floor) [[unlikely]]
            env = 0;
        return gr;
    }

    [[gnu::always_inline]] void Finish(ChannelState& ch) {
        if (slow < floor) slow = 0;
        ch.grActivity = activity;
        ch.grEnv = env;
        ch.grEnvSlow = slow;
    }
};

template <bool kOpto, bool kProgram>
void ComputeGainChunkWith(const CompressorEngine& e, ChannelState& ch, const double* level, double* gr, int m) {
    GainChain<kOpto, kProgram> chain(e, ch, level, m);
    for (int i = 0; i < m; ++i) gr[i] = chain.Step(i);
    chain.Finish(ch);
}

inline void ComputeGainChunk(const CompressorEngine& e, ChannelState& ch, const double* level, double* gr, int m) {
    const bool opto = ModelOf(e) == Model::kOpto, program = On(e.programRelease);
    if (opto)
        program ? ComputeGainChunkWith<true, true>(e, ch, level, gr, m)
                : ComputeGainChunkWith<true, false>(e, ch, level, gr, m);
    else
        program ? ComputeGainChunkWith<false, true>(e, ch, level, gr, m)
                : ComputeGainChunkWith<false, false>(e, ch, level, gr, m);
}

// AddToHistory for each frame of a chunk, a run of frames in one slot at a time: each slot holds
// the maximum of its frames, and within a chunk the position only grows (bps >= 0), so a run
// ends where the slot changes, found by bisection. Without that order, frame by frame.
inline void AddChunkToHistory(CompressorEngine& e, const double* ppq, const double* h, const double* gr1, int m,
                              double bps) {
    auto slotOf = [ppq](int i) { return std::floor(ppq[i] * kHistorySlotsPerBeat); };
    if (!(bps >= 0) || !std::isfinite(ppq[0]) || !std::isfinite(ppq[m - 1])) {
        for (int i = 0; i < m; ++i) AddToHistory(e, ppq[i], h[i], gr1[i]);
        return;
    }
    for (int i = 0; i < m;) {
        const double slot = slotOf(i);
        int end = m;  // the first frame after the run
        if (slotOf(m - 1) != slot) {
            int lo = i, hi = m - 1;  // slotOf(lo) == slot != slotOf(hi)
            while (hi - lo > 1) {
                const int mid = (lo + hi) / 2;
                if (slotOf(mid) == slot)
                    lo = mid;
                else
                    hi = mid;
            }
            end = hi;
        }
        double hMax = h[i], grMax = gr1[i];
        for (int j = i + 1; j < end; ++j) {
            if (h[j] > hMax) hMax = h[j];
            if (gr1[j] > grMax) grMax = gr1[j];
        }
        AddToHistory(e, ppq[i], hMax, grMax);
        i = end;
    }
}

// ParkMillerNext in integers for a whole state below the modulus (every state the seeds give):
// the same numbers without a division on the generator's dependency chain.
inline bool IsWholeParkMillerState(double s) { return s >= 1 && s < 2147483647.0 && s == std::floor(s); }
// kMultiplier 16807 is one step; 16807^2 two steps at once: s * 16807^2 stays below 2^60, and
// (t & modulus) + (t >> 31) below twice the modulus.
template <uint64_t kMultiplier = 16807>
inline uint64_t ParkMillerNextWhole(uint64_t s) {
    constexpr uint64_t kModulus = 2147483647;  // 2^31 - 1: t mod it is (t & it) + (t >> 31)
    const uint64_t t = s * kMultiplier;
    const uint64_t r = (t & kModulus) + (t >> 31);
    return r >= kModulus ? r - kModulus : r;
}

// The hum oscillator as a rotating phasor, started each block from the exact phase.
struct HumPhasor {
    double c, s;      // cos, sin of the current phase
    double rc, rs;    // one step's rotation
    double rc2, rs2;  // two steps' rotation
};
inline void Rotate(double& c, double& s, double rc, double rs) {
    const double rotated = c * rc - s * rs;
    s = s * rc + c * rs;
    c = rotated;
}

// Both channels' biquads in lanes.
struct LaneBiquad {
    Lanes b0, b1, b2, a1, a2, z1, z2;

    Lanes Process(Lanes x) { return BiquadStep(*this, x); }
};

// Two channels' biquads side by side, and their memories back.
inline LaneBiquad PairBiquads(const Biquad& a, const Biquad& b) {
    return {{a.b0, b.b0}, {a.b1, b.b1}, {a.b2, b.b2}, {a.a1, b.a1}, {a.a2, b.a2}, {a.z1, b.z1}, {a.z2, b.z2}};
}
inline void SplitBiquads(const LaneBiquad& q, Biquad& a, Biquad& b) {
    a.z1 = q.z1.First(), b.z1 = q.z1.Second();
    a.z2 = q.z2.First(), b.z2 = q.z2.Second();
}

// DetectLevel for both channels at once, channel 0 in one lane and channel 1 in the other,
// with the memories in locals for a chunk.
struct DetectorPair {
    LaneBiquad hpf1, hpf2;
    Lanes onePoleA, onePoleB, onePoleX1, onePoleY1;
    Lanes msState, peakState, rmsCoef, peakDecay;
    Lanes antiDenormal, peakFloor, flushLevel;
    bool hpf, biquad, fourth, onePole;
    DetectorMode law;

    void Load(const CompressorEngine& e, const ChannelState& c0, const ChannelState& c1) {
        hpf1 = PairBiquads(c0.scHpf1, c1.scHpf1);
        hpf2 = PairBiquads(c0.scHpf2, c1.scHpf2);
        onePoleA = {c0.scOnePoleA, c1.scOnePoleA};
        onePoleB = {c0.scOnePoleB, c1.scOnePoleB};
        onePoleX1 = {c0.scOnePoleX1, c1.scOnePoleX1};
        onePoleY1 = {c0.scOnePoleY1, c1.scOnePoleY1};
        msState = {c0.msState, c1.msState};
        peakState = {c0.peakState, c1.peakState};
        rmsCoef = {c0.rmsCoef, c1.rmsCoef};
        peakDecay = {c0.peakDecay, c1.peakDecay};
        antiDenormal = Lanes(e.antiDenormal);
        peakFloor = Lanes(e.peakFloor);
        flushLevel = Lanes(e.dcFlushLevel);
        hpf = On(e.scHpfOn);
        biquad = On(e.scHpfBiquad);
        fourth = On(e.scHpf24);
        onePole = On(e.scHpfOnePole);
        law = DetectorModeOf(e);
    }

    void Store(ChannelState& c0, ChannelState& c1) const {
        SplitBiquads(hpf1, c0.scHpf1, c1.scHpf1);
        SplitBiquads(hpf2, c0.scHpf2, c1.scHpf2);
        c0.scOnePoleX1 = onePoleX1.First(), c1.scOnePoleX1 = onePoleX1.Second();
        c0.scOnePoleY1 = onePoleY1.First(), c1.scOnePoleY1 = onePoleY1.Second();
        c0.msState = msState.First(), c1.msState = msState.Second();
        c0.peakState = peakState.First(), c1.peakState = peakState.Second();
    }

    // A chunk of key frames to detector powers p0, p1, filters and law in one loop so that their
    // recursions overlap; the key is left as the detector hears it (after the high-pass). kFilters
    // is -1 without the high-pass, else which of its filters run: 1 the biquad, 2 the second
    // biquad, 4 the one-pole, in that order.
    template <int kFilters, DetectorMode kLaw>
    void RunWith(Lanes* key, double* p0, double* p1, int m) {
        LaneBiquad f1 = hpf1, f2 = hpf2;
        Lanes x1 = onePoleX1, y1 = onePoleY1;
        Lanes ms = msState, peak = peakState;
        for (int i = 0; i < m; ++i) {
            Lanes x = key[i];
            if (kFilters >= 0) {
                x = x + antiDenormal;
                if (kFilters & 1) x = f1.Process(x);
                if (kFilters & 2) x = f2.Process(x);
                if (kFilters & 4) x = OnePoleHighpassStep(x, onePoleA, onePoleB, x1, y1, flushLevel);
                key[i] = x;
            }
            if (kLaw != DetectorMode::kRms) peak = PeakStep(peak, x, peakDecay, peakFloor);
            if (kLaw != DetectorMode::kPeak) ms = MeanSquareStep(ms, x, rmsCoef, antiDenormal);
            const Lanes p = DetectorPower<kLaw>(ms, peak);
            p0[i] = p.First();
            p1[i] = p.Second();
        }
        hpf1 = f1, hpf2 = f2;
        onePoleX1 = x1, onePoleY1 = y1;
        msState = ms, peakState = peak;
    }

    template <DetectorMode kLaw>
    [[gnu::always_inline]] void RunLaw(Lanes* key, double* p0, double* p1, int m) {
        switch (hpf ? (biquad ? 1 : 0) | (fourth ? 2 : 0) | (onePole ? 4 : 0) : -1) {
            case -1: return RunWith<-1, kLaw>(key, p0, p1, m);
            case 0: return RunWith<0, kLaw>(key, p0, p1, m);
            case 1: return RunWith<1, kLaw>(key, p0, p1, m);
            case 2: return RunWith<2, kLaw>(key, p0, p1, m);
            case 3: return RunWith<3, kLaw>(key, p0, p1, m);
            case 4: return RunWith<4, kLaw>(key, p0, p1, m);
            case 5: return RunWith<5, kLaw>(key, p0, p1, m);
            case 6: return RunWith<6, kLaw>(key, p0, p1, m);
            default: return RunWith<7, kLaw>(key, p0, p1, m);
        }
    }

    [[gnu::always_inline]] void Run(Lanes* key, double* p0, double* p1, int m) {
        if (law == DetectorMode::kRms) return RunLaw<DetectorMode::kRms>(key, p0, p1, m);
        if (law == DetectorMode::kPeak) return RunLaw<DetectorMode::kPeak>(key, p0, p1, m);
        RunLaw<DetectorMode::kPeakTimesRms>(key, p0, p1, m);
    }
};

}  // namespace orvel
