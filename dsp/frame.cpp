// The per-sample path: one frame, step by numbered step, each stage its one-lane form from
// stages.h. The block path (block_path.cpp) computes the same over a block and is tested against
// this. Nothing here allocates, locks or throws; transcendental work is limited to what the gain
// itself needs (a log per level, an exp per gain).
#include <algorithm>

#include "dsp/compressor_engine.h"
#include "dsp/stages.h"

namespace orvel {

// ---- Stages of one channel ----------------------------------------------------------------

namespace {

// The key through the sidechain high-pass: what the detector hears.
[[gnu::always_inline]] inline double FilterKey(CompressorEngine& e, ChannelState& ch, double x) {
    if (On(e.scHpfOn)) {
        x += e.antiDenormal;
        if (On(e.scHpfBiquad)) x = ch.scHpf1.Process(x);
        if (On(e.scHpf24)) x = ch.scHpf2.Process(x);
        if (On(e.scHpfOnePole))
            x = OnePoleHighpassStep(x, ch.scOnePoleA, ch.scOnePoleB, ch.scOnePoleX1, ch.scOnePoleY1, e.dcFlushLevel);
    }
    return x;
}

// The detector's power of a filtered key frame, with the law read once per frame.
[[gnu::always_inline]] inline double DetectFiltered(CompressorEngine& e, ChannelState& ch, double x, DetectorMode law) {
    if (law != DetectorMode::kRms) ch.peakState = PeakStep(ch.peakState, x, ch.peakDecay, e.peakFloor);
    if (law != DetectorMode::kPeak) ch.msState = MeanSquareStep(ch.msState, x, ch.rmsCoef, e.antiDenormal);
    if (law == DetectorMode::kRms) return DetectorPower<DetectorMode::kRms>(ch.msState, ch.peakState);
    if (law == DetectorMode::kPeak) return DetectorPower<DetectorMode::kPeak>(ch.msState, ch.peakState);
    return DetectorPower<DetectorMode::kPeakTimesRms>(ch.msState, ch.peakState);
}

}  // namespace

double DetectLevel(CompressorEngine& e, ChannelState& ch, double x) {
    return DetectFiltered(e, ch, FilterKey(e, ch, x), DetectorModeOf(e));
}

double StaticCurve(const CompressorEngine& e, const ChannelState& ch, double levelDb) {
    return StaticCurve(ShapeOf(e, ch), levelDb);
}

double ComputeGain(CompressorEngine& e, ChannelState& ch, double levelDb) {
    return ChannelGain(e, ch, levelDb, ModelOf(e));
}

double ColorSample(CompressorEngine& e, ChannelState& ch, double x, double gr) {
    Follow follow;
    if (On(e.optoColorFollow)) {
        follow.factor = std::exp(e.optoColorFollow * gr * e.dbToNeper);
        follow.inverse = 1.0 / follow.factor;
    }
    return ColorSampleWithFollow(e, ch, x, gr, follow);
}

double SoftClip(CompressorEngine& e, double x) {
    const double a = std::fabs(x);
    if (a <= 0.7) return x;
    if (a > 0.89) StoreShared(e.clipIndicator, e.sampleRate * 0.3);
    const double c = Saturate((a - 0.7) / 0.3);
    const double y = 0.7 + 0.3 * c;
    return x < 0 ? -y : y;
}

// ---- Learn histogram and history ----------------------------------------------------------

void AddLearnLevel(CompressorEngine& e, double levelDb) {
    StoreShared(e.learnElapsed, e.learnElapsed + 1);
    if (levelDb > -80.0) {
        // Limited before the conversion: an infinite level has no int.
        const double bin = std::clamp(std::floor((levelDb + 100.0) * 2.0), 0.0, kLearnBins - 1.0);
        e.learnHistogram[static_cast<int>(bin)] += 1;
        e.learnCount += 1;
    }
}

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
    const double msModeValue = LoadShared(e.msMode);
    const MsMode msMode = MsModeOf(msModeValue);
    const bool ms = On(msModeValue);
    const bool external = On(e.sidechainSource) || On(e.keyIsMainAhead);

    // 0. Input bound.
    L = EngineInput(L);
    R = EngineInput(R);
    scL = EngineInput(scL);
    scR = EngineInput(scR);

    // 1-2. Input matrix and dry copies.
    if (ms) {
        ToMidSide(L, R);
        if (external) ToMidSide(scL, scR);
    }
    const double dry0 = L, dry1 = R;

    // 3. Detection; k0, k1 the key as the detector hears it.
    const DetectorMode law = DetectorModeOf(e);
    const double k0 = FilterKey(e, c0, external ? scL : dry0);
    const double k1 = FilterKey(e, c1, external ? scR : dry1);
    const double p0 = DetectFiltered(e, c0, k0, law);
    const double p1 = DetectFiltered(e, c1, k1, law);

