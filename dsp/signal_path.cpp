// Everything done per sample: detection, gain computer, colour, output stage; then the block
// path, which computes the same over a block. Nothing here allocates, locks or throws;
// transcendental work is limited to what the gain itself needs (a log per level, an exp per gain).
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "dsp/compressor_engine.h"
#include "dsp/lanes.h"
#include "dsp/shared_fields.h"

namespace orvel {

namespace {

constexpr double kPowerToDb = 4.342944819;  // 10 / ln 10
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

// ---- Level detector ----------------------------------------------------------------------

double DetectLevel(CompressorEngine& e, ChannelState& ch, double x) {
    if (On(e.scHpfOn)) {
        x += e.antiDenormal;
        if (On(e.scHpfBiquad)) x = ch.scHpf1.Process(x);
        if (On(e.scHpf24)) x = ch.scHpf2.Process(x);
        if (On(e.scHpfOnePole)) {
            double y = ch.scOnePoleA * (x - ch.scOnePoleX1) - ch.scOnePoleB * ch.scOnePoleY1;
            // The offset above is DC, which this filter removes: in silence its output would
            // decay into subnormals.
            if (std::fabs(y) < e.dcFlushLevel) y = 0;
            ch.scOnePoleX1 = x;
            ch.scOnePoleY1 = y;
            x = y;
        }
    }

    auto updateMeanSquare = [&] {
        ch.msState += (x * x - ch.msState) * ch.rmsCoef;
        if (ch.msState < e.antiDenormal) ch.msState = e.antiDenormal;
    };

    if (SelectorIs(e.detectorMode, 1)) {
        updateMeanSquare();
        return 2.0 * ch.msState;  // a sine of amplitude A reads A^2 in every law
    }
    const double decayed = ch.peakDecay * ch.peakState;
    const double ax = std::fabs(x);
    ch.peakState = ax > decayed ? ax : decayed;
    if (ch.peakState < e.peakFloor) ch.peakState = e.peakFloor;
    if (SelectorIs(e.detectorMode, 0)) return ch.peakState * ch.peakState;
    updateMeanSquare();
    return std::sqrt(2.0 * ch.msState) * ch.peakState;
}

// ---- Gain computer and ballistics --------------------------------------------------------

namespace {

// What the static curve of a channel depends on.
struct CurveShape {
    double threshold, kneeDb, slope;
    bool variMu;
};

inline CurveShape ShapeOf(const CompressorEngine& e, const ChannelState& ch) {
    return {ch.threshold, e.kneeDb, ch.slope, On(e.variMuCurve)};
}

inline double StaticCurve(const CurveShape& shape, double levelDb) {
    const double x = levelDb - shape.threshold;
    const double W = shape.kneeDb;
    const double s = -shape.slope;
    if (!shape.variMu) {
        if (W <= 0) return x > 0 ? s * x : 0.0;
        if (2 * x <= -W) return 0.0;
        if (2 * x >= W) return s * x;
        const double k = x + W / 2;
        return s * k * k / (2 * W);
    }
    const double c = x + W / 2;
    if (c <= 0) return 0.0;
    return s * (c - (1 - std::exp(-c / W)) * W);
}

}  // namespace

double StaticCurve(const CompressorEngine& e, const ChannelState& ch, double levelDb) {
    return StaticCurve(ShapeOf(e, ch), levelDb);
}

namespace {

// The helpers below take values, not the engine, so that a loop over a chunk holds them in
// registers instead of reading them again after each store.

// One step of the program-release activity: toward 1 while the curve asks for more than 1 dB.
inline double ActivityStep(double activity, double c, double rise, double fall) {
    const bool active = c > 1.0;
    const double k = active ? rise : fall;
    return activity + ((active ? 1.0 : 0.0) - activity) * k;
}

// One step of a gain-reduction envelope toward the static curve's c.
inline double EnvelopeStep(double c, double env, double attackK, double releaseK) {
    const double k = c > env ? attackK : releaseK;
    return c + (env - c) * k;
}

// Opto's slow stage releases in 2x (idle) to 20x (constant compression) the release time.
inline double OptoSlowRelease(double releaseLogCoef, double activity) {
    return FastExp(releaseLogCoef / (18.0 * activity + 2.0));
}

// The release coefficient for a release-time multiplier m.
inline double ScaledRelease(double releaseCoef, double releaseLogCoef, double m) {
    return std::fabs(m - 1.0) < 1e-5 ? releaseCoef : FastExp(releaseLogCoef / m);
}

}  // namespace

double ComputeGain(CompressorEngine& e, ChannelState& ch, double levelDb) {
    const double c = StaticCurve(e, ch, levelDb);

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
    if (SelectorIs(e.model, 0)) {
        ch.grEnv = follow(ch.grEnv, groove ? ch.grooveReleaseCoef : ch.releaseCoef);
        ch.grEnvSlow = follow(ch.grEnvSlow, OptoSlowRelease(ch.releaseLogCoef, ch.grActivity));
        result = 0.6 * ch.grEnv + 0.4 * ch.grEnvSlow;
    } else {
        double releaseK;
        if (groove) {
            releaseK = ch.grooveReleaseCoef;
        } else {
            double m;
            if (SelectorIs(e.model, 1))
                m = 1.0 / (ch.grEnv / 12.0 + 1.0);
            else if (SelectorIs(e.model, 2))
                m = ch.grEnv / 24.0 + 1.0;
            else if (SelectorIs(e.model, 3))
                m = On(e.autoRelease) ? ch.grActivity * 2.65 + 0.35 : 1.0;
            else if (SelectorIs(e.model, 4))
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

// ---- Colour saturation --------------------------------------------------------------------

namespace {

// The GR-following factor L = exp(optoColorFollow * gr * dbToNeper) and its reciprocal.
struct Follow {
    double factor = 1, inverse = 1;
};

// 1 / (SaturateSlope(x) * F) with one division: the slope's denominator moves up.
inline double ShaperNormalisation(double x, double F) {
    const double x2 = x * x;
    const double d = 9.0 * x2 + 27.0;
    return d * d / (((3.0 * x2 + 27.0) * d - 18.0 * x2 * (x2 + 27.0)) * F);
}

// Allpass sections s[0..n-1] in series with coefficients a[0..n-1]: one branch of a half-band.
[[gnu::always_inline]] inline double AllpassChain(AllpassSection* s, const double* a, int n, double x) {
    for (int i = 0; i < n; ++i) x = s[i].Process(a[i], x);
    return x;
}

// The colour stage with the GR-following factor given.
[[gnu::always_inline]] inline double ColorSampleWithFollow(CompressorEngine& e, ChannelState& ch, double x, double gr,
                                                           Follow follow) {
    ColorState& st = ch.colorState;
    const double* hb = e.halfbandCoef;

    double v = x + e.antiDenormal;
    const bool emphasis = On(e.emphasisOn);
    if (emphasis) v = ch.preEmphasis.Process(v);

    // Base rate to 2x and back: the 2x pair of branches, or the 4x mode's steeper one.
    const bool fourTimes = !SelectorIs(e.oversampling, 0);
    AllpassSection* up = fourTimes ? st.up4Base : st.up2;
    AllpassSection* down = fourTimes ? st.down4Base : st.down2;
    const double* baseCoef = fourTimes ? hb + 6 : hb;
    const int n = fourTimes ? 4 : 2;  // sections per branch

    // 2x up: both branches on the same input, A's output first.
    const double u0 = AllpassChain(up, baseCoef, n, v);
    const double u1 = AllpassChain(up + n, baseCoef + n, n, v);

    // Shaper parameters follow the gain reduction.
    double F = (1.0 + gr * e.grDriveDepth) * ch.drive;
    double G = gr * e.grAsymDepth + e.colorAsymmetry;
    if (On(e.optoColorFollow)) {
        F *= follow.factor;
        G *= follow.inverse;
    }
    double I = 0, H = 0;
    if (G > 0) {
        if (G * F > 2.0) G = 2.0 / F;  // keep the bias point inside the curved part
        I = Saturate(G * F);
        H = ShaperNormalisation(G * F, F);  // 1 / (SaturateSlope(G F) F)
    }
    const double invF = 1.0 / F;
    // In silence the residue is exactly 0, and the down-samplers' memories would decay into
    // subnormals: the same offset as at the input keeps them out.
    auto residue = [&](double q) { return ShaperResidue(q, F, invF, G, I, H) + e.antiDenormal; };

    double r0, r1;
    if (!fourTimes) {
        r0 = residue(u0);
        r1 = residue(u1);
    } else {
        const double q0 = st.up4[0].Process(hb[4], u0);
        const double q1 = st.up4[1].Process(hb[5], u0);
        const double q2 = st.up4[0].Process(hb[4], u1);
        const double q3 = st.up4[1].Process(hb[5], u1);
        const double s0 = residue(q0);
        const double s1 = residue(q1);
        const double s2 = residue(q2);
        const double s3 = residue(q3);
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

    if (On(e.colorDcBlock)) {
        double out = (y - st.dcX1) + e.dcBlockCoef * st.dcY1;
        st.dcX1 = y;
        st.dcY1 = out;
        if (std::fabs(out) < e.dcFlushLevel) {
            st.dcY1 = 0;
            out = 0;
        }
        y = out;
    }
    if (emphasis) {
        Biquad& de = ch.deEmphasis;
        y = de.Process(y);
        // In silence its memory would otherwise ring down into subnormals.
        if (std::fabs(de.z1) < e.dcFlushLevel) de.z1 = 0;
        if (std::fabs(de.z2) < e.dcFlushLevel) de.z2 = 0;
    }
    return x + y;
}

// The follow factor of a channel whose gain factor g = exp(-gr * dbToNeper) is known:
// with the usual exponent 1 it is 1/g and its reciprocal g itself, which saves an
// exponential and a division per sample.
Follow FollowFactor(const CompressorEngine& e, double gr, double g) {
    if (!On(e.optoColorFollow)) return {};
    if (e.optoColorFollow == 1.0) return {1.0 / g, g};
    const double L = std::exp(e.optoColorFollow * gr * e.dbToNeper);
    return {L, 1.0 / L};
}

}  // namespace

double ColorSample(CompressorEngine& e, ChannelState& ch, double x, double gr) {
    Follow follow;
    if (On(e.optoColorFollow)) {
        follow.factor = std::exp(e.optoColorFollow * gr * e.dbToNeper);
        follow.inverse = 1.0 / follow.factor;
    }
    return ColorSampleWithFollow(e, ch, x, gr, follow);
}

// ---- Output stage -------------------------------------------------------------------------

double SoftClip(CompressorEngine& e, double x) {
    const double a = std::fabs(x);
    if (a <= 0.7) return x;
    if (a > 0.89) StoreShared(e.clipIndicator, e.sampleRate * 0.3);
    const double c = Saturate((a - 0.7) / 0.3);
    const double y = 0.7 + 0.3 * c;
    return x < 0 ? -y : y;
}

// ---- Learn histogram ----------------------------------------------------------------------

void AddLearnLevel(CompressorEngine& e, double levelDb) {
    StoreShared(e.learnElapsed, e.learnElapsed + 1);
    if (levelDb > -80.0) {
        // Limited before the conversion: an infinite level has no int.
        const double bin = std::clamp(std::floor((levelDb + 100.0) * 2.0), 0.0, kLearnBins - 1.0);
        e.learnHistogram[static_cast<int>(bin)] += 1;
        e.learnCount += 1;
    }
}

// Step 5 without full link, shared by both paths, in three parts. First each channel's level
// (dB) is pulled toward the louder one by the link amount k, Learn listens to the level the M/S
// mode compresses, and the level offset is added.
inline void LinkLevels(const CompressorEngine& e, double msMode, double k, bool offsetOn, double& l0, double& l1,
                       double& learnLevel) {
    if (k > 0) {
        const double top = l0 > l1 ? l0 : l1;
        l0 += (top - l0) * k;
        l1 += (top - l1) * k;
    }
    if (SelectorIs(msMode, 2))
        learnLevel = l0;
    else if (SelectorIs(msMode, 3))
        learnLevel = l1;
    else if (SelectorIs(msMode, 1))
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
inline void PassThrough(double msMode, double& gr0, double& gr1) {
    if (SelectorIs(msMode, 2))
        gr1 = 0;
    else if (SelectorIs(msMode, 3))
        gr0 = 0;
}

inline void ComputeGainsUnlinked(CompressorEngine& e, double msMode, double k, bool offsetOn, double l0, double l1,
                                 double& gr0, double& gr1, double& learnLevel) {
    LinkLevels(e, msMode, k, offsetOn, l0, l1, learnLevel);
    gr0 = ComputeGain(e, e.channel[0], l0);
    gr1 = ComputeGain(e, e.channel[1], l1);
    PassThrough(msMode, gr0, gr1);
}

// ---- History ------------------------------------------------------------------------------

// One slot per 1/64 quarter note, each the maximum of its samples.
void AddToHistory(CompressorEngine& e, double ppq, double h, double gr1) {
    const double slot = std::floor(ppq * kHistorySlotsPerBeat);
    e.historySlot = slot;
    if (std::fabs(slot - e.historyLastSlot) < 1e-5) {
        const int i = static_cast<int>(e.historyIndex);
        if (h > e.grHistory[i]) StoreShared(e.grHistory[i], h);
        if (gr1 > e.grHistoryCh1[i]) StoreShared(e.grHistoryCh1[i], gr1);
    } else {
        double idx = slot - std::floor(slot / kHistorySize) * kHistorySize;
        // A non-finite or astronomically large host position must not index outside the ring.
        if (!(idx >= 0 && idx < kHistorySize)) idx = 0;
        const int i = static_cast<int>(idx);
        e.historyIndex = idx;
        StoreShared(e.grHistory[i], h);
        StoreShared(e.grHistoryCh1[i], gr1);
        StoreShared(e.grHistorySlot[i], slot);
        StoreShared(e.historyLastSlot, slot);
    }
}

// ---- The frame ----------------------------------------------------------------------------

void ProcessSample(CompressorEngine& e, double& L, double& R, double scL, double scR) {
    ChannelState& c0 = e.channel[0];
    ChannelState& c1 = e.channel[1];
    // Editor settings the set-up does not cover, read once per frame.
    const double msMode = LoadShared(e.msMode);
    const bool ms = On(msMode);
    const bool external = On(e.sidechainSource);

    // 0. Input bound.
    L = EngineInput(L);
    R = EngineInput(R);
    scL = EngineInput(scL);
    scR = EngineInput(scR);

    // 1-2. Input matrix and dry copies.
    if (ms) {
        const double m = (L + R) * 0.5, s = (L - R) * 0.5;
        L = m;
        R = s;
        if (external) {
            const double sm = (scL + scR) * 0.5, ss = (scL - scR) * 0.5;
            scL = sm;
            scR = ss;
        }
    }
    const double dry0 = L, dry1 = R;

    // 3. Detection.
    const double p0 = DetectLevel(e, c0, external ? scL : dry0);
    const double p1 = DetectLevel(e, c1, external ? scR : dry1);

    // 4. Drift and accent offset.
    const bool offsetOn = On(e.levelOffsetOn);
    if (offsetOn) {
        const double window = On(e.accentOn) ? AccentWindow(e, e.ppq) * LoadShared(e.accent) : 0.0;
        e.levelOffset = e.thresholdDrift - window;
    }

    // 5. Gain computing.
    double gr0, gr1, learnLevel;
    const double k = e.linkAmount;
    const bool fullLink = k >= 1.0;
    if (fullLink) {
        double lvl = kPowerToDb * std::log(p0 > p1 ? p0 : p1);
        learnLevel = lvl;
        if (offsetOn) lvl += e.levelOffset;
        gr0 = gr1 = ComputeGain(e, c0, lvl);
    } else {
        ComputeGainsUnlinked(e, msMode, k, offsetOn, kPowerToDb * std::log(p0), kPowerToDb * std::log(p1), gr0, gr1,
                             learnLevel);
    }

    // 6. Learn.
    if (On(LoadShared(e.learnActive))) AddLearnLevel(e, learnLevel);

    // 7. Gain application.
    double w0, w1, g0, g1;
    if (!On(e.analogOn)) {
        g0 = std::exp(-gr0 * e.dbToNeper);
        g1 = gr1 == gr0 ? g0 : std::exp(-gr1 * e.dbToNeper);
        w0 = dry0 * g0;
        w1 = dry1 * g1;
    } else {
        double theta = e.humPhase + e.humPhaseInc;
        if (theta > kTwoPi) theta -= kTwoPi;
        e.humPhase = theta;
        const double s1 = std::sin(theta), c1v = std::cos(theta);
        const double s2 = 2.0 * s1 * c1v;
        const double ripple = 1.0 + s2 * e.rippleDepth;
        gr0 *= ripple * e.grTolerance0;
        gr1 *= ripple * e.grTolerance1;
        // sin 2t + 0.3 sin t + 0.4 sin 3t: the second mains harmonic dominates.
        const double hum = (s2 + 0.3 * s1 + 0.4 * (3.0 - 4.0 * s1 * s1) * s1) * e.humAmp;
        e.noiseRng0 = ParkMillerNext(e.noiseRng0);
        e.noiseRng1 = ParkMillerNext(e.noiseRng1);
        const double n0 = ParkMillerUniform(e.noiseRng0);
        const double n1 = ParkMillerUniform(e.noiseRng1);
        g0 = std::exp(-gr0 * e.dbToNeper);
        g1 = std::exp(-gr1 * e.dbToNeper);
        w0 = dry0 * g0 * e.gainTolerance0 + n0 * e.noiseAmp + hum;
        w1 = dry1 * g1 * e.gainTolerance1 + n1 * e.noiseAmp + (ms ? 0.0 : hum);
    }

    // 8. Colour and the loudness tracking that Auto Gain uses to compensate it.
    if (e.maxDrive > 0) {
        const double pre0 = w0, pre1 = w1;
        if (On(c0.colorActive)) w0 = ColorSampleWithFollow(e, c0, w0, gr0, FollowFactor(e, gr0, g0));
        if (On(c1.colorActive)) w1 = ColorSampleWithFollow(e, c1, w1, gr1, FollowFactor(e, gr1, g1));
        if (On(e.autoGain)) {
            e.prePower += (pre0 * pre0 + pre1 * pre1 - e.prePower) * e.autoGainSmooth;
            e.postPower += (w0 * w0 + w1 * w1 - e.postPower) * e.autoGainSmooth;
        }
    }

    // 9. Mix, output matrix, soft clip.
    L = dry0 * e.dryGain0 + w0 * e.wetGain0;
    R = dry1 * e.dryGain1 + w1 * e.wetGain1;
    if (On(e.matrixActive)) {
        // The channel that is not compressed passes without colour, analog model or mix.
        if (SelectorIs(msMode, 2))
            R = dry1 * e.outputGain;
        else if (SelectorIs(msMode, 3))
            L = dry0 * e.outputGain;
        double M, S;
        if (SelectorIs(msMode, 0)) {
            M = (L + R) * 0.5;
            S = (L - R) * 0.5;
        } else {
            M = L;
            S = R;
        }
        M *= e.midGainLin;
        S *= e.sideGainLin;
        if (SelectorIs(e.msListenEff, 1)) {
            L = R = M;
        } else if (SelectorIs(e.msListenEff, 2)) {
            L = R = S;
        } else {
            L = M + S;
            R = M - S;
        }
    }
    if (On(LoadShared(e.softClip))) {
        L = SoftClip(e, L);
        R = SoftClip(e, R);
    }

    // 10. Meters.
    if (gr0 > e.grPeakAccum) e.grPeakAccum = gr0;
    if (gr1 > e.grPeakAccum) e.grPeakAccum = gr1;
    double h;
    if (ms) {
        if (gr0 > e.grPeakAccumMid) e.grPeakAccumMid = gr0;
        if (gr1 > e.grPeakAccumSide) e.grPeakAccumSide = gr1;
        h = gr0;
    } else {
        h = gr0 > gr1 ? gr0 : gr1;
    }

    // 11. History.
    AddToHistory(e, e.ppq, h, gr1);

    // 12. Clock.
    StoreShared(e.ppq, e.ppq + e.beatsPerSample);
}

// ---- The block path -----------------------------------------------------------------------
//
// ProcessSample's computation arranged for speed. What is fixed for a block (full link, analog
// model, colour) picks one specialised loop; the block runs in chunks, each stage over the
// whole chunk: the recursive stages (detectors, gain computer, colour) go sample by sample
// through the same stage functions as ProcessSample, the rest (levels in dB, gains, analog
// model, output stage, meters) over short arrays. Running values stay in locals.

namespace {

constexpr int kChunk = 64;

// Kernels in AVX2's encodings, and AVX-512 for the 2x shaper, where the processor has them. On
// Windows too: the build there makes the compiler's aligned stack moves unaligned ones.
#if defined(__x86_64__) && defined(__GNUC__)
#define ORVEL_AVX2_KERNELS 1
#endif

// Flushes and floors act only near silence. As a branch, which the processor predicts, they stay
// off the chain of the recursion they guard, where a select would add its latency to every frame.
[[gnu::always_inline]] inline Lanes FlushTiny(Lanes x, Lanes level) {
    const Mask tiny = Abs(x) < level;
    if (tiny.Any()) [[unlikely]]
        return ZeroWhere(tiny, x);
    return x;
}
// EnvelopeStep with attack or release on a branch: an envelope attacks or releases for runs of
// frames, which the processor predicts, and the select would add its latency to the envelope's
// chain every frame. The same arithmetic.
[[gnu::always_inline]] inline double EnvelopeStepOnBranch(double c, double env, double attackK, double releaseK) {
    if (c > env) [[unlikely]]
        return c + (env - c) * attackK;
    return c + (env - c) * releaseK;
}
[[gnu::always_inline]] inline Lanes AtLeast(Lanes floor, Lanes x) {
    if ((x < floor).Any()) [[unlikely]]
        return Max(floor, x);
    return x;
}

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

struct ChunkData {
    double dry0[kChunk], dry1[kChunk];      // after the input matrix
    double lvl0[kChunk], lvl1[kChunk];      // detector power, then level in dB
    double gr0[kChunk], gr1[kChunk];        // gain reduction in dB
    double g0[kChunk], g1[kChunk];          // gain factor
    double w0[kChunk], w1[kChunk];          // wet signal
    double hum[kChunk];                     // the analog model's hum, added to the wet signal
    double humSin[kChunk], humCos[kChunk];  // the hum oscillator's phase
    double h[kChunk];                       // what the history shows of each frame
    double ppq[kChunk];                     // musical position of each frame
    bool octShaper = false;                 // the 2x shaper four frames at a time (AVX-512)
};

// StaticCurve over a chunk. Its regions as selects, so that the compiler runs several frames at a
// time: each frame gets the same operations as in the region it is in.
void StaticCurveChunk(const CurveShape& shape, const double* level, double* c, int m) {
    const double T = shape.threshold, W = shape.kneeDb, s = -shape.slope;
    if (shape.variMu) {
        for (int i = 0; i < m; ++i) c[i] = StaticCurve(shape, level[i]);
    } else if (W <= 0) {
        for (int i = 0; i < m; ++i) {
            const double x = level[i] - T;
            c[i] = x > 0 ? s * x : 0.0;
        }
    } else {
        // The knee's arithmetic first, for every frame; then only selects, which the compiler
        // runs several frames at a time (it does not turn a division that only one region
        // needs into one done for every frame).
        double knee[kChunk];
        for (int i = 0; i < m; ++i) {
            const double k = (level[i] - T) + W / 2;
            knee[i] = s * k * k / (2 * W);
        }
        for (int i = 0; i < m; ++i) {
            const double x = level[i] - T;
            c[i] = 2 * x <= -W ? 0.0 : 2 * x >= W ? s * x : knee[i];
        }
    }
}

// ComputeGain over a chunk, level (dB) to gain reduction, where the chunk needs nothing but the
// levels: without groove, Opto's and VCA's release coefficients depend neither on the position
// nor, but through the activity, on the envelope. The same operations as ComputeGain, in one
// loop per model and release setting, so the activity's and the envelopes' recursions overlap.
bool GainChunkSplits(const CompressorEngine& e) {
    return !On(e.grooveOn) && (SelectorIs(e.model, 0) || SelectorIs(e.model, 3));
}

template <bool kOpto, bool kProgram>
void ComputeGainChunkWith(const CompressorEngine& e, ChannelState& ch, const double* level, double* gr, int m) {
    const bool autoRelease = On(e.autoRelease);
    const CurveShape shape = ShapeOf(e, ch);
    const double attackK = ch.attackCoef, fastK = ch.releaseCoef, floor = e.grFloor;
    const double releaseLogCoef = ch.releaseLogCoef, rise = e.activityRise, fall = e.activityFall;
    double activity = ch.grActivity, env = ch.grEnv, slow = ch.grEnvSlow;
    double curve[kChunk];
    StaticCurveChunk(shape, level, curve, m);
    for (int i = 0; i < m; ++i) {
        const double c = curve[i];
        if (kProgram) activity = ActivityStep(activity, c, rise, fall);
        // Decayed envelopes end at exactly 0, as in ComputeGain.
        if (kOpto) {
            const double releaseK = OptoSlowRelease(releaseLogCoef, activity);
            env = EnvelopeStepOnBranch(c, env, attackK, fastK);
            slow = EnvelopeStepOnBranch(c, slow, attackK, releaseK);
            gr[i] = 0.6 * env + 0.4 * slow;
            // The floors as a branch, which the processor predicts: off the envelopes' chains.
            if ((env < floor) | (slow < floor)) [[unlikely]] {
                if (env < floor) env = 0;
                if (slow < floor) slow = 0;
            }
        } else {
            const double releaseK = ScaledRelease(fastK, releaseLogCoef, autoRelease ? activity * 2.65 + 0.35 : 1.0);
            env = EnvelopeStepOnBranch(c, env, attackK, releaseK);
            gr[i] = env;
            if (env < floor) [[unlikely]] env = 0;
        }
    }
    if (slow < floor) slow = 0;
    ch.grActivity = activity;
    ch.grEnv = env;
    ch.grEnvSlow = slow;
}

void ComputeGainChunk(const CompressorEngine& e, ChannelState& ch, const double* level, double* gr, int m) {
    const bool opto = SelectorIs(e.model, 0), program = On(e.programRelease);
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
void AddChunkToHistory(CompressorEngine& e, const double* ppq, const double* h, const double* gr1, int m, double bps) {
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

// ColorSampleWithFollow for both channels at once, channel 0 in one lane and channel 1 in the
// other: the same operations in the same order, its branches on values turned into selects.
// The memories stay in locals for a chunk. Where two such pairs are independent (the two
// branches of a half-band, the shaper of two frames), they run as one Quad.
template <typename V>
struct VectorAllpass {
    V x1, y1;

    [[gnu::always_inline]] V Process(V a, V x) {
        const V y = a * (x - y1) + x1;
        x1 = x;
        y1 = y;
        return y;
    }
};
using LaneAllpass = VectorAllpass<Lanes>;

struct LaneBiquad {
    Lanes b0, b1, b2, a1, a2, z1, z2;

    Lanes Process(Lanes x) {
        const Lanes y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Saturate: the curve reaches exactly +-1 at +-3, so limiting x to [-3, 3] first gives the rail
// without a comparison and a select.
template <typename V>
[[gnu::always_inline]] inline V SaturateLanes(V x) {
    x = Max(Min(x, V(3.0)), V(-3.0));
    const V x2 = x * x;
    return x * (V(27.0) + x2) / (V(27.0) + V(9.0) * x2);
}

template <typename V>
[[gnu::always_inline]] inline V ShaperNormalisationLanes(V x, V F) {
    const V x2 = x * x;
    const V d = V(9.0) * x2 + V(27.0);
    return d * d / (((V(3.0) * x2 + V(27.0)) * d - V(18.0) * x2 * (x2 + V(27.0))) * F);
}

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

    void Before(double w0, double w1) { prePower += (w0 * w0 + w1 * w1 - prePower) * smooth; }
    void After(double w0, double w1) { postPower += (w0 * w0 + w1 * w1 - postPower) * smooth; }
};

struct ColorPair {
    LaneBiquad pre, de;
    LaneAllpass up2[4], down2[4], up4[2], down4[2], up4Base[8], down4Base[8];
    Lanes dcX1, dcY1;
    // The engine's constants for the block, in both lanes.
    Lanes hb[14], grDriveDepth, grAsymDepth, asymmetry, dcBlockCoef, dcFlushLevel, antiDenormal;
    bool emphasis, follow, fourX, dcBlock;

    static LaneBiquad Pair(const Biquad& a, const Biquad& b) {
        return {{a.b0, b.b0}, {a.b1, b.b1}, {a.b2, b.b2}, {a.a1, b.a1}, {a.a2, b.a2}, {a.z1, b.z1}, {a.z2, b.z2}};
    }
    static void Split(const LaneBiquad& q, Biquad& a, Biquad& b) {
        a.z1 = q.z1.First(), b.z1 = q.z1.Second();
        a.z2 = q.z2.First(), b.z2 = q.z2.Second();
    }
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
        fourX = !SelectorIs(e.oversampling, 0);
        dcBlock = On(e.colorDcBlock);
        const ColorState &s0 = c0.colorState, &s1 = c1.colorState;
        pre = Pair(c0.preEmphasis, c1.preEmphasis);
        de = Pair(c0.deEmphasis, c1.deEmphasis);
        ForSectionsInUse(*this, s0, s1, [](auto& pair, const auto& a, const auto& b) { PairSections(pair, a, b); });
        dcX1 = {s0.dcX1, s1.dcX1};
        dcY1 = {s0.dcY1, s1.dcY1};
    }

    void Store(ChannelState& c0, ChannelState& c1) const {
        ColorState &s0 = c0.colorState, &s1 = c1.colorState;
        Split(pre, c0.preEmphasis, c1.preEmphasis);
        Split(de, c0.deEmphasis, c1.deEmphasis);
        ForSectionsInUse(*this, s0, s1, [](const auto& pair, auto& a, auto& b) { SplitSections(pair, a, b); });
        s0.dcX1 = dcX1.First(), s1.dcX1 = dcX1.Second();
        s0.dcY1 = dcY1.First(), s1.dcY1 = dcY1.Second();
    }

    // The shaper of one frame: its parameters follow the gain reduction; Residue is what it adds
    // to a sample, plus the input's offset, which keeps the down-samplers out of subnormals.
    // Lanes: one frame; Quad: two frames, or one frame twice.
    template <typename V>
    struct Shaper {
        using M = decltype(V() < V());
        V F, G, I, H, invF, antiDenormal;
        M plain;
        bool allPlain, anyPlain;  // of the lanes, taken once for every sample the shaper sees

        [[gnu::always_inline]] V Residue(V q) const {
            if (allPlain) return SaturateLanes(q * F) * invF - q + antiDenormal;
            const V withBias = (SaturateLanes((q + G) * F) - I) * H - q;
            if (!anyPlain) return withBias + antiDenormal;
            return Select(plain, SaturateLanes(q * F) * invF - q, withBias) + antiDenormal;
        }
    };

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
        using M = typename Shaper<V>::M;
        const V zero(0.0);
        V F = (V(1.0) + gr * Splat<V>(grDriveDepth)) * drive;
        V G = gr * Splat<V>(grAsymDepth) + Splat<V>(asymmetry);
        if (follow) {
            F = F * followFactor;
            G = G * followInverse;
        }
        // Divisions only where a lane needs them: they bound this loop's speed.
        V I = zero, H = zero;
        const M biased = G > zero;
        if (biased.Any()) {
            const M steep = G * F > V(2.0);
            if (steep.Any()) G = Select(steep, V(2.0) / F, G);
            I = Select(biased, SaturateLanes(G * F), zero);
            H = Select(biased, ShaperNormalisationLanes(G * F, F), zero);
        }
        const M plain = Abs(G) < V(1e-5);
        const bool anyPlain = plain.Any();
        const V invF = anyPlain ? V(1.0) / F : zero;
        return {F, G, I, H, invF, Splat<V>(antiDenormal), plain, anyPlain && plain.All(), anyPlain};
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
    int ShapeFours(const CompressorEngine&, const double*, const double*, const double*, const double*, Lanes*,
                   Lanes*, Lanes, int) const {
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
                if (kDcBlock) {
                    Lanes out = (y - xPrev) + dcBlockCoef * yPrev;
                    xPrev = y;
                    out = FlushTiny(out, dcFlushLevel);
                    yPrev = out;
                    y = out;
                }
                if (kEmphasis) {
                    y = f.Process(y);
                    f.z1 = FlushTiny(f.z1, dcFlushLevel);
                    f.z2 = FlushTiny(f.z2, dcFlushLevel);
                }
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

// DetectLevel for both channels at once, channel 0 in one lane and channel 1 in the other,
// with the memories in locals for a chunk.
struct DetectorPair {
    LaneBiquad hpf1, hpf2;
    Lanes onePoleA, onePoleB, onePoleX1, onePoleY1;
    Lanes msState, peakState, rmsCoef, peakDecay;
    Lanes antiDenormal, peakFloor, flushLevel;
    bool hpf, biquad, fourth, onePole;
    int law;

    void Load(const CompressorEngine& e, const ChannelState& c0, const ChannelState& c1) {
        hpf1 = ColorPair::Pair(c0.scHpf1, c1.scHpf1);
        hpf2 = ColorPair::Pair(c0.scHpf2, c1.scHpf2);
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
        law = SelectorIs(e.detectorMode, 1) ? 1 : SelectorIs(e.detectorMode, 0) ? 0 : 2;
    }

    void Store(ChannelState& c0, ChannelState& c1) const {
        ColorPair::Split(hpf1, c0.scHpf1, c1.scHpf1);
        ColorPair::Split(hpf2, c0.scHpf2, c1.scHpf2);
        c0.scOnePoleX1 = onePoleX1.First(), c1.scOnePoleX1 = onePoleX1.Second();
        c0.scOnePoleY1 = onePoleY1.First(), c1.scOnePoleY1 = onePoleY1.Second();
        c0.msState = msState.First(), c1.msState = msState.Second();
        c0.peakState = peakState.First(), c1.peakState = peakState.Second();
    }

    // A chunk of key frames to detector powers p0, p1, filters and law in one loop so that their
    // recursions overlap. kFilters is -1 without the high-pass, else which of its filters run:
    // 1 the biquad, 2 the second biquad, 4 the one-pole, in that order.
    template <int kFilters, int kLaw>
    void RunWith(const Lanes* key, double* p0, double* p1, int m) {
        LaneBiquad f1 = hpf1, f2 = hpf2;
        Lanes x1 = onePoleX1, y1 = onePoleY1;
        Lanes ms = msState, peak = peakState;
        for (int i = 0; i < m; ++i) {
            Lanes x = key[i];
            if (kFilters >= 0) {
                x = x + antiDenormal;
                if (kFilters & 1) x = f1.Process(x);
                if (kFilters & 2) x = f2.Process(x);
                if (kFilters & 4) {
                    Lanes y = onePoleA * (x - x1) - onePoleB * y1;
                    y = FlushTiny(y, flushLevel);
                    x1 = x;
                    y1 = y;
                    x = y;
                }
            }
            if (kLaw != 1) peak = Max(peakFloor, Max(Abs(x), peakDecay * peak));
            if (kLaw != 0) ms = AtLeast(antiDenormal, ms + (x * x - ms) * rmsCoef);
            // A sine of amplitude A reads A^2 in every law.
            const Lanes p = kLaw == 1 ? Lanes(2.0) * ms : kLaw == 0 ? peak * peak : Sqrt(Lanes(2.0) * ms) * peak;
            p0[i] = p.First();
            p1[i] = p.Second();
        }
        hpf1 = f1, hpf2 = f2;
        onePoleX1 = x1, onePoleY1 = y1;
        msState = ms, peakState = peak;
    }

    template <int kLaw>
    [[gnu::always_inline]] void RunLaw(const Lanes* key, double* p0, double* p1, int m) {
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

    [[gnu::always_inline]] void Run(const Lanes* key, double* p0, double* p1, int m) {
        if (law == 1) return RunLaw<1>(key, p0, p1, m);
        if (law == 0) return RunLaw<0>(key, p0, p1, m);
        RunLaw<2>(key, p0, p1, m);
    }
};

// The detector is compiled once per instruction set, not into every kernel: its loops are many.
[[gnu::noinline, gnu::flatten]] void DetectBaseline(DetectorPair& d, const Lanes* key, double* p0, double* p1, int m) {
    d.Run(key, p0, p1, m);
}

#ifdef ORVEL_AVX2_KERNELS
[[gnu::noinline, gnu::flatten, gnu::target("avx2")]] void DetectAvx2(DetectorPair& d, const Lanes* key, double* p0,
                                                                     double* p1, int m) {
    d.Run(key, p0, p1, m);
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
    const double msMode = LoadShared(e.msMode);
    const double accent = LoadShared(e.accent);
    const bool softClip = On(LoadShared(e.softClip));
    const bool ms = On(msMode);
    const bool external = On(e.sidechainSource);

    // 1-3. Input bound and matrix, dry copies, the key, detection.
    Lanes key[kChunk];
    for (int i = 0; i < m; ++i) {
        double l = EngineInput(L[i]), r = EngineInput(R[i]);
        if (ms) {
            const double mid = (l + r) * 0.5, side = (l - r) * 0.5;
            l = mid;
            r = side;
        }
        d.dry0[i] = l;
        d.dry1[i] = r;
        key[i] = Lanes(l, r);
    }
    if (external) {
        for (int i = 0; i < m; ++i) {
            double l = scL ? EngineInput(scL[i]) : 0.0;
            double r = scR ? EngineInput(scR[i]) : 0.0;
            if (ms) {
                const double mid = (l + r) * 0.5, side = (l - r) * 0.5;
                l = mid;
                r = side;
            }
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
    if (GainChunkSplits(e)) {
        // Levels first (offset, link, Learn), then each channel's gain computer over the chunk.
        for (int i = 0; i < m; ++i) {
            d.ppq[i] = ppq;
            if (offsetOn) {
                const double window = On(e.accentOn) ? AccentWindow(e, ppq) * accent : 0.0;
                e.levelOffset = e.thresholdDrift - window;
            }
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
            if (offsetOn) {
                const double window = On(e.accentOn) ? AccentWindow(e, ppq) * accent : 0.0;
                e.levelOffset = e.thresholdDrift - window;
            }
            double learnLevel;
            if (kFullLink) {
                double lvl = d.lvl0[i];
                learnLevel = lvl;
                if (offsetOn) lvl += e.levelOffset;
                d.gr0[i] = d.gr1[i] = ComputeGain(e, c0, lvl);
            } else {
                ComputeGainsUnlinked(e, msMode, k, offsetOn, d.lvl0[i], d.lvl1[i], d.gr0[i], d.gr1[i], learnLevel);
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
        auto phaseStep = [&] {
            phase += phaseInc;  // kept as ProcessSample keeps it: the next block starts here
            if (phase > kTwoPi) [[unlikely]]
                phase -= kTwoPi;
        };
        if (IsWholeParkMillerState(rng0) && IsWholeParkMillerState(rng1)) {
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
            const double s1 = d.humSin[i], c1v = d.humCos[i];
            const double s2 = 2.0 * s1 * c1v;
            const double ripple = 1.0 + s2 * rippleDepth;
            d.gr0[i] *= ripple * tolerance0;
            d.gr1[i] *= ripple * tolerance1;
            d.g0[i] = -d.gr0[i] * toNeper;
            d.g1[i] = -d.gr1[i] * toNeper;
            d.hum[i] = (s2 + 0.3 * s1 + 0.4 * (3.0 - 4.0 * s1 * s1) * s1) * humAmp;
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

    // 9. Mix, output matrix, soft clip.
    const double dryGain0 = e.dryGain0, wetGain0 = e.wetGain0;
    const double dryGain1 = e.dryGain1, wetGain1 = e.wetGain1;
    for (int i = 0; i < m; ++i) {
        L[i] = d.dry0[i] * dryGain0 + d.w0[i] * wetGain0;
        R[i] = d.dry1[i] * dryGain1 + d.w1[i] * wetGain1;
    }
    if (On(e.matrixActive)) {
        const bool passSide = SelectorIs(msMode, 2), passMid = SelectorIs(msMode, 3);
        const bool toMs = SelectorIs(msMode, 0);
        const bool listenMid = SelectorIs(e.msListenEff, 1), listenSide = SelectorIs(e.msListenEff, 2);
        const double outputGain = e.outputGain, midGain = e.midGainLin, sideGain = e.sideGainLin;
        for (int i = 0; i < m; ++i) {
            double l = L[i], r = R[i];
            if (passSide)
                r = d.dry1[i] * outputGain;
            else if (passMid)
                l = d.dry0[i] * outputGain;
            double M, S;
            if (toMs) {
                M = (l + r) * 0.5;
                S = (l - r) * 0.5;
            } else {
                M = l;
                S = r;
            }
            M *= midGain;
            S *= sideGain;
            if (listenMid) {
                l = r = M;
            } else if (listenSide) {
                l = r = S;
            } else {
                l = M + S;
                r = M - S;
            }
            L[i] = l;
            R[i] = r;
        }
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

    // 10-11. Meters and history. The largest values are taken in lanes, (gr0, gr1) at a time:
    // the same maximum as frame by frame, on a shorter chain.
    Lanes peak(e.grPeakAccum), peakMidSide(e.grPeakAccumMid, e.grPeakAccumSide);
    for (int i = 0; i < m; ++i) {
        const double gr0 = d.gr0[i], gr1 = d.gr1[i];
        const Lanes gr(gr0, gr1);
        peak = Max(gr, peak);
        if (ms) {
            peakMidSide = Max(gr, peakMidSide);
            d.h[i] = gr0;
        } else {
            d.h[i] = gr0 > gr1 ? gr0 : gr1;
        }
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
const bool kUseAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
const bool kUseAvx512 = [] {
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
    if (kUseAvx2) return RunBlock(kAvx2Kernels, e, L, R, scL, scR, n, kUseAvx512);
#endif
    RunBlock(kBaselineKernels, e, L, R, scL, scR, n);
}

void ProcessBlockAvx2(CompressorEngine& e, double* L, double* R, const double* scL, const double* scR, int n) {
#ifdef ORVEL_AVX2_KERNELS
    if (kUseAvx2) return RunBlock(kAvx2Kernels, e, L, R, scL, scR, n);
#endif
    RunBlock(kBaselineKernels, e, L, R, scL, scR, n);
}

void ProcessBlockBaseline(CompressorEngine& e, double* L, double* R, const double* scL, const double* scR, int n) {
    RunBlock(kBaselineKernels, e, L, R, scL, scR, n);
}

}  // namespace orvel
