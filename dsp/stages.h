// The engine's signal stages, each written once: templates over the lane type (a double is the
// one-lane form, lanes.h has the wider ones) and the per-frame pieces both paths run. The
// per-sample path (frame.cpp) calls them on doubles; the block path (block_stages.h) on lanes, in
// loops over a chunk that keep the memories in locals. Internal to dsp/ and its tests.
#pragma once

#include <cmath>

#include "dsp/compressor_engine.h"
#include "dsp/lanes.h"
#include "dsp/models.h"
#include "dsp/shared_fields.h"
#include "dsp/stage_steps.h"

namespace orvel {

inline constexpr double kPowerToDb = 4.342944819;  // 10 / ln 10
inline constexpr double kTwoPi = 6.283185307179586;

// The engine's selectors as their modes.
inline Model ModelOf(const CompressorEngine& e) { return ModeOf<Model>(e.model); }
inline DetectorMode DetectorModeOf(const CompressorEngine& e) { return ModeOf<DetectorMode>(e.detectorMode); }
inline Oversampling OversamplingOf(const CompressorEngine& e) { return ModeOf<Oversampling>(e.oversampling); }
// Read once per frame or chunk from the shared field (the editor writes it).
inline MsMode MsModeOf(double msMode) { return ModeOf<MsMode>(msMode); }
inline MsListen MsListenOf(const CompressorEngine& e) { return ModeOf<MsListen>(e.msListenEff); }

// ---- Input ------------------------------------------------------------------------------------

// Left and right to Mid and Side, in place.
inline void ToMidSide(double& l, double& r) {
    const double mid = (l + r) * 0.5, side = (l - r) * 0.5;
    l = mid;
    r = side;
}

// ---- Level detector ---------------------------------------------------------------------------

// The key's one-pole high-pass (the 6 and 18 dB slopes). The input's offset is DC, which this
// filter removes: in silence its output would decay into subnormals, so it is flushed.
template <typename V>
[[gnu::always_inline]] inline V OnePoleHighpassStep(V x, V a, V b, V& x1, V& y1, V flushLevel) {
    const V y = FlushTiny(a * (x - x1) - b * y1, flushLevel);
    x1 = x;
    y1 = y;
    return y;
}

// The peak follower: instant attack, exponential decay, never below the floor.
template <typename V>
[[gnu::always_inline]] inline V PeakStep(V peak, V x, V decay, V floor) {
    return Max(floor, Max(Abs(x), decay * peak));
}

// The mean square, never below the floor.
template <typename V>
[[gnu::always_inline]] inline V MeanSquareStep(V ms, V x, V coef, V floor) {
    return AtLeast(floor, ms + (x * x - ms) * coef);
}

// The detector's power in each law: a sine of amplitude A reads A^2 in every law.
template <DetectorMode kLaw, typename V>
[[gnu::always_inline]] inline V DetectorPower(V ms, V peak) {
    if constexpr (kLaw == DetectorMode::kRms)
        return V(2.0) * ms;
    else if constexpr (kLaw == DetectorMode::kPeak)
        return peak * peak;
    else
        return Sqrt(V(2.0) * ms) * peak;
}

// ---- Gain computer and ballistics -------------------------------------------------------------
// These take values, not the engine, so that a loop over a chunk holds them in registers instead
// of reading them again after each store.

// What the static curve of a channel depends on.
struct CurveShape {
    double threshold, kneeDb, slope;
    bool variMu;
};

inline CurveShape ShapeOf(const CompressorEngine& e, const ChannelState& ch) {
    return {ch.threshold, e.kneeDb, ch.slope, On(e.variMuCurve)};
}

// The soft knee's part of the curve at x dB over the threshold, knee width W, slope s.
inline double KneeCurve(double x, double W, double s) {
    const double k = x + W / 2;
    return s * k * k / (2 * W);
}

// The soft-knee curve; knee() gives its knee part, which a chunk may compute for every frame.
template <typename Knee>
[[gnu::always_inline]] inline double SoftKneeCurve(double x, double W, double s, Knee knee) {
    return 2 * x <= -W ? 0.0 : 2 * x >= W ? s * x : knee();
}

inline double HardKneeCurve(double x, double s) { return x > 0 ? s * x : 0.0; }

inline double VariMuCurve(double x, double W, double s) {
    const double c = x + W / 2;
    if (c <= 0) return 0.0;
    return s * (c - (1 - std::exp(-c / W)) * W);
}

inline double StaticCurve(const CurveShape& shape, double levelDb) {
    const double x = levelDb - shape.threshold;
    const double W = shape.kneeDb;
    const double s = -shape.slope;
    if (shape.variMu) return VariMuCurve(x, W, s);
    if (W <= 0) return HardKneeCurve(x, s);
    return SoftKneeCurve(x, W, s, [&] { return KneeCurve(x, W, s); });
}

// One step of the program-release activity: toward 1 while the curve asks for more than 1 dB.
inline double ActivityStep(double activity, double c, double rise, double fall) {
    const bool active = c > 1.0;
    const double k = active ? rise : fall;
    return activity + ((active ? 1.0 : 0.0) - activity) * k;
}

// One step of a gain-reduction envelope toward the static curve's c. Attack or release on a
// branch: an envelope attacks or releases for runs of frames, which the processor predicts, and a
// select would add its latency to the envelope's chain every frame.
[[gnu::always_inline]] inline double EnvelopeStep(double c, double env, double attackK, double releaseK) {
    if (c > env) [[unlikely]]
        return c + (env - c) * attackK;
    return c + (env - c) * releaseK;
}

// Opto's slow stage releases in 2x (idle) to 20x (constant compression) the release time.
inline double OptoSlowRelease(double releaseLogCoef, double activity) {
    return FastExp(releaseLogCoef / (18.0 * activity + 2.0));
}

// Opto's gain reduction: its fast and slow envelopes blended.
inline double OptoBlend(double env, double slow) { return 0.6 * env + 0.4 * slow; }

// VCA's release-time multiplier: program-dependent with Auto Release.
inline double VcaReleaseMultiplier(bool autoRelease, double activity) {
    return autoRelease ? activity * 2.65 + 0.35 : 1.0;
}

// The release coefficient for a release-time multiplier m.
inline double ScaledRelease(double releaseCoef, double releaseLogCoef, double m) {
    return std::fabs(m - 1.0) < 1e-5 ? releaseCoef : FastExp(releaseLogCoef / m);
}

// The gain computer of one channel and frame: level (dB) to gain reduction (dB). The model is
// read once per frame or chunk by the caller.
[[gnu::always_inline]] inline double ChannelGain(CompressorEngine& e, ChannelState& ch, double levelDb, Model model) {
    const double c = StaticCurve(ShapeOf(e, ch), levelDb);

    if (On(e.programRelease)) ch.grActivity = ActivityStep(ch.grActivity, c, e.activityRise, e.activityFall);

    const bool groove = On(e.grooveOn);
    if (groove) {
        if (c > ch.grEnv) {
            ch.releaseStarted = 0;  // an attack ends the release phase
        } else if (!On(ch.releaseStarted)) {
            ch.releaseStarted = 1;
            ch.grooveReleaseCoef = GrooveReleaseCoef(e, ch);
        }
    }

    auto follow = [c, &ch](double env, double releaseK) { return EnvelopeStep(c, env, ch.attackCoef, releaseK); };

    double result;
    if (model == Model::kOpto) {
        ch.grEnv = follow(ch.grEnv, groove ? ch.grooveReleaseCoef : ch.releaseCoef);
        ch.grEnvSlow = follow(ch.grEnvSlow, OptoSlowRelease(ch.releaseLogCoef, ch.grActivity));
        result = OptoBlend(ch.grEnv, ch.grEnvSlow);
    } else {
        double releaseK;
        if (groove) {
            releaseK = ch.grooveReleaseCoef;
        } else {
            double m;
            if (model == Model::kFet)
                m = 1.0 / (ch.grEnv / 12.0 + 1.0);
            else if (model == Model::kVariMu)
                m = ch.grEnv / 24.0 + 1.0;
            else if (model == Model::kVca)
                m = VcaReleaseMultiplier(On(e.autoRelease), ch.grActivity);
            else if (model == Model::kDiode)
                m = ch.grEnv / 30.0 + 1.0;
            else
                m = 1.0 / (ch.grEnv / (On(e.stressNuke) ? 5.0 : 8.0) + 1.0);
            releaseK = ScaledRelease(ch.releaseCoef, ch.releaseLogCoef, m);
        }
        ch.grEnv = follow(ch.grEnv, releaseK);
        result = ch.grEnv;
    }

    // Decayed envelopes end at exactly 0 instead of creeping through subnormals.
    if (ch.grEnv < e.grFloor) ch.grEnv = 0;
    if (ch.grEnvSlow < e.grFloor) ch.grEnvSlow = 0;
    return result;
}

// ---- Levels, link, Learn ----------------------------------------------------------------------

// Drift and accent: the offset added to the levels at musical position ppq.
inline double LevelOffsetAt(const CompressorEngine& e, double ppq, double accent) {
    const double window = On(e.accentOn) ? AccentWindow(e, ppq) * accent : 0.0;
    return e.thresholdDrift - window;
}

// Step 5 without full link, in three parts. First each channel's level (dB) is pulled toward the
// louder one by the link amount k, Learn listens to the level the M/S mode compresses, and the
// level offset is added.
inline void LinkLevels(const CompressorEngine& e, MsMode msMode, double k, bool offsetOn, double& l0, double& l1,
                       double& learnLevel) {
    if (k > 0) {
        const double top = l0 > l1 ? l0 : l1;
        l0 += (top - l0) * k;
        l1 += (top - l1) * k;
    }
    if (msMode == MsMode::kMidOnly)
        learnLevel = l0;
    else if (msMode == MsMode::kSideOnly)
        learnLevel = l1;
    else if (msMode == MsMode::kMidSide)
        learnLevel = On(e.learnTargetsSide) ? l1 : l0;
    else
        learnLevel = l0 > l1 ? l0 : l1;
    if (offsetOn) {
        l0 += e.levelOffset;
        l1 += e.levelOffset;
    }
}

// Last, after each channel's gain computer: the channel an M/S mode passes through gets no gain
// reduction.
inline void PassThrough(MsMode msMode, double& gr0, double& gr1) {
    if (msMode == MsMode::kMidOnly)
        gr1 = 0;
    else if (msMode == MsMode::kSideOnly)
        gr0 = 0;
}

[[gnu::always_inline]] inline void ComputeGainsUnlinked(CompressorEngine& e, Model model, MsMode msMode, double k,
                                                        bool offsetOn, double l0, double l1, double& gr0, double& gr1,
                                                        double& learnLevel) {
    LinkLevels(e, msMode, k, offsetOn, l0, l1, learnLevel);
    gr0 = ChannelGain(e, e.channel[0], l0, model);
    gr1 = ChannelGain(e, e.channel[1], l1, model);
    PassThrough(msMode, gr0, gr1);
}

// ---- Analog model -----------------------------------------------------------------------------

// The hum oscillator's phase one frame on, kept in [0, 2 pi].
inline double HumPhaseStep(double phase, double inc) {
    phase += inc;
    if (phase > kTwoPi) [[unlikely]]
        phase -= kTwoPi;
    return phase;
}

// The gain ripple and mains hum at the oscillator's phase t (sin t, cos t): sin 2t + 0.3 sin t +
// 0.4 sin 3t, the second harmonic dominating.
struct HumSample {
    double ripple, hum;
};
inline HumSample HumAt(double s1, double c1, double rippleDepth, double humAmp) {
    const double s2 = 2.0 * s1 * c1;
    return {1.0 + s2 * rippleDepth, (s2 + 0.3 * s1 + 0.4 * (3.0 - 4.0 * s1 * s1) * s1) * humAmp};
}

// ---- Colour saturation ------------------------------------------------------------------------

// The GR-following factor L = exp(optoColorFollow * gr * dbToNeper) and its reciprocal.
struct Follow {
    double factor = 1, inverse = 1;
};

// The follow factor of a channel whose gain factor g = exp(-gr * dbToNeper) is known: with the
// usual exponent 1 it is 1/g and its reciprocal g itself, which saves an exponential and a
// division per sample.
inline Follow FollowFactor(const CompressorEngine& e, double gr, double g) {
    if (!On(e.optoColorFollow)) return {};
    if (e.optoColorFollow == 1.0) return {1.0 / g, g};
    const double L = std::exp(e.optoColorFollow * gr * e.dbToNeper);
    return {L, 1.0 / L};
}

// The shaper of one frame: its parameters follow the gain reduction; Residue is what it adds to a
// sample (the shaped value minus the sample, normalised so the slope at 0 is 1), plus the input's
// offset, which keeps the down-samplers out of subnormals. A double: one channel; Lanes: both
// channels of one frame; Quad: two frames, or one frame twice; Oct: four frames.
template <typename V>
struct Shaper {
    using M = decltype(V() < V());
    V F, G, I, H, invF, antiDenormal;
    M plain;
    bool allPlain, anyPlain;  // of the lanes, taken once for every sample the shaper sees

