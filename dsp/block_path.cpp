// The block path: ProcessSample's computation arranged for speed. What is fixed for a block
// (full link, analog model, colour) picks one specialised loop; the block runs in chunks, each
// stage over the whole chunk with its running values in locals. Every stage calls the step
// functions of stages.h that ProcessSample calls: the recursive ones (detectors, gain computer,
// colour) in their chunk forms of block_stages.h and color_pair.h, frame by frame in lanes; the
// rest (levels in dB, gains, analog model, output stage, meters) over short arrays, two frames a
// step in lanes where the compiler would not do it. One source, compiled once per instruction
// set: x86-64's baseline and, where the processor has them, AVX2 (with AVX-512 for the 2x
// shaper), where the gain computers and the analog model's recursions also share one loop.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "dsp/block_stages.h"
#include "dsp/color_pair.h"
#include "dsp/compressor_engine.h"
#include "dsp/lanes.h"
#include "dsp/stages.h"

namespace orvel {

namespace {

// A chunk's working arrays, and the editor settings read for it.
struct ChunkData {
    int m = 0;
    double msModeValue = 0;
    MsMode msMode{};
    bool ms = false, softClip = false;
    Listen listen{};
    Lanes key[kChunk];                      // the key as the detector hears it
    double dry0[kChunk], dry1[kChunk];      // after the input matrix
    double lvl0[kChunk], lvl1[kChunk];      // detector power, then level in dB
    double ppq[kChunk];                     // musical position of each frame
    double gr0[kChunk], gr1[kChunk];        // gain reduction in dB
    double g0[kChunk], g1[kChunk];          // gain factor
    double w0[kChunk], w1[kChunk];          // noise, then the compressed (wet) signal
    double hum[kChunk];                     // the analog model's hum, added to the wet signal
    double humSin[kChunk], humCos[kChunk];  // the hum oscillator's phase
    double h[kChunk];                       // what the history shows of each frame
    bool octShaper = false;                 // the 2x shaper four frames at a time (AVX-512)
};

// The detector is compiled once per instruction set, not into every kernel: its loops are many.
[[gnu::noinline, gnu::flatten]] void DetectBaseline(DetectorPair& d, Lanes* key, double* p0, double* p1, int m) {
    d.Run(key, p0, p1, m);
}

// The gain computers of a chunk, beside the analog model's recursions (AVX2 below).
using GainChainsKernel = void (*)(CompressorEngine&, const double*, const double*, double*, double*, ChunkData&,
                                  HumPhasor&, int);

#ifdef ORVEL_AVX2_KERNELS
[[gnu::noinline, gnu::flatten, gnu::target("avx2")]] void DetectAvx2(DetectorPair& d, Lanes* key, double* p0,
                                                                     double* p1, int m) {
    d.Run(key, p0, p1, m);
}

// Stand in for a second gain computer where both channels share one, and for the analog model's
// recursions where it is off.
struct NoGainChain {
    NoGainChain(const CompressorEngine&, const ChannelState&, const double*, int) {}
    double Step(int) { return 0; }
    void Finish(ChannelState&) {}
};
struct NoAnalogChains {
    NoAnalogChains(const CompressorEngine&, const HumPhasor&) {}
    void Step(int, int, AnalogArrays) {}
    void Finish(CompressorEngine&, HumPhasor&, AnalogArrays, int) {}
};

// The chunk's gain computers (channel 0's, and channel 1's unless both share it) and, with the
// analog model, its recursions, in one loop: their chains are independent of one another, and
// side by side each fills the time the others wait for their latency. The same numbers as one
// loop after the other.
template <bool kOpto, bool kProgram, bool kBoth, bool kAnalog>
[[gnu::noinline, gnu::target("avx2")]] void GainChainsAvx2(CompressorEngine& e, const double* lvl0, const double* lvl1,
                                                           double* gr0, double* gr1, ChunkData& d, HumPhasor& hp,
                                                           int m) {
    using Second = std::conditional_t<kBoth, GainChain<kOpto, kProgram>, NoGainChain>;
    GainChain<kOpto, kProgram> chain0(e, e.channel[0], lvl0, m);
    Second chain1(e, e.channel[1], lvl1, m);
    std::conditional_t<kAnalog, AnalogChains, NoAnalogChains> analog(e, hp);
    // The inner loop left a loop: unrolled by four, it measured slower.
    for (int i = 0; i < m; i += 4) {
        analog.Step(i, m, {d.humSin, d.humCos, d.w0, d.w1});
        const int end = i + 4 < m ? i + 4 : m;
        for (int j = i; j < end; ++j) {
            gr0[j] = chain0.Step(j);
            if (kBoth) gr1[j] = chain1.Step(j);
        }
    }
    chain0.Finish(e.channel[0]);
    chain1.Finish(e.channel[1]);
    analog.Finish(e, hp, {d.humSin, d.humCos, d.w0, d.w1}, m);
}

// The analog model's recursions alone, where the gain computers cannot run beside them.
[[gnu::noinline, gnu::target("avx2")]] void AnalogChainsAvx2(CompressorEngine& e, ChunkData& d, HumPhasor& hp, int m) {
    AnalogChains analog(e, hp);
    for (int i = 0; i < m; i += 4) analog.Step(i, m, {d.humSin, d.humCos, d.w0, d.w1});
    analog.Finish(e, hp, {d.humSin, d.humCos, d.w0, d.w1}, m);
}

// Indexed by opto | program << 1 | both << 2 | analog << 3.
constexpr GainChainsKernel kGainChainsKernels[16] = {
    GainChainsAvx2<false, false, false, false>, GainChainsAvx2<true, false, false, false>,
    GainChainsAvx2<false, true, false, false>,  GainChainsAvx2<true, true, false, false>,
    GainChainsAvx2<false, false, true, false>,  GainChainsAvx2<true, false, true, false>,
    GainChainsAvx2<false, true, true, false>,   GainChainsAvx2<true, true, true, false>,
    GainChainsAvx2<false, false, false, true>,  GainChainsAvx2<true, false, false, true>,
    GainChainsAvx2<false, true, false, true>,   GainChainsAvx2<true, true, false, true>,
    GainChainsAvx2<false, false, true, true>,   GainChainsAvx2<true, false, true, true>,
    GainChainsAvx2<false, true, true, true>,    GainChainsAvx2<true, true, true, true>,
};
#else
constexpr auto DetectAvx2 = DetectBaseline;
// Never called: the kernels that would are not built here.
constexpr GainChainsKernel kGainChainsKernels[16] = {};
inline void AnalogChainsAvx2(CompressorEngine&, ChunkData&, HumPhasor&, int) {}
#endif

// 1-3 of a chunk's front half: the editor settings the set-up does not cover, read once per chunk;
// the input bound and matrix, the dry copies and the key.
[[gnu::always_inline]] inline void ReadChunk(CompressorEngine& e, const double* L, const double* R, const double* scL,
                                             const double* scR, int m, ChunkData& d) {
    d.m = m;
    d.msModeValue = LoadShared(e.msMode);
    d.msMode = MsModeOf(d.msModeValue);
    d.softClip = On(LoadShared(e.softClip));
    d.ms = On(d.msModeValue);
    d.listen = ListenOf(e);
    const bool ms = d.ms;
    const bool external = On(e.sidechainSource) || On(e.keyIsMainAhead);
    // Two frames a step, each channel's pair in lanes: the bound and the matrix are lane-wise the
    // same operations as EngineInput and ToMidSide.
    const Lanes ceiling(kInputCeiling), half(0.5), zero(0.0);
    auto bound = [&](const double* x, int i) {
        if (!x) return zero;
        const Lanes v = Lanes::Load(x + i);
        return Select(Abs(v) <= ceiling, v, zero);
    };
    auto input = [&](const double* a, const double* b, int i, Lanes& l, Lanes& r) {
        l = bound(a, i);
        r = bound(b, i);
        if (ms) {
            const Lanes mid = (l + r) * half, side = (l - r) * half;
            l = mid, r = side;
        }
    };
    const int pairs = m & ~1;
    for (int i = 0; i < pairs; i += 2) {
        Lanes l, r;
        input(L, R, i, l, r);
        l.Store(d.dry0 + i);
        r.Store(d.dry1 + i);
        d.key[i] = Firsts(l, r);
        d.key[i + 1] = Seconds(l, r);
    }
    if (pairs < m) {
        double l = EngineInput(L[pairs]), r = EngineInput(R[pairs]);
        if (ms) ToMidSide(l, r);
        d.dry0[pairs] = l;
        d.dry1[pairs] = r;
        d.key[pairs] = Lanes(l, r);
    }
    if (external) {
        for (int i = 0; i < pairs; i += 2) {
            Lanes l, r;
            input(scL, scR, i, l, r);
            d.key[i] = Firsts(l, r);
            d.key[i + 1] = Seconds(l, r);
        }
        if (pairs < m) {
            double l = scL ? EngineInput(scL[pairs]) : 0.0;
            double r = scR ? EngineInput(scR[pairs]) : 0.0;
            if (ms) ToMidSide(l, r);
            d.key[pairs] = Lanes(l, r);
        }
    }
}

// The detection of a chunk's key, which is left as the detector hears it.
template <bool kAvx2>
[[gnu::always_inline]] inline void DetectChunk(CompressorEngine& e, ChunkData& d) {
    DetectorPair detector;
    detector.Load(e, e.channel[0], e.channel[1]);
    (kAvx2 ? DetectAvx2 : DetectBaseline)(detector, d.key, d.lvl0, d.lvl1, d.m);
    detector.Store(e.channel[0], e.channel[1]);
}

// 4-6, the rest of a chunk's front half: levels in dB, level offset, link and Learn; the clock
// runs here. Where the gain computers do not split off (splits false), they run here too, frame
// by frame, into d.
template <bool kAvx2, bool kFullLink>
[[gnu::always_inline]] inline void LevelChunk(CompressorEngine& e, ChunkData& d, bool splits) {
    ChannelState& c0 = e.channel[0];
    const auto Log = kAvx2 ? LogArrayAvx2 : LogArray;
    const int m = d.m;
    const MsMode msMode = d.msMode;
    const double accent = LoadShared(e.accent);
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

    const bool offsetOn = On(e.levelOffsetOn);
    const bool learn = On(LoadShared(e.learnActive));
    const double k = e.linkAmount;
    const double bps = e.beatsPerSample;
    double ppq = e.ppq;
    const Model model = ModelOf(e);
    if (splits) {
        // Levels alone (offset, link, Learn): each channel's gain computer runs over the chunk after.
        // Without the accent the offset does not move with the position: taken once.
        const bool offsetMoves = offsetOn && On(e.accentOn);
        if (offsetOn && !offsetMoves && m > 0) e.levelOffset = LevelOffsetAt(e, ppq, accent);
        double offset = e.levelOffset;
        for (int i = 0; i < m; ++i) {
            d.ppq[i] = ppq;
            if (offsetMoves) offset = e.levelOffset = LevelOffsetAt(e, ppq, accent);
            double learnLevel;
            if (kFullLink) {
                learnLevel = d.lvl0[i];
                if (offsetOn) d.lvl0[i] += offset;
            } else {
                LinkLevels(e, msMode, k, offsetOn, d.lvl0[i], d.lvl1[i], learnLevel);
            }
            if (learn) AddLearnLevel(e, learnLevel);
            ppq += bps;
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
}

// The split-off gain computers over a chunk. Returns whether the analog model's recursions ran
// beside them.
template <bool kAvx2, bool kFullLink, bool kAnalog>
[[gnu::always_inline]] inline bool GainChunk(CompressorEngine& e, ChunkData& d, HumPhasor& hp) {
    const int m = d.m;
    bool analogDone = false;
    if (kAvx2) {
        analogDone = kAnalog && WholeAnalogStates(e);
        const int kernel = (ModelOf(e) == Model::kOpto ? 1 : 0) | (On(e.programRelease) ? 2 : 0) | (kFullLink ? 0 : 4) |
                           (analogDone ? 8 : 0);
        kGainChainsKernels[kernel](e, d.lvl0, d.lvl1, d.gr0, d.gr1, d, hp, m);
    } else {
        ComputeGainChunk(e, e.channel[0], d.lvl0, d.gr0, m);
        if (!kFullLink) ComputeGainChunk(e, e.channel[1], d.lvl1, d.gr1, m);
    }
    return analogDone;
}

// The split-off gain computers' results as the rest of the chunk reads them.
template <bool kFullLink>
[[gnu::always_inline]] inline void FinishGains(ChunkData& d) {
    if (kFullLink) {
        std::copy_n(d.gr0, d.m, d.gr1);
    } else {
        for (int i = 0; i < d.m; ++i) PassThrough(d.msMode, d.gr0[i], d.gr1[i]);
    }
}

// 7-11, a chunk's back half, from its gain reductions to its output, meters and history.
template <bool kAvx2, bool kFullLink, bool kAnalog, bool kColor>
[[gnu::always_inline]] inline void BackChunk(CompressorEngine& e, double* L, double* R, ChunkData& d, HumPhasor& hp,
                                             bool analogDone) {
    ChannelState& c0 = e.channel[0];
    ChannelState& c1 = e.channel[1];
    // Four doubles: GCC's generic vector where the kernel has AVX2, a pair of Lanes elsewhere.
    using Wide = std::conditional_t<kAvx2, Quad, LanePair>;
    const auto Exp = kAvx2 ? ExpArrayAvx2 : ExpArray;
    const int m = d.m;
    const MsMode msMode = d.msMode;
    const bool ms = d.ms, softClip = d.softClip;
    const Listen listen = d.listen;

    // 7. Gain application, with the analog model's ripple, tolerances, hum and noise.
    const double toNeper = e.dbToNeper;
    if (kAnalog) {
        // In locals: the stores below could otherwise alias them and reload them every frame.
        const double rippleDepth = e.rippleDepth, humAmp = e.humAmp;
        const double tolerance0 = e.grTolerance0, tolerance1 = e.grTolerance1;
        // The recursions first (phase, oscillator, noise generators), unless they ran beside the
        // gain computers; then the rest, which the compiler runs over several frames at once.
        const AnalogArrays out{d.humSin, d.humCos, d.w0, d.w1};
        if (!WholeAnalogStates(e))
            AnalogChainsFrameByFrame(e, hp, out, m);
        else if (!kAvx2)
            AnalogChainsTwoFrames(e, hp, out, m);
        else if (!analogDone)
            AnalogChainsAvx2(e, d, hp, m);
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
        // Most frames are below the knee on both sides: one test for two frames, then one for each
        // frame of a pair that has a side above it.
        const Lanes knee(0.7);
        auto clip = [&](int i) {
            if (!(knee < Abs(Lanes(L[i], R[i]))).Any()) return;
            L[i] = SoftClip(e, L[i]);
            R[i] = SoftClip(e, R[i]);
        };
        const int pairs = m & ~1;
        for (int i = 0; i < pairs; i += 2) {
            if (!((knee < Abs(Lanes::Load(L + i))) | (knee < Abs(Lanes::Load(R + i)))).Any()) continue;
            clip(i);
            clip(i + 1);
        }
        if (pairs < m) clip(pairs);
    }
    // While listening, the output is what the mode shows; everything else ran on unchanged.
    if (listen != Listen::kOff) {
        for (int i = 0; i < m; ++i)
            ListenOutput(listen, ms, msMode, d.key[i].First(), d.key[i].Second(), d.dry0[i], d.dry1[i], d.w0[i],
                         d.w1[i], L[i], R[i]);
    }

    // 10-11. Meters and history. The largest values are taken in lanes, (gr0, gr1) at a time:
    // the same maximum as frame by frame, on a shorter chain.
    // Two frames a step: (gr0, gr1) of each frame from the two channels' pairs, in frame order.
    Lanes peak(e.grPeakAccum), peakMidSide(e.grPeakAccumMid, e.grPeakAccumSide);
    auto meter = [&](Lanes gr) {
        peak = Max(gr, peak);
        if (ms) peakMidSide = Max(gr, peakMidSide);
    };
    const int pairs = m & ~1;
    for (int i = 0; i < pairs; i += 2) {
        const Lanes a = Lanes::Load(d.gr0 + i), b = Lanes::Load(d.gr1 + i);
        meter(Firsts(a, b));
        meter(Seconds(a, b));
        (ms ? a : Max(a, b)).Store(d.h + i);  // HistoryValue of both frames
    }
    if (pairs < m) {
        meter(Lanes(d.gr0[pairs], d.gr1[pairs]));
        d.h[pairs] = HistoryValue(ms, d.gr0[pairs], d.gr1[pairs]);
    }
    e.grPeakAccum = Max(peak, Lanes(peak.Second())).First();
    e.grPeakAccumMid = peakMidSide.First();
    e.grPeakAccumSide = peakMidSide.Second();
    AddChunkToHistory(e, d.ppq, d.h, d.gr1, m, e.beatsPerSample);
}

// One chunk, front and back.
template <bool kAvx2, bool kFullLink, bool kAnalog, bool kColor>
[[gnu::always_inline]] inline void RunChunk(CompressorEngine& e, double* L, double* R, const double* scL,
                                            const double* scR, int m, ChunkData& d, HumPhasor& hp) {
    ReadChunk(e, L, R, scL, scR, m, d);
    DetectChunk<kAvx2>(e, d);
    const bool splits = GainChunkSplits(e);
    LevelChunk<kAvx2, kFullLink>(e, d, splits);
    bool analogDone = false;
    if (splits) {
        analogDone = GainChunk<kAvx2, kFullLink, kAnalog>(e, d, hp);
        FinishGains<kFullLink>(d);
    }
    BackChunk<kAvx2, kFullLink, kAnalog, kColor>(e, L, R, d, hp, analogDone);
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
    if (analog) {
        // The turn changes with the set-up only; the phase with every block.
        if (e.humTurnInc != e.humPhaseInc) {
            const double inc = e.humTurnInc = e.humPhaseInc;
            e.humTurn[0] = std::cos(inc), e.humTurn[1] = std::sin(inc);
            e.humTurn[2] = std::cos(2 * inc), e.humTurn[3] = std::sin(2 * inc);
        }
        hp = {std::cos(e.humPhase), std::sin(e.humPhase), e.humTurn[0], e.humTurn[1], e.humTurn[2], e.humTurn[3]};
    }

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