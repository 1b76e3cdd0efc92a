// The block path: ProcessSample's computation arranged for speed. What is fixed for a block
// (full link, analog model, colour) picks one specialised loop; the block runs in chunks, each
// stage over the whole chunk with its running values in locals. Every stage calls the step
// functions of stages.h that ProcessSample calls: the recursive ones (detectors, gain computer,
// colour) in their chunk forms of block_stages.h and color_pair.h, frame by frame in lanes; the
// rest (levels in dB, gains, analog model, output stage, meters) over short arrays. One source,
// compiled once per instruction set: x86-64's baseline and, where the processor has them, AVX2
// (with AVX-512 for the 2x shaper).
#include <algorithm>
#include <cstdint>
#include <type_traits>

#ifdef __x86_64__
#include <immintrin.h>
#endif

#include "dsp/block_stages.h"
#include "dsp/color_pair.h"
#include "dsp/compressor_engine.h"
#include "dsp/lanes.h"
#include "dsp/stages.h"

namespace orvel {

namespace {

struct ChunkData {
    double dry0[kChunk], dry1[kChunk];      // after the input matrix
    double lvl0[kChunk], lvl1[kChunk];      // detector power, then level in dB
    double gr0[kChunk], gr1[kChunk];        // gain reduction in dB
    double g0[kChunk], g1[kChunk];          // gain factor
    double w0[kChunk], w1[kChunk];          // noise, then the compressed (wet) signal
    double hum[kChunk];                     // the analog model's hum, added to the wet signal
    double humSin[kChunk], humCos[kChunk];  // the hum oscillator's phase
    double h[kChunk];                       // what the history shows of each frame
    double ppq[kChunk];                     // musical position of each frame
    bool octShaper = false;                 // the 2x shaper four frames at a time (AVX-512)
};

// The detector is compiled once per instruction set, not into every kernel: its loops are many.
[[gnu::noinline, gnu::flatten]] void DetectBaseline(DetectorPair& d, Lanes* key, double* p0, double* p1, int m) {
    d.Run(key, p0, p1, m);
}

#ifdef ORVEL_AVX2_KERNELS
[[gnu::noinline, gnu::flatten, gnu::target("avx2")]] void DetectAvx2(DetectorPair& d, Lanes* key, double* p0,
                                                                     double* p1, int m) {
    d.Run(key, p0, p1, m);
}

// The analog model's recursions over a chunk, four frames a step: the hum phase, the oscillator's
// (cos, sin) for each frame and both noise generators' numbers, where both generators hold whole
// states. The same numbers as the two-frame loop of RunChunk: the oscillator's pairs of frames
// (i, i + 1) and (i + 2, i + 3) are each the pair two frames before turned by two steps, as
// there; the generators run as four sequences a channel, frames i, i + 1, i + 2, i + 3, each
// advancing four steps at once (the multiplier to the fourth power modulo 2^31 - 1, exact in
// integers). Writes four frames a step: up to three past m, which kChunk, a multiple of four,
// leaves room for.
static_assert(kChunk % 4 == 0);
[[gnu::noinline, gnu::target("avx2")]] void AnalogRecursionsAvx2(double& phase, double phaseInc, HumPhasor& hp,
                                                                 double& rng0, double& rng1, double* humSin,
                                                                 double* humCos, double* n0, double* n1, int m) {
    constexpr uint64_t kModulus = 2147483647;
    constexpr uint64_t kFourSteps = 16807ull * 16807 * 16807 % kModulus * 16807 % kModulus;
    alignas(32) uint64_t first0[4], first1[4];
    uint64_t s0 = static_cast<uint64_t>(rng0), s1 = static_cast<uint64_t>(rng1);
    for (int k = 0; k < 4; ++k) {
        first0[k] = s0 = ParkMillerNextWhole(s0);
        first1[k] = s1 = ParkMillerNextWhole(s1);
    }
    __m256i g0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(first0));
    __m256i g1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(first1));
    // States below 2^31 and a multiplier below 2^31: 32 x 32 -> 64-bit products. The sum
    // (t & modulus) + (t >> 31) is below 2^32, so the last reduction, r >= modulus ? r - modulus : r,
    // is the smaller of r and r - modulus in 32 bits, where r - modulus wraps above r for r below it.
    const __m256i multiplier = _mm256_set1_epi64x(static_cast<long long>(kFourSteps));
    const __m256i modulus = _mm256_set1_epi64x(static_cast<long long>(kModulus));
    const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
#define ORVEL_PARK_MILLER_FOUR_STEPS(g)                                                             \
    do {                                                                                            \
        const __m256i t = _mm256_mul_epu32(g, multiplier);                                          \
        const __m256i r = _mm256_add_epi64(_mm256_and_si256(t, modulus), _mm256_srli_epi64(t, 31)); \
        g = _mm256_min_epu32(r, _mm256_sub_epi32(r, modulus));                                      \
    } while (0)
#define ORVEL_STORE_STATES(g, out) \
    _mm256_storeu_pd(out, _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(g, lowHalves))))

    // The oscillator: frames (i, i + 1) as (c, s, c, s) in p, and the same swapped, (s, c, s, c), in
    // q, so that a turn, c' = c rc - s rs and s' = s rc + c rs, is two products and a sum for
    // each: p' = p rc + q (-rs, rs), q' = q rc + p (rs, -rs), with no shuffle on the chain.
    double ac = hp.c, as = hp.s;
    Rotate(ac, as, hp.rc, hp.rs);
    double bc = ac, bs = as;
    Rotate(bc, bs, hp.rc, hp.rs);
    __m256d p = _mm256_setr_pd(ac, as, bc, bs), q = _mm256_setr_pd(as, ac, bs, bc);
    const __m256d turnC = _mm256_set1_pd(hp.rc2);
    const __m256d turnP = _mm256_setr_pd(-hp.rs2, hp.rs2, -hp.rs2, hp.rs2);
    const __m256d turnQ = _mm256_setr_pd(hp.rs2, -hp.rs2, hp.rs2, -hp.rs2);
    for (int i = 0; i < m; i += 4) {
        const __m256d p2 = _mm256_add_pd(_mm256_mul_pd(p, turnC), _mm256_mul_pd(q, turnP));
        const __m256d q2 = _mm256_add_pd(_mm256_mul_pd(q, turnC), _mm256_mul_pd(p, turnQ));
        // (c0, s0, c1, s1), (c2, s2, c3, s3) -> (c0, c1, c2, c3), (s0, s1, s2, s3).
        _mm256_storeu_pd(humCos + i, _mm256_permute4x64_pd(_mm256_unpacklo_pd(p, p2), 0xD8));
        _mm256_storeu_pd(humSin + i, _mm256_permute4x64_pd(_mm256_unpackhi_pd(p, p2), 0xD8));
        ORVEL_STORE_STATES(g0, n0 + i);
        ORVEL_STORE_STATES(g1, n1 + i);
        p = _mm256_add_pd(_mm256_mul_pd(p2, turnC), _mm256_mul_pd(q2, turnP));
        q = _mm256_add_pd(_mm256_mul_pd(q2, turnC), _mm256_mul_pd(p2, turnQ));
        ORVEL_PARK_MILLER_FOUR_STEPS(g0);
        ORVEL_PARK_MILLER_FOUR_STEPS(g1);
        // The phase, frame by frame as ProcessSample keeps it, beside the vector work.
        for (int k = 0; k < 4 && i + k < m; ++k) phase = HumPhaseStep(phase, phaseInc);
    }