    [[gnu::always_inline]] V Residue(V q) const {
        if (allPlain) return Saturate(q * F) * invF - q + antiDenormal;
        const V withBias = (Saturate((q + G) * F) - I) * H - q;
        if (!anyPlain) return withBias + antiDenormal;
        return Select(plain, Saturate(q * F) * invF - q, withBias) + antiDenormal;
    }
};

// The block's constants of the shaper, in lanes.
template <typename V>
struct ShaperConstants {
    V grDriveDepth, grAsymDepth, asymmetry, antiDenormal;
    bool follow;
};

template <typename V>
[[gnu::always_inline]] inline Shaper<V> MakeShaper(V gr, V drive, V followFactor, V followInverse,
                                                   const ShaperConstants<V>& k) {
    using M = typename Shaper<V>::M;
    const V zero(0.0);
    V F = (V(1.0) + gr * k.grDriveDepth) * drive;
    V G = gr * k.grAsymDepth + k.asymmetry;
    if (k.follow) {
        F = F * followFactor;
        G = G * followInverse;
    }
    // Divisions only where a lane needs them: they bound the block path's loop.
    V I = zero, H = zero;
    const M biased = G > zero;
    if (Any(biased)) {
        const M steep = G * F > V(2.0);  // keep the bias point inside the curved part
        if (Any(steep)) G = Select(steep, V(2.0) / F, G);
        I = Select(biased, Saturate(G * F), zero);
        H = Select(biased, ShaperNormalisation(G * F, F), zero);  // 1 / (SaturateSlope(G F) F)
    }
    const M plain = Abs(G) < V(1e-5);
    const bool anyPlain = Any(plain);
    const V invF = anyPlain ? V(1.0) / F : zero;
    return {F, G, I, H, invF, k.antiDenormal, plain, anyPlain && All(plain), anyPlain};
}

// The DC blocker after the colour, flushed near silence.
template <typename V>
[[gnu::always_inline]] inline V DcBlockStep(V y, V& x1, V& y1, V coef, V flushLevel) {
    const V out = FlushTiny((y - x1) + coef * y1, flushLevel);
    x1 = y;
    y1 = out;
    return out;
}

// The de-emphasis, its memory flushed: in silence it would otherwise ring down into subnormals.
template <typename B, typename V>
[[gnu::always_inline]] inline V DeEmphasisStep(B& de, V y, V flushLevel) {
    y = BiquadStep(de, y);
    de.z1 = FlushTiny(de.z1, flushLevel);
    de.z2 = FlushTiny(de.z2, flushLevel);
    return y;
}

// Allpass sections s[0..n-1] in series with coefficients a[0..n-1]: one branch of a half-band.
[[gnu::always_inline]] inline double AllpassChain(AllpassSection* s, const double* a, int n, double x) {
    for (int i = 0; i < n; ++i) x = s[i].Process(a[i], x);
    return x;
}

// The colour stage of one channel and frame, with the GR-following factor given.
[[gnu::always_inline]] inline double ColorSampleWithFollow(CompressorEngine& e, ChannelState& ch, double x, double gr,
                                                           Follow follow) {
    ColorState& st = ch.colorState;
    const double* hb = e.halfbandCoef;

    double v = x + e.antiDenormal;
    const bool emphasis = On(e.emphasisOn);
    if (emphasis) v = ch.preEmphasis.Process(v);

    // Base rate to 2x and back: the 2x pair of branches, or the 4x mode's steeper one.
    const bool fourTimes = OversamplingOf(e) != Oversampling::k2x;
    AllpassSection* up = fourTimes ? st.up4Base : st.up2;
    AllpassSection* down = fourTimes ? st.down4Base : st.down2;
    const double* baseCoef = fourTimes ? hb + 6 : hb;
    const int n = fourTimes ? 4 : 2;  // sections per branch

    // 2x up: both branches on the same input, A's output first.
    const double u0 = AllpassChain(up, baseCoef, n, v);
    const double u1 = AllpassChain(up + n, baseCoef + n, n, v);

    const Shaper<double> sh =
        MakeShaper<double>(gr, ch.drive, follow.factor, follow.inverse,
                           {e.grDriveDepth, e.grAsymDepth, e.colorAsymmetry, e.antiDenormal, On(e.optoColorFollow)});

    double r0, r1;
    if (!fourTimes) {
        r0 = sh.Residue(u0);
        r1 = sh.Residue(u1);
    } else {
        const double q0 = st.up4[0].Process(hb[4], u0);
        const double q1 = st.up4[1].Process(hb[5], u0);
        const double q2 = st.up4[0].Process(hb[4], u1);
        const double q3 = st.up4[1].Process(hb[5], u1);
        const double s0 = sh.Residue(q0);
        const double s1 = sh.Residue(q1);
        const double s2 = sh.Residue(q2);
        const double s3 = sh.Residue(q3);
        // Branch B's previous output is its section's y1.
        const double a0 = st.down4[0].Process(hb[4], s0);
        const double bPrev = st.down4[1].y1;
        const double b0 = st.down4[1].Process(hb[5], s1);
        r0 = 0.5 * (a0 + bPrev);
        const double a1 = st.down4[0].Process(hb[4], s2);
        r1 = 0.5 * (a1 + b0);
        st.down4[1].Process(hb[5], s3);
    }

    // Back to the base rate; branch B's previous output is its last section's y1.
    const double a = AllpassChain(down, baseCoef, n, r0);
    double y = 0.5 * (a + down[2 * n - 1].y1);
    AllpassChain(down + n, baseCoef + n, n, r1);

    if (On(e.colorDcBlock)) y = DcBlockStep(y, st.dcX1, st.dcY1, e.dcBlockCoef, e.dcFlushLevel);
    if (emphasis) y = DeEmphasisStep(ch.deEmphasis, y, e.dcFlushLevel);
    return x + y;
}

// Auto Gain's loudness tracking: the smoothed power of both channels, before or after the colour.
inline double PowerStep(double power, double w0, double w1, double smooth) {
    return power + (w0 * w0 + w1 * w1 - power) * smooth;
}

// ---- Output -----------------------------------------------------------------------------------

// The output matrix after the mix: the channel an M/S mode does not compress passes without
// colour, analog model or mix; then back to left and right, or one of Mid and Side on both.
struct OutputMatrix {
    bool passSide, passMid, fromLeftRight, listenMid, listenSide;
    double outputGain, midGain, sideGain;

