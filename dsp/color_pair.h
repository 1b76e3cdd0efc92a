// The colour stage in chunk form: ColorSampleWithFollow for both channels of a chunk, in lanes,
// calling the step functions of stages.h that the per-sample path calls. Internal to dsp/ and its
// tests; block_path.cpp runs it.
#pragma once

#include <type_traits>

#include "dsp/block_stages.h"
#include "dsp/compressor_engine.h"
#include "dsp/lanes.h"
#include "dsp/stages.h"

namespace orvel {

// ColorSampleWithFollow for both channels at once, channel 0 in one lane and channel 1 in the
// other: the same operations in the same order, its branches on values turned into selects.
// The memories stay in locals for a chunk. Where two such pairs are independent (the two
// branches of a half-band, the shaper of two frames), they run as one Quad.
template <typename V>
struct VectorAllpass {
    V x1, y1;

    [[gnu::always_inline]] V Process(V a, V x) { return AllpassStep(*this, a, x); }
};
using LaneAllpass = VectorAllpass<Lanes>;

// A Lanes value in both halves of a Quad (or LanePair), or left as it is.
template <typename V>
[[gnu::always_inline]] inline V Splat(Lanes x) {
    if constexpr (std::is_same_v<V, Lanes>)
        return x;
    else if constexpr (std::is_constructible_v<V, Lanes, Lanes>)
        return V(x, x);
    else
        return V(x);
}

// The loudness tracking of Auto Gain: the wet signal's power before and after the colour. Its
// two recursions run inside loops that have other work to overlap them with.
struct Tracking {
    bool on;
    double smooth, prePower, postPower;

    void Before(double w0, double w1) { prePower = PowerStep(prePower, w0, w1, smooth); }
    void After(double w0, double w1) { postPower = PowerStep(postPower, w0, w1, smooth); }
};

struct ColorPair {
    LaneBiquad pre, de;
    LaneAllpass up2[4], down2[4], up4[2], down4[2], up4Base[8], down4Base[8];
    Lanes dcX1, dcY1;
    // The engine's constants for the block, in both lanes.
    Lanes hb[14], grDriveDepth, grAsymDepth, asymmetry, dcBlockCoef, dcFlushLevel, antiDenormal;
    bool emphasis, follow, fourX, dcBlock;

    template <int N>
    static void PairSections(LaneAllpass (&q)[N], const AllpassSection (&a)[N], const AllpassSection (&b)[N]) {
        for (int i = 0; i < N; ++i) q[i] = {{a[i].x1, b[i].x1}, {a[i].y1, b[i].y1}};
    }
    template <int N>
    static void SplitSections(const LaneAllpass (&q)[N], AllpassSection (&a)[N], AllpassSection (&b)[N]) {
        for (int i = 0; i < N; ++i) {
            a[i] = {q[i].x1.First(), q[i].y1.First()};
            b[i] = {q[i].x1.Second(), q[i].y1.Second()};
        }
    }

    // f(the pair's sections, channel 0's, channel 1's) for each set the oversampling runs.
    template <typename Pair, typename State, typename F>
    static void ForSectionsInUse(Pair& p, State& s0, State& s1, F f) {
        if (p.fourX) {
            f(p.up4, s0.up4, s1.up4);
            f(p.down4, s0.down4, s1.down4);
            f(p.up4Base, s0.up4Base, s1.up4Base);
            f(p.down4Base, s0.down4Base, s1.down4Base);
        } else {
            f(p.up2, s0.up2, s1.up2);
            f(p.down2, s0.down2, s1.down2);
        }
    }