#undef ORVEL_PARK_MILLER_FOUR_STEPS
#undef ORVEL_STORE_STATES
    hp.c = humCos[m - 1], hp.s = humSin[m - 1];
    rng0 = n0[m - 1], rng1 = n1[m - 1];
}
#else
constexpr auto DetectAvx2 = DetectBaseline;
#endif

template <bool kAvx2, bool kFullLink, bool kAnalog, bool kColor>
[[gnu::always_inline]] inline void RunChunk(CompressorEngine& e, double* L, double* R, const double* scL,
                                            const double* scR, int m, ChunkData& d, HumPhasor& hp) {
    ChannelState& c0 = e.channel[0];
    ChannelState& c1 = e.channel[1];
    const auto Log = kAvx2 ? LogArrayAvx2 : LogArray;
    // Four doubles: GCC's generic vector where the kernel has AVX2, a pair of Lanes elsewhere.
    using Wide = std::conditional_t<kAvx2, Quad, LanePair>;
    const auto Exp = kAvx2 ? ExpArrayAvx2 : ExpArray;
    // Editor settings the set-up does not cover, read once per chunk.
    const double msModeValue = LoadShared(e.msMode);
    const MsMode msMode = MsModeOf(msModeValue);
    const double accent = LoadShared(e.accent);
    const bool softClip = On(LoadShared(e.softClip));
    const bool ms = On(msModeValue);
    const bool external = On(e.sidechainSource) || On(e.keyIsMainAhead);
    const Listen listen = ListenOf(e);

    // 1-3. Input bound and matrix, dry copies, the key, detection; the key is left as the detector
    // hears it.
    Lanes key[kChunk];
    for (int i = 0; i < m; ++i) {
        double l = EngineInput(L[i]), r = EngineInput(R[i]);
        if (ms) ToMidSide(l, r);
        d.dry0[i] = l;
        d.dry1[i] = r;
        key[i] = Lanes(l, r);
    }
    if (external) {
        for (int i = 0; i < m; ++i) {
            double l = scL ? EngineInput(scL[i]) : 0.0;
            double r = scR ? EngineInput(scR[i]) : 0.0;
            if (ms) ToMidSide(l, r);
            key[i] = Lanes(l, r);
        }
    }
    DetectorPair detector;
    detector.Load(e, c0, c1);
    (kAvx2 ? DetectAvx2 : DetectBaseline)(detector, key, d.lvl0, d.lvl1, m);
    detector.Store(c0, c1);

    // Levels in dB.
    if (kFullLink) {
        for (int i = 0; i < m; ++i) d.lvl0[i] = d.lvl0[i] > d.lvl1[i] ? d.lvl0[i] : d.lvl1[i];
        Log(d.lvl0, d.lvl0, m);
        for (int i = 0; i < m; ++i) d.lvl0[i] *= kPowerToDb;
    } else {
        Log(d.lvl0, d.lvl0, m);
        Log(d.lvl1, d.lvl1, m);
        for (int i = 0; i < m; ++i) {
            d.lvl0[i] *= kPowerToDb;
            d.lvl1[i] *= kPowerToDb;
        }
    }

    // 4-6. Level offset, gain computing, Learn; the clock runs here.
    const bool offsetOn = On(e.levelOffsetOn);
    const bool learn = On(LoadShared(e.learnActive));
    const double k = e.linkAmount;
    const double bps = e.beatsPerSample;
    double ppq = e.ppq;
    const Model model = ModelOf(e);
    if (GainChunkSplits(e)) {
        // Levels first (offset, link, Learn), then each channel's gain computer over the chunk.
        for (int i = 0; i < m; ++i) {
            d.ppq[i] = ppq;
            if (offsetOn) e.levelOffset = LevelOffsetAt(e, ppq, accent);
            double learnLevel;
            if (kFullLink) {
                learnLevel = d.lvl0[i];
                if (offsetOn) d.lvl0[i] += e.levelOffset;
            } else {
                LinkLevels(e, msMode, k, offsetOn, d.lvl0[i], d.lvl1[i], learnLevel);
            }
            if (learn) AddLearnLevel(e, learnLevel);
            ppq += bps;
        }
        ComputeGainChunk(e, c0, d.lvl0, d.gr0, m);
        if (kFullLink) {
            std::copy_n(d.gr0, m, d.gr1);
        } else {
            ComputeGainChunk(e, c1, d.lvl1, d.gr1, m);
            for (int i = 0; i < m; ++i) PassThrough(msMode, d.gr0[i], d.gr1[i]);
        }
    } else {
        for (int i = 0; i < m; ++i) {
            d.ppq[i] = ppq;
            StoreShared(e.ppq, ppq);  // the groove release and the accent read the position
            if (offsetOn) e.levelOffset = LevelOffsetAt(e, ppq, accent);
            double learnLevel;
            if (kFullLink) {
                double lvl = d.lvl0[i];
                learnLevel = lvl;
                if (offsetOn) lvl += e.levelOffset;
                d.gr0[i] = d.gr1[i] = ChannelGain(e, c0, lvl, model);
            } else {
                ComputeGainsUnlinked(e, model, msMode, k, offsetOn, d.lvl0[i], d.lvl1[i], d.gr0[i], d.gr1[i],
                                     learnLevel);
            }
            if (learn) AddLearnLevel(e, learnLevel);
            ppq += bps;
        }
    }
    StoreShared(e.ppq, ppq);

    // 7. Gain application, with the analog model's ripple, tolerances, hum and noise.
    const double toNeper = e.dbToNeper;
    if (kAnalog) {
        double phase = e.humPhase;
        double rng0 = e.noiseRng0, rng1 = e.noiseRng1;
        // In locals: the stores below could otherwise alias them and reload them every frame.
        const double phaseInc = e.humPhaseInc, rippleDepth = e.rippleDepth, humAmp = e.humAmp;
        const double tolerance0 = e.grTolerance0, tolerance1 = e.grTolerance1;
        // The recursions first (phase, oscillator, noise generators); then the rest, which the
        // compiler runs over several frames at once.
        // The phase is kept as ProcessSample keeps it: the next block starts here.
        auto phaseStep = [&] { phase = HumPhaseStep(phase, phaseInc); };
        const bool wholeStates = IsWholeParkMillerState(rng0) && IsWholeParkMillerState(rng1);
#ifdef ORVEL_AVX2_KERNELS
        if (kAvx2 && wholeStates) {
            AnalogRecursionsAvx2(phase, phaseInc, hp, rng0, rng1, d.humSin, d.humCos, d.w0, d.w1, m);
        } else
#endif
            if (wholeStates) {
            // Two frames per step. The oscillator and the generators each run as two sequences,
            // of the even frames (a) and of the odd ones (b), which advance two frames at a time
            // (the generators by the multiplier squared: the same numbers), so that each
            // sequence's latency is spread over two frames. Past the chunk's last frame they run
            // one step too far; the chunk's end state is its last frame's.
            double ac = hp.c, as = hp.s;
            Rotate(ac, as, hp.rc, hp.rs);
            double bc = ac, bs = as;
            Rotate(bc, bs, hp.rc, hp.rs);
            uint64_t a0 = ParkMillerNextWhole(static_cast<uint64_t>(rng0));
            uint64_t a1 = ParkMillerNextWhole(static_cast<uint64_t>(rng1));
            uint64_t b0 = ParkMillerNextWhole(a0), b1 = ParkMillerNextWhole(a1);
            constexpr uint64_t kTwoSteps = 16807 * 16807;
            const double rc2 = hp.rc2, rs2 = hp.rs2;
            int i = 0;
            for (; i < m; i += 2) {
                phaseStep();
                d.humSin[i] = as, d.humCos[i] = ac;
                d.w0[i] = static_cast<double>(a0), d.w1[i] = static_cast<double>(a1);
                if (i + 1 == m) break;
                phaseStep();
                d.humSin[i + 1] = bs, d.humCos[i + 1] = bc;
                d.w0[i + 1] = static_cast<double>(b0), d.w1[i + 1] = static_cast<double>(b1);
                Rotate(ac, as, rc2, rs2);
                Rotate(bc, bs, rc2, rs2);
                a0 = ParkMillerNextWhole<kTwoSteps>(a0), a1 = ParkMillerNextWhole<kTwoSteps>(a1);
                b0 = ParkMillerNextWhole<kTwoSteps>(b0), b1 = ParkMillerNextWhole<kTwoSteps>(b1);
            }
            hp.c = d.humCos[m - 1], hp.s = d.humSin[m - 1];
            rng0 = d.w0[m - 1], rng1 = d.w1[m - 1];
        } else {
            for (int i = 0; i < m; ++i) {
                phaseStep();
                Rotate(hp.c, hp.s, hp.rc, hp.rs);
                d.humSin[i] = hp.s;
                d.humCos[i] = hp.c;
                rng0 = ParkMillerNext(rng0);
                rng1 = ParkMillerNext(rng1);
                d.w0[i] = rng0;
                d.w1[i] = rng1;
            }
        }
        const double noiseAmp = e.noiseAmp;
        for (int i = 0; i < m; ++i) {
            const HumSample hum = HumAt(d.humSin[i], d.humCos[i], rippleDepth, humAmp);
            d.gr0[i] *= hum.ripple * tolerance0;
            d.gr1[i] *= hum.ripple * tolerance1;
            d.g0[i] = -d.gr0[i] * toNeper;
            d.g1[i] = -d.gr1[i] * toNeper;
            d.hum[i] = hum.hum;
            d.w0[i] = ParkMillerUniform(d.w0[i]) * noiseAmp;
            d.w1[i] = ParkMillerUniform(d.w1[i]) * noiseAmp;
        }
        e.humPhase = phase;
        e.noiseRng0 = rng0;
        e.noiseRng1 = rng1;
    } else {
        for (int i = 0; i < m; ++i) {
            d.g0[i] = -d.gr0[i] * toNeper;
            if (!kFullLink) d.g1[i] = -d.gr1[i] * toNeper;
        }
    }
    Exp(d.g0, d.g0, m);
    if (kFullLink && !kAnalog) {
        for (int i = 0; i < m; ++i) d.g1[i] = d.g0[i];
    } else {
        Exp(d.g1, d.g1, m);
    }
    const double t0 = kAnalog ? e.gainTolerance0 : 1.0, t1 = kAnalog ? e.gainTolerance1 : 1.0;
    for (int i = 0; i < m; ++i) {
        double w0 = d.dry0[i] * d.g0[i], w1 = d.dry1[i] * d.g1[i];
        if (kAnalog) {
            w0 = w0 * t0 + d.w0[i] + d.hum[i];
            w1 = w1 * t1 + d.w1[i] + (ms ? 0.0 : d.hum[i]);
        }
        d.w0[i] = w0;
        d.w1[i] = w1;
    }

    // 8. Colour and the loudness tracking of Auto Gain.
    if (kColor) {
        const bool color0 = On(c0.colorActive), color1 = On(c1.colorActive);
        Tracking tracking{On(e.autoGain), e.autoGainSmooth, e.prePower, e.postPower};
        if (color0 && color1) {
            ColorPair pair;
            pair.Load(e, c0, c1);
            const Lanes drive(c0.drive, c1.drive);
            const bool octShaper = kAvx2 && d.octShaper;
            if (pair.fourX)
                pair.Chunk<true, Wide>(e, d.w0, d.w1, d.gr0, d.gr1, d.g0, d.g1, drive, tracking, octShaper, m);
            else
                pair.Chunk<false, Wide>(e, d.w0, d.w1, d.gr0, d.gr1, d.g0, d.g1, drive, tracking, octShaper, m);
            pair.Store(c0, c1);
        } else {
            for (int i = 0; i < m; ++i) {
                if (tracking.on) tracking.Before(d.w0[i], d.w1[i]);
                if (color0)
                    d.w0[i] = ColorSampleWithFollow(e, c0, d.w0[i], d.gr0[i], FollowFactor(e, d.gr0[i], d.g0[i]));
                if (color1)
                    d.w1[i] = ColorSampleWithFollow(e, c1, d.w1[i], d.gr1[i], FollowFactor(e, d.gr1[i], d.g1[i]));
                if (tracking.on) tracking.After(d.w0[i], d.w1[i]);
            }
        }
        if (tracking.on) {
            e.prePower = tracking.prePower;
            e.postPower = tracking.postPower;
        }
    }

    // 9. Mix, output matrix, soft clip. While the gains glide, GlideGains' steps frame by frame.
    int i0 = 0;
    if (e.glideCountdown > 0) {
        // In locals: the stores to L and R could otherwise alias the fields.
        const double dryStep0 = e.dryStep0, wetStep0 = e.wetStep0, dryStep1 = e.dryStep1, wetStep1 = e.wetStep1;
        double dryGain0 = e.dryGain0, wetGain0 = e.wetGain0, dryGain1 = e.dryGain1, wetGain1 = e.wetGain1;
        double left = e.glideCountdown;
        for (; i0 < m && left > 0; ++i0) {
            left -= 1;
            if (left > 0) {
                dryGain0 += dryStep0;
                wetGain0 += wetStep0;
                dryGain1 += dryStep1;
                wetGain1 += wetStep1;
            } else {
                dryGain0 = e.dryTarget0;
                wetGain0 = e.wetTarget0;
                dryGain1 = e.dryTarget1;
                wetGain1 = e.wetTarget1;
            }
            L[i0] = d.dry0[i0] * dryGain0 + d.w0[i0] * wetGain0;
            R[i0] = d.dry1[i0] * dryGain1 + d.w1[i0] * wetGain1;
        }
        e.dryGain0 = dryGain0, e.wetGain0 = wetGain0, e.dryGain1 = dryGain1, e.wetGain1 = wetGain1;
        e.glideCountdown = left;
    }
    const double dryGain0 = e.dryGain0, wetGain0 = e.wetGain0;
    const double dryGain1 = e.dryGain1, wetGain1 = e.wetGain1;
    for (int i = i0; i < m; ++i) {
        L[i] = d.dry0[i] * dryGain0 + d.w0[i] * wetGain0;
        R[i] = d.dry1[i] * dryGain1 + d.w1[i] * wetGain1;
    }
    if (On(e.matrixActive)) {
        const OutputMatrix matrix = OutputMatrix::Of(e, msMode);
        for (int i = 0; i < m; ++i) matrix.Apply(d.dry0[i], d.dry1[i], L[i], R[i]);
    }
    if (softClip) {
        // Most frames are below the knee on both sides: one test for the pair.
        const Lanes knee(0.7);
        for (int i = 0; i < m; ++i) {
            if (!(knee < Abs(Lanes(L[i], R[i]))).Any()) continue;
            L[i] = SoftClip(e, L[i]);
            R[i] = SoftClip(e, R[i]);
        }
    }
    // While listening, the output is what the mode shows; everything else ran on unchanged.
    if (listen != Listen::kOff) {
        for (int i = 0; i < m; ++i)
            ListenOutput(listen, ms, msMode, key[i].First(), key[i].Second(), d.dry0[i], d.dry1[i], d.w0[i], d.w1[i],
                         L[i], R[i]);
    }

    // 10-11. Meters and history. The largest values are taken in lanes, (gr0, gr1) at a time:
    // the same maximum as frame by frame, on a shorter chain.
    Lanes peak(e.grPeakAccum), peakMidSide(e.grPeakAccumMid, e.grPeakAccumSide);
    for (int i = 0; i < m; ++i) {
        const double gr0 = d.gr0[i], gr1 = d.gr1[i];
        const Lanes gr(gr0, gr1);
        peak = Max(gr, peak);
        if (ms) peakMidSide = Max(gr, peakMidSide);
        d.h[i] = HistoryValue(ms, gr0, gr1);
    }
    e.grPeakAccum = Max(peak, Lanes(peak.Second())).First();
    e.grPeakAccumMid = peakMidSide.First();
    e.grPeakAccumSide = peakMidSide.Second();
    AddChunkToHistory(e, d.ppq, d.h, d.gr1, m, bps);
}