    // 4. Drift and accent offset.
    const bool offsetOn = On(e.levelOffsetOn);
    if (offsetOn) e.levelOffset = LevelOffsetAt(e, e.ppq, LoadShared(e.accent));

    // 5. Gain computing.
    double gr0, gr1, learnLevel;
    const double k = e.linkAmount;
    const bool fullLink = k >= 1.0;
    if (fullLink) {
        double lvl = kPowerToDb * std::log(p0 > p1 ? p0 : p1);
        learnLevel = lvl;
        if (offsetOn) lvl += e.levelOffset;
        gr0 = gr1 = ChannelGain(e, c0, lvl, ModelOf(e));
    } else {
        ComputeGainsUnlinked(e, ModelOf(e), msMode, k, offsetOn, kPowerToDb * std::log(p0), kPowerToDb * std::log(p1),
                             gr0, gr1, learnLevel);
    }

    // 6. Learn.
    if (On(LoadShared(e.learnActive))) AddLearnLevel(e, learnLevel);

    // 7. Gain application; w0, w1 the compressed (wet) signal.
    double w0, w1, g0, g1;
    if (!On(e.analogOn)) {
        g0 = std::exp(-gr0 * e.dbToNeper);
        g1 = gr1 == gr0 ? g0 : std::exp(-gr1 * e.dbToNeper);
        w0 = dry0 * g0;
        w1 = dry1 * g1;
    } else {
        const double theta = e.humPhase = HumPhaseStep(e.humPhase, e.humPhaseInc);
        const HumSample hum = HumAt(std::sin(theta), std::cos(theta), e.rippleDepth, e.humAmp);
        gr0 *= hum.ripple * e.grTolerance0;
        gr1 *= hum.ripple * e.grTolerance1;
        e.noiseRng0 = ParkMillerNext(e.noiseRng0);
        e.noiseRng1 = ParkMillerNext(e.noiseRng1);
        const double n0 = ParkMillerUniform(e.noiseRng0);
        const double n1 = ParkMillerUniform(e.noiseRng1);
        g0 = std::exp(-gr0 * e.dbToNeper);
        g1 = std::exp(-gr1 * e.dbToNeper);
        w0 = dry0 * g0 * e.gainTolerance0 + n0 * e.noiseAmp + hum.hum;
        w1 = dry1 * g1 * e.gainTolerance1 + n1 * e.noiseAmp + (ms ? 0.0 : hum.hum);
    }

    // 8. Colour and the loudness tracking that Auto Gain uses to compensate it.
    if (e.maxDrive > 0) {
        const double pre0 = w0, pre1 = w1;
        if (On(c0.colorActive)) w0 = ColorSampleWithFollow(e, c0, w0, gr0, FollowFactor(e, gr0, g0));
        if (On(c1.colorActive)) w1 = ColorSampleWithFollow(e, c1, w1, gr1, FollowFactor(e, gr1, g1));
        if (On(e.autoGain)) {
            e.prePower = PowerStep(e.prePower, pre0, pre1, e.autoGainSmooth);
            e.postPower = PowerStep(e.postPower, w0, w1, e.autoGainSmooth);
        }
    }

    // 9. Mix (its gains gliding towards a new setting), output matrix, soft clip.
    GlideGains(e);
    L = dry0 * e.dryGain0 + w0 * e.wetGain0;
    R = dry1 * e.dryGain1 + w1 * e.wetGain1;
    if (On(e.matrixActive)) OutputMatrix::Of(e, msMode).Apply(dry0, dry1, L, R);
    if (On(LoadShared(e.softClip))) {
        L = SoftClip(e, L);
        R = SoftClip(e, R);
    }
    // While listening, the output is what the mode shows; everything else runs on unchanged.
    if (const Listen listen = ListenOf(e); listen != Listen::kOff)
        ListenOutput(listen, ms, msMode, k0, k1, dry0, dry1, w0, w1, L, R);

    // 10. Meters.
    if (gr0 > e.grPeakAccum) e.grPeakAccum = gr0;
    if (gr1 > e.grPeakAccum) e.grPeakAccum = gr1;
    if (ms) {
        if (gr0 > e.grPeakAccumMid) e.grPeakAccumMid = gr0;
        if (gr1 > e.grPeakAccumSide) e.grPeakAccumSide = gr1;
    }

    // 11. History.
    AddToHistory(e, e.ppq, HistoryValue(ms, gr0, gr1), gr1);

    // 12. Clock.
    StoreShared(e.ppq, e.ppq + e.beatsPerSample);
}

}  // namespace orvel