    void Load(const CompressorEngine& e, const ChannelState& c0, const ChannelState& c1) {
        for (int i = 0; i < 14; ++i) hb[i] = Lanes(e.halfbandCoef[i]);  // 2x: 0-3; 4x: 4-13
        grDriveDepth = Lanes(e.grDriveDepth);
        grAsymDepth = Lanes(e.grAsymDepth);
        asymmetry = Lanes(e.colorAsymmetry);
        dcBlockCoef = Lanes(e.dcBlockCoef);
        dcFlushLevel = Lanes(e.dcFlushLevel);
        antiDenormal = Lanes(e.antiDenormal);
        emphasis = On(e.emphasisOn);
        follow = On(e.optoColorFollow);
        fourX = OversamplingOf(e) != Oversampling::k2x;
        dcBlock = On(e.colorDcBlock);
        const ColorState &s0 = c0.colorState, &s1 = c1.colorState;
        pre = PairBiquads(c0.preEmphasis, c1.preEmphasis);
        de = PairBiquads(c0.deEmphasis, c1.deEmphasis);
        ForSectionsInUse(*this, s0, s1, [](auto& pair, const auto& a, const auto& b) { PairSections(pair, a, b); });
        dcX1 = {s0.dcX1, s1.dcX1};
        dcY1 = {s0.dcY1, s1.dcY1};
    }

    void Store(ChannelState& c0, ChannelState& c1) const {
        ColorState &s0 = c0.colorState, &s1 = c1.colorState;
        SplitBiquads(pre, c0.preEmphasis, c1.preEmphasis);
        SplitBiquads(de, c0.deEmphasis, c1.deEmphasis);
        ForSectionsInUse(*this, s0, s1, [](const auto& pair, auto& a, auto& b) { SplitSections(pair, a, b); });
        s0.dcX1 = dcX1.First(), s1.dcX1 = dcX1.Second();
        s0.dcY1 = dcY1.First(), s1.dcY1 = dcY1.Second();
    }

    // One frame's shaper in both halves of a Quad.
    template <typename Q>
    [[gnu::always_inline]] static Shaper<Q> Twice(const Shaper<Lanes>& s) {
        return {Splat<Q>(s.F),
                Splat<Q>(s.G),
                Splat<Q>(s.I),
                Splat<Q>(s.H),
                Splat<Q>(s.invF),
                Splat<Q>(s.antiDenormal),
                Join(s.plain, s.plain, Q()),
                s.allPlain,
                s.anyPlain};
    }

    template <typename V>
    [[gnu::always_inline]] Shaper<V> ShaperFor(V gr, V drive, V followFactor, V followInverse) const {
        return MakeShaper(gr, drive, followFactor, followInverse,
                          ShaperConstants<V>{Splat<V>(grDriveDepth), Splat<V>(grAsymDepth), Splat<V>(asymmetry),
                                             Splat<V>(antiDenormal), follow});
    }

    // The two branches of a half-band, sections in series, as one Quad: branch A of both channels
    // in the low half, B in the high one. Memories in registers for the loop that uses them.
    template <int N, typename Q>
    struct BranchPair {
        VectorAllpass<Q> st[N];
        Q k[N];

        [[gnu::always_inline]] BranchPair(const LaneAllpass* a, const LaneAllpass* b, const Lanes* ka,
                                          const Lanes* kb) {
            for (int j = 0; j < N; ++j) {
                st[j] = {Q(a[j].x1, b[j].x1), Q(a[j].y1, b[j].y1)};
                k[j] = Q(ka[j], kb[j]);
            }
        }
        [[gnu::always_inline]] Q Process(Q x) {
            for (int j = 0; j < N; ++j) x = st[j].Process(k[j], x);
            return x;
        }
        [[gnu::always_inline]] void Save(LaneAllpass* a, LaneAllpass* b) const {
            for (int j = 0; j < N; ++j) {
                a[j] = {st[j].x1.Low(), st[j].y1.Low()};
                b[j] = {st[j].x1.High(), st[j].y1.High()};
            }
        }
    };