using ChunkKernel = void (*)(CompressorEngine&, double*, double*, const double*, const double*, int, ChunkData&,
                             HumPhasor&);

// One chunk, everything inlined into one function per specialisation.
template <bool kFullLink, bool kAnalog, bool kColor>
[[gnu::flatten]] void BaselineChunk(CompressorEngine& e, double* L, double* R, const double* scL, const double* scR,
                                    int m, ChunkData& d, HumPhasor& hp) {
    RunChunk<false, kFullLink, kAnalog, kColor>(e, L, R, scL, scR, m, d, hp);
}

constexpr ChunkKernel kBaselineKernels[8] = {
    BaselineChunk<false, false, false>, BaselineChunk<false, false, true>, BaselineChunk<false, true, false>,
    BaselineChunk<false, true, true>,   BaselineChunk<true, false, false>, BaselineChunk<true, false, true>,
    BaselineChunk<true, true, false>,   BaselineChunk<true, true, true>,
};

// The same code in AVX2's encodings, where the processor has them: three-operand instructions
// spare the register copies that two-operand SSE2 needs, a sixth of the instructions. The lanes
// stay two doubles wide and nothing is fused (no FMA), so every result is the baseline's.
#ifdef ORVEL_AVX2_KERNELS
template <bool kFullLink, bool kAnalog, bool kColor>
[[gnu::flatten, gnu::target("avx2")]] void Avx2Chunk(CompressorEngine& e, double* L, double* R, const double* scL,
                                                     const double* scR, int m, ChunkData& d, HumPhasor& hp) {
    RunChunk<true, kFullLink, kAnalog, kColor>(e, L, R, scL, scR, m, d, hp);
}