    static OutputMatrix Of(const CompressorEngine& e, MsMode msMode) {
        const MsListen listen = MsListenOf(e);
        return {msMode == MsMode::kMidOnly,
                msMode == MsMode::kSideOnly,
                msMode == MsMode::kLeftRight,
                listen == MsListen::kMid,
                listen == MsListen::kSide,
                e.outputGain,
                e.midGainLin,
                e.sideGainLin};
    }

    [[gnu::always_inline]] void Apply(double dry0, double dry1, double& L, double& R) const {
        if (passSide)
            R = dry1 * outputGain;
        else if (passMid)
            L = dry0 * outputGain;
        double M, S;
        if (fromLeftRight) {
            M = (L + R) * 0.5;
            S = (L - R) * 0.5;
        } else {
            M = L;
            S = R;
        }
        M *= midGain;
        S *= sideGain;
        if (listenMid) {
            L = R = M;
        } else if (listenSide) {
            L = R = S;
        } else {
            L = M + S;
            R = M - S;
        }
    }
};

// ---- Listening --------------------------------------------------------------------------------

// Read once per frame or chunk from the shared fields; key listen wins when both are on.
inline Listen ListenOf(const CompressorEngine& e) {
    if (On(LoadShared(e.keyListen))) return Listen::kKey;
    if (On(LoadShared(e.deltaListen))) return Listen::kDelta;
    return Listen::kOff;
}

// Mid and Side back to left and right, in place: ToMidSide undone.
inline void FromMidSide(double& m, double& s) {
    const double l = m + s;
    s = m - s;
    m = l;
}

// A listen mode's output in place of the compressor's, from the frame's key after the high-pass
// (k0, k1), dry copies and compressed signal, all after the input matrix (`ms`: in Mid and Side).
// A channel an M/S mode does not compress passes dry, so nothing is taken from it. In left and
// right again.
[[gnu::always_inline]] inline void ListenOutput(Listen listen, bool ms, MsMode msMode, double k0, double k1,
                                                double dry0, double dry1, double w0, double w1, double& L, double& R) {
    if (listen == Listen::kKey) {
        L = k0;
        R = k1;
    } else {
        L = msMode == MsMode::kSideOnly ? 0.0 : dry0 - w0;
        R = msMode == MsMode::kMidOnly ? 0.0 : dry1 - w1;
    }
    if (ms) FromMidSide(L, R);
}

// What the history shows of a frame: the Mid's reduction in M/S, else the larger one.
inline double HistoryValue(bool ms, double gr0, double gr1) { return ms ? gr0 : gr0 > gr1 ? gr0 : gr1; }

}  // namespace orvel