    // The 2x shaper over the first frames of a chunk, four at a time in eight lanes: the
    // operations of two frames at a time. Returns how many frames it shaped: none where the
    // colour follows the gain only in part, which takes a function per frame. u0 and u1 are
    // restrict so that the pair's constants stay in registers over the loop.
#ifdef ORVEL_AVX2_KERNELS
    [[gnu::noinline, gnu::target("avx512f")]] int ShapeFours(const CompressorEngine& e, const double* gr0,
                                                             const double* gr1, const double* g0, const double* g1,
                                                             Lanes* __restrict u0, Lanes* __restrict u1, Lanes drive,
                                                             int m) const {
        const bool followGain = e.optoColorFollow == 1.0;
        if (!followGain && On(e.optoColorFollow)) return 0;
        const Oct drives(drive);
        int i = 0;
        for (; i + 4 <= m; i += 4) {
            Oct factor(1.0), inverse(1.0);
            if (followGain) {
                inverse = Oct::Interleave(g0 + i, g1 + i);
                factor = Oct(1.0) / inverse;
            }
            const Shaper<Oct> sh = ShaperFor(Oct::Interleave(gr0 + i, gr1 + i), drives, factor, inverse);
            sh.Residue(Oct::Load(u0 + i)).Store(u0 + i);
            sh.Residue(Oct::Load(u1 + i)).Store(u1 + i);
        }
        return i;
    }
#else
    int ShapeFours(const CompressorEngine&, const double*, const double*, const double*, const double*, Lanes*, Lanes*,
                   Lanes, int) const {
        return 0;
    }
#endif

    // A chunk of frames in place: w holds the wet signal of each channel, gr and g its gain
    // reduction and gain factor; the operations are those of ColorSampleWithFollow. Three loops:
    // into 2x, the shaper, back to the base rate. Each loop runs its stages' recursions side by
    // side, so the processor overlaps them instead of waiting on one after the other.
    template <bool kFourX, typename Q>
    [[gnu::always_inline]] void Chunk(const CompressorEngine& e, double* w0, double* w1, const double* gr0,
                                      const double* gr1, const double* g0, const double* g1, Lanes drive,
                                      Tracking& tracking, bool octShaper, int m) {
        constexpr int n = kFourX ? 4 : 2;  // sections per branch between the base rate and 2x
        LaneAllpass* up = kFourX ? up4Base : up2;
        LaneAllpass* down = kFourX ? down4Base : down2;
        const Lanes* baseCoef = kFourX ? hb + 6 : hb;
        Lanes x[kChunk], u0[kChunk], u1[kChunk];

        // Input offset, pre-emphasis, and 2x up: both branches on the same input.
        auto intoTwoX = [&]<bool kEmphasis, bool kTrack>() {
            BranchPair<n, Q> branches(up, up + n, baseCoef, baseCoef + n);
            LaneBiquad f = pre;
            Tracking t = tracking;
            for (int i = 0; i < m; ++i) {
                if (kTrack) t.Before(w0[i], w1[i]);
                x[i] = Lanes(w0[i], w1[i]);
                Lanes v = x[i] + antiDenormal;
                if (kEmphasis) v = f.Process(v);
                const Q u = branches.Process(Q(v, v));
                u0[i] = u.Low();
                u1[i] = u.High();
            }
            branches.Save(up, up + n);
            pre = f;
            tracking = t;
        };
        WithFlags(intoTwoX, emphasis, tracking.on);

        // The shaper's parameters of frame i, in lanes; of frames i and i + 1, in a Quad.
        auto follow = [&](int i, Lanes& factor, Lanes& inverse) {
            if (e.optoColorFollow == 1.0) {
                inverse = Lanes(g0[i], g1[i]);
                factor = Lanes(1.0) / inverse;
            } else if (On(e.optoColorFollow)) {
                const Follow f0 = FollowFactor(e, gr0[i], g0[i]);
                const Follow f1 = FollowFactor(e, gr1[i], g1[i]);
                factor = Lanes(f0.factor, f1.factor);
                inverse = Lanes(f0.inverse, f1.inverse);
            } else {
                factor = inverse = Lanes(1.0);
            }
        };
        auto shaper = [&](int i) {
            Lanes factor, inverse;
            follow(i, factor, inverse);
            return ShaperFor(Lanes(gr0[i], gr1[i]), drive, factor, inverse);
        };
        auto shaperOfTwo = [&](int i) {
            Q factor, inverse;
            if (e.optoColorFollow == 1.0) {
                inverse = Q(Lanes(g0[i], g1[i]), Lanes(g0[i + 1], g1[i + 1]));
                factor = Q(1.0) / inverse;
            } else {
                Lanes f[2], v[2];
                follow(i, f[0], v[0]);
                follow(i + 1, f[1], v[1]);
                factor = Q(f[0], f[1]);
                inverse = Q(v[0], v[1]);
            }
            const Q gr(Lanes(gr0[i], gr1[i]), Lanes(gr0[i + 1], gr1[i + 1]));
            return ShaperFor(gr, Q(drive, drive), factor, inverse);
        };
        if (!kFourX) {
            // Four frames at a time where the kernel may use AVX-512, then two at a time: u0 and
            // u1 each hold them side by side.
            int i = octShaper ? ShapeFours(e, gr0, gr1, g0, g1, u0, u1, drive, m) : 0;
            for (; i + 2 <= m; i += 2) {
                const Shaper<Q> sh = shaperOfTwo(i);
                const Q r0 = sh.Residue(Q(u0[i], u0[i + 1]));
                const Q r1 = sh.Residue(Q(u1[i], u1[i + 1]));
                u0[i] = r0.Low(), u0[i + 1] = r0.High();
                u1[i] = r1.Low(), u1[i + 1] = r1.High();
            }
            if (i < m) {
                const Shaper<Lanes> sh = shaper(i);
                u0[i] = sh.Residue(u0[i]);
                u1[i] = sh.Residue(u1[i]);
            }
        } else {
            // 2x to 4x and back around the shaper: each section runs twice a frame, on the first
            // and the second 2x sample. The half-bands' two branches side by side, A low and B
            // high; branch B's previous output is its section's y1.
            VectorAllpass<Q> upPair = {Q(up4[0].x1, up4[1].x1), Q(up4[0].y1, up4[1].y1)};
            VectorAllpass<Q> downPair = {Q(down4[0].x1, down4[1].x1), Q(down4[0].y1, down4[1].y1)};
            const Q k(hb[4], hb[5]);
            for (int i = 0; i < m; ++i) {
                const Shaper<Q> sh = Twice<Q>(shaper(i));
                const Q q01 = sh.Residue(upPair.Process(k, Q(u0[i], u0[i])));
                const Q q23 = sh.Residue(upPair.Process(k, Q(u1[i], u1[i])));
                const Lanes bPrev = downPair.y1.High();
                const Q ab0 = downPair.Process(k, q01);
                const Q ab1 = downPair.Process(k, q23);
                u0[i] = Lanes(0.5) * (ab0.Low() + bPrev);
                u1[i] = Lanes(0.5) * (ab1.Low() + ab0.High());
            }
            up4[0] = {upPair.x1.Low(), upPair.y1.Low()}, up4[1] = {upPair.x1.High(), upPair.y1.High()};
            down4[0] = {downPair.x1.Low(), downPair.y1.Low()}, down4[1] = {downPair.x1.High(), downPair.y1.High()};
        }

        // Back to the base rate (branch B's previous output is its last section's y1), DC
        // blocker, de-emphasis, and the result added to the input.
        auto toBaseRate = [&]<bool kDcBlock, bool kEmphasis, bool kTrack>() {
            BranchPair<n, Q> branches(down, down + n, baseCoef, baseCoef + n);
            Tracking t = tracking;
            Lanes bPrev = down[2 * n - 1].y1;
            Lanes xPrev = dcX1, yPrev = dcY1;
            LaneBiquad f = de;
            for (int i = 0; i < m; ++i) {
                const Q ab = branches.Process(Q(u0[i], u1[i]));
                Lanes y = Lanes(0.5) * (ab.Low() + bPrev);
                bPrev = ab.High();
                if (kDcBlock) y = DcBlockStep(y, xPrev, yPrev, dcBlockCoef, dcFlushLevel);
                if (kEmphasis) y = DeEmphasisStep(f, y, dcFlushLevel);
                y = x[i] + y;
                w0[i] = y.First();
                w1[i] = y.Second();
                if (kTrack) t.After(w0[i], w1[i]);
            }
            branches.Save(down, down + n);
            dcX1 = xPrev, dcY1 = yPrev;
            de = f;
            tracking = t;
        };
        WithFlags(toBaseRate, dcBlock, emphasis, tracking.on);
    }
};

}  // namespace orvel