constexpr ChunkKernel kAvx2Kernels[8] = {
    Avx2Chunk<false, false, false>, Avx2Chunk<false, false, true>, Avx2Chunk<false, true, false>,
    Avx2Chunk<false, true, true>,   Avx2Chunk<true, false, false>, Avx2Chunk<true, false, true>,
    Avx2Chunk<true, true, false>,   Avx2Chunk<true, true, true>,
};

// Decided when the library loads, so the audio thread only reads them.
const bool cpuHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
const bool cpuHasAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}();
#endif

void RunBlock(const ChunkKernel* kernels, CompressorEngine& e, double* L, double* R, const double* scL,
              const double* scR, int n, bool octShaper = false) {
    const bool fullLink = e.linkAmount >= 1.0;
    const bool analog = On(e.analogOn);
    const bool color = e.maxDrive > 0;
    const ChunkKernel run = kernels[(fullLink ? 4 : 0) | (analog ? 2 : 0) | (color ? 1 : 0)];

    HumPhasor hp{1, 0, 1, 0, 1, 0};
    if (analog)
        hp = {std::cos(e.humPhase),    std::sin(e.humPhase),        std::cos(e.humPhaseInc),
              std::sin(e.humPhaseInc), std::cos(2 * e.humPhaseInc), std::sin(2 * e.humPhaseInc)};

    ChunkData d;
    d.octShaper = octShaper;
    for (int start = 0; start < n; start += kChunk) {
        const int m = n - start < kChunk ? n - start : kChunk;
        run(e, L + start, R + start, scL ? scL + start : nullptr, scR ? scR + start : nullptr, m, d, hp);
    }
}

}  // namespace

void ProcessBlock(CompressorEngine& e, double* L, double* R, const double* scL, const double* scR, int n) {
#ifdef ORVEL_AVX2_KERNELS
    if (cpuHasAvx2) return RunBlock(kAvx2Kernels, e, L, R, scL, scR, n, cpuHasAvx512);
#endif
    RunBlock(kBaselineKernels, e, L, R, scL, scR, n);
}

void ProcessBlockAvx2(CompressorEngine& e, double* L, double* R, const double* scL, const double* scR, int n) {
#ifdef ORVEL_AVX2_KERNELS
    if (cpuHasAvx2) return RunBlock(kAvx2Kernels, e, L, R, scL, scR, n);
#endif
    RunBlock(kBaselineKernels, e, L, R, scL, scR, n);
}

void ProcessBlockBaseline(CompressorEngine& e, double* L, double* R, const double* scL, const double* scR, int n) {
    RunBlock(kBaselineKernels, e, L, R, scL, scR, n);
}

}  // namespace orvel