// The block path's stages in chunk form (the colour's in color_pair.h): each over a chunk of
// frames with its memories in locals, both channels side by side in lanes, calling the step
// functions of stages.h that the per-sample path calls. Internal to dsp/ and its tests;
// block_path.cpp runs them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// StaticCurve over a chunk. Its regions as selects: each frame gets the same operations as in the
// region it is in.
inline void StaticCurveChunk(const CurveShape& shape, const double* level, double* c, int m) {
    const double T = shape.threshold, W = shape.kneeDb, s = -shape.slope;
    if (shape.variMu) {
        for (int i = 0; i < m; ++i) c[i] = StaticCurve(shape, level[i]);
        return;
    }
    // Two frames a step in lanes, each region's value for both and a select (the compiler does
    // not turn the comparisons into selects itself); an odd last frame alone.
    const int pairs = m & ~1;
    const Lanes t(T), slope(s), zero(0.0);
    if (W <= 0) {
        for (int i = 0; i < pairs; i += 2) {
            const Lanes x = Lanes::Load(level + i) - t;
            Select(x > zero, slope * x, zero).Store(c + i);
        }
        if (pairs < m) c[pairs] = HardKneeCurve(level[pairs] - T, s);
    } else {
        // The knee's arithmetic first, for every frame (the compiler runs it several frames at a
        // time; it does not turn a division that only one region needs into one done for every
        // frame); then the selects.
        double knee[kChunk];
        for (int i = 0; i < m; ++i) knee[i] = KneeCurve(level[i] - T, W, s);
        const Lanes two(2.0), upper(W), lower(-W);
        for (int i = 0; i < pairs; i += 2) {
            const Lanes x = Lanes::Load(level + i) - t, x2 = two * x;
            ZeroWhere(x2 <= lower, Select(x2 >= upper, slope * x, Lanes::Load(knee + i))).Store(c + i);
        }
        if (pairs < m) c[pairs] = SoftKneeCurve(level[pairs] - T, W, s, [&] { return knee[pairs]; });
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
        // (h, gr1) in lanes, frame by frame in order: the same maxima as one after the other.
        Lanes top(h[i], gr1[i]);
        int j = i + 1;
        for (; j + 2 <= end; j += 2) {
            const Lanes a = Lanes::Load(h + j), b = Lanes::Load(gr1 + j);
            top = Max(Firsts(a, b), top);
            top = Max(Seconds(a, b), top);
        }
        if (j < end) top = Max(Lanes(h[j], gr1[j]), top);
        AddToHistory(e, ppq[i], top.First(), top.Second());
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

// ---- The analog model's recursions over a chunk -------------------------------------------------
// Each form writes, for frames 0 to m - 1, the hum oscillator's (sin, cos) and both noise
// generators' numbers, runs the hum phase on as ProcessSample does, and leaves the phasor and the
// generators at the chunk's last frame.
struct AnalogArrays {
    double *humSin, *humCos, *n0, *n1;
};

inline bool WholeAnalogStates(const CompressorEngine& e) {
    return IsWholeParkMillerState(e.noiseRng0) && IsWholeParkMillerState(e.noiseRng1);
}

// The chunk's end state is its last frame's.
inline void FinishAnalogChains(CompressorEngine& e, HumPhasor& hp, AnalogArrays out, int m) {
    hp.c = out.humCos[m - 1], hp.s = out.humSin[m - 1];
    e.noiseRng0 = out.n0[m - 1], e.noiseRng1 = out.n1[m - 1];
}

// Frame by frame: for any generator state.
inline void AnalogChainsFrameByFrame(CompressorEngine& e, HumPhasor& hp, AnalogArrays out, int m) {
    double phase = e.humPhase, rng0 = e.noiseRng0, rng1 = e.noiseRng1;
    const double phaseInc = e.humPhaseInc;
    for (int i = 0; i < m; ++i) {
        phase = HumPhaseStep(phase, phaseInc);
        Rotate(hp.c, hp.s, hp.rc, hp.rs);
        out.humSin[i] = hp.s;
        out.humCos[i] = hp.c;
        rng0 = ParkMillerNext(rng0);
        rng1 = ParkMillerNext(rng1);
        out.n0[i] = rng0;
        out.n1[i] = rng1;
    }
    e.humPhase = phase, e.noiseRng0 = rng0, e.noiseRng1 = rng1;
}

// Two frames per step, where both generators hold whole states. The oscillator and the
// generators each run as two sequences, of the even frames (a) and of the odd ones (b), which
// advance two frames at a time (the generators by the multiplier squared: the same numbers), so
// that each sequence's latency is spread over two frames. Past the chunk's last frame they run
// one step too far.
inline void AnalogChainsTwoFrames(CompressorEngine& e, HumPhasor& hp, AnalogArrays out, int m) {
    double phase = e.humPhase;
    const double phaseInc = e.humPhaseInc;
    double ac = hp.c, as = hp.s;
    Rotate(ac, as, hp.rc, hp.rs);
    double bc = ac, bs = as;
    Rotate(bc, bs, hp.rc, hp.rs);
    uint64_t a0 = ParkMillerNextWhole(static_cast<uint64_t>(e.noiseRng0));
    uint64_t a1 = ParkMillerNextWhole(static_cast<uint64_t>(e.noiseRng1));
    uint64_t b0 = ParkMillerNextWhole(a0), b1 = ParkMillerNextWhole(a1);
    constexpr uint64_t kTwoSteps = 16807 * 16807;
    const double rc2 = hp.rc2, rs2 = hp.rs2;
    for (int i = 0; i < m; i += 2) {
        phase = HumPhaseStep(phase, phaseInc);
        out.humSin[i] = as, out.humCos[i] = ac;
        out.n0[i] = static_cast<double>(a0), out.n1[i] = static_cast<double>(a1);
        if (i + 1 == m) break;
        phase = HumPhaseStep(phase, phaseInc);
        out.humSin[i + 1] = bs, out.humCos[i + 1] = bc;
        out.n0[i + 1] = static_cast<double>(b0), out.n1[i + 1] = static_cast<double>(b1);
        Rotate(ac, as, rc2, rs2);
        Rotate(bc, bs, rc2, rs2);
        a0 = ParkMillerNextWhole<kTwoSteps>(a0), a1 = ParkMillerNextWhole<kTwoSteps>(a1);
        b0 = ParkMillerNextWhole<kTwoSteps>(b0), b1 = ParkMillerNextWhole<kTwoSteps>(b1);
    }
    e.humPhase = phase;
    FinishAnalogChains(e, hp, out, m);
}

#ifdef ORVEL_AVX2_KERNELS
#define ORVEL_AVX2_STEP [[gnu::always_inline, gnu::target("avx2")]] inline

// The same, four frames a Step, in AVX2's encodings, for a caller compiled for AVX2. The same
// numbers as AnalogChainsTwoFrames: the oscillator's pairs of frames
// (i, i + 1) and (i + 2, i + 3) are each the pair two frames before turned by two steps, as
// there; the generators run as four sequences a channel, frames i, i + 1, i + 2, i + 3, each
// advancing four steps at once (the multiplier to the fourth power modulo 2^31 - 1, exact in
// integers). A Step writes four frames: up to three past m, which kChunk, a multiple of four,
// leaves room for.
static_assert(kChunk % 4 == 0);
struct AnalogChains {
    static constexpr uint64_t kModulus = 2147483647;
    static constexpr uint64_t kFourSteps = 16807ull * 16807 * 16807 % kModulus * 16807 % kModulus;

    double phase, phaseInc;
    // Both channels' generators, frames (i, i + 1, i + 2, i + 3), as 64-bit lanes.
    __m256i g0, g1;
    // The oscillator: frames (i, i + 1) as (c, s, c, s) in p, and the same swapped, (s, c, s, c),
    // in q, so that a turn, c' = c rc - s rs and s' = s rc + c rs, is two products and a sum for
    // each: p' = p rc + q (-rs, rs), q' = q rc + p (rs, -rs), with no shuffle on the chain.
    __m256d p, q, turnC, turnP, turnQ;

    ORVEL_AVX2_STEP AnalogChains(const CompressorEngine& e, const HumPhasor& hp)
        : phase(e.humPhase), phaseInc(e.humPhaseInc) {
        alignas(32) uint64_t first0[4], first1[4];
        uint64_t s0 = static_cast<uint64_t>(e.noiseRng0), s1 = static_cast<uint64_t>(e.noiseRng1);
        for (int k = 0; k < 4; ++k) {
            first0[k] = s0 = ParkMillerNextWhole(s0);
            first1[k] = s1 = ParkMillerNextWhole(s1);
        }
        g0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(first0));
        g1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(first1));
        double ac = hp.c, as = hp.s;
        Rotate(ac, as, hp.rc, hp.rs);
        double bc = ac, bs = as;
        Rotate(bc, bs, hp.rc, hp.rs);
        p = _mm256_setr_pd(ac, as, bc, bs);
        q = _mm256_setr_pd(as, ac, bs, bc);
        turnC = _mm256_set1_pd(hp.rc2);
        turnP = _mm256_setr_pd(-hp.rs2, hp.rs2, -hp.rs2, hp.rs2);
        turnQ = _mm256_setr_pd(hp.rs2, -hp.rs2, hp.rs2, -hp.rs2);
    }

    // States below 2^31 and a multiplier below 2^31: 32 x 32 -> 64-bit products. The sum
    // (t & modulus) + (t >> 31) is below 2^32, so the last reduction, r >= modulus ? r - modulus :
    // r, is the smaller of r and r - modulus in 32 bits, where r - modulus wraps above r for r
    // below it.
    ORVEL_AVX2_STEP static __m256i FourSteps(__m256i g) {
        const __m256i modulus = _mm256_set1_epi64x(static_cast<long long>(kModulus));
        const __m256i t = _mm256_mul_epu32(g, _mm256_set1_epi64x(static_cast<long long>(kFourSteps)));
        const __m256i r = _mm256_add_epi64(_mm256_and_si256(t, modulus), _mm256_srli_epi64(t, 31));
        return _mm256_min_epu32(r, _mm256_sub_epi32(r, modulus));
    }
    ORVEL_AVX2_STEP static void StoreStates(__m256i g, double* out) {
        const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
        _mm256_storeu_pd(out, _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(g, lowHalves))));
    }
    // (p, q) turned by two steps.
    ORVEL_AVX2_STEP void Turn(__m256d p0, __m256d q0, __m256d& p2, __m256d& q2) const {
        p2 = _mm256_add_pd(_mm256_mul_pd(p0, turnC), _mm256_mul_pd(q0, turnP));
        q2 = _mm256_add_pd(_mm256_mul_pd(q0, turnC), _mm256_mul_pd(p0, turnQ));
    }

    // Frames i to i + 3 (those below m for the phase).
    ORVEL_AVX2_STEP void Step(int i, int m, AnalogArrays out) {
        __m256d p2, q2;
        Turn(p, q, p2, q2);
        // (c0, s0, c1, s1), (c2, s2, c3, s3) -> (c0, c1, c2, c3), (s0, s1, s2, s3).
        _mm256_storeu_pd(out.humCos + i, _mm256_permute4x64_pd(_mm256_unpacklo_pd(p, p2), 0xD8));
        _mm256_storeu_pd(out.humSin + i, _mm256_permute4x64_pd(_mm256_unpackhi_pd(p, p2), 0xD8));
        StoreStates(g0, out.n0 + i);
        StoreStates(g1, out.n1 + i);
        Turn(p2, q2, p, q);
        g0 = FourSteps(g0);
        g1 = FourSteps(g1);
        // The phase, frame by frame as ProcessSample keeps it, beside the vector work.
        for (int k = 0; k < 4 && i + k < m; ++k) phase = HumPhaseStep(phase, phaseInc);
    }

    // The chunk's end state is its last frame's.
    ORVEL_AVX2_STEP void Finish(CompressorEngine& e, HumPhasor& hp, AnalogArrays out, int m) const {
        e.humPhase = phase;
        FinishAnalogChains(e, hp, out, m);
    }
};
#endif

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
