// The complete, fixed-size state of one compressor and the operations on it.
//
// The engine is a plain record: no heap, no virtual functions. The plug-in owns
// one as a member; the editor reads it through a pointer. Every value is a
// double (selectors and switches included) except the two flags that are
// single bytes, so a concurrent reader always sees an old or a new value.
#pragma once

#include <atomic>
#include <cmath>

#include "dsp/stage_steps.h"

namespace orvel {

// A selector equals k when it lies within 1e-5 of k; switches are on when != 0.
inline bool SelectorIs(double value, double k) { return std::fabs(value - k) < 1e-5; }
inline bool On(double sw) { return sw != 0.0; }

// Transposed direct form II.
struct Biquad {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    double Process(double x) { return BiquadStep(*this, x); }
};

// First-order allpass section of the half-band filters: y = a (x - y1) + x1.
struct AllpassSection {
    double x1 = 0, y1 = 0;

    double Process(double a, double x) { return AllpassStep(*this, a, x); }
};

// Oversampling and DC-blocker memory of one channel's colour stage.
struct ColorState {
    double dcX1 = 0, dcY1 = 0;
    AllpassSection up2[4];    // branch A: [0] [1], branch B: [2] [3]
    AllpassSection down2[4];  // same layout
    AllpassSection up4[2];    // branch A: [0], branch B: [1]
    AllpassSection down4[2];
    // The 4x mode's own, steeper half-band between the base rate and 2x:
    // branch A: [0] to [3], branch B: [4] to [7].
    AllpassSection up4Base[8];
    AllpassSection down4Base[8];
};

struct ChannelState {
    Biquad scHpf1;
    Biquad scHpf2;
    Biquad preEmphasis;
    Biquad deEmphasis;
    double scOnePoleA = 0;
    double scOnePoleB = 0;
    double scOnePoleX1 = 0;
    double scOnePoleY1 = 0;
    double msState = 0;
    double peakState = 0;
    double grEnv = 0;
    double grEnvSlow = 0;
    double grActivity = 0;
    double releaseStarted = 0;
    double grooveReleaseCoef = 0;
    double threshold = 0;
    double slope = 0;
    double attackCoef = 0;
    double releaseCoef = 0;
    double releaseLogCoef = 0;
    double releaseBeats = 0;
    double minGrooveBeats = 0;
    double rmsCoef = 0;
    double peakDecay = 0;
    double drive = 0;
    double ratioValue = 0;
    double attackMsEff = 0;
    double releaseMsEff = 0;
    double mixAmount = 0;
    double makeupGain = 0;
    double colorActive = 0;
    ColorState colorState;
};

inline constexpr int kHistorySize = 8192;  // slots of 1/64 quarter note: 128 quarter notes
inline constexpr int kHistorySlotsPerBeat = 64;
inline constexpr int kLearnBins = 200;  // 0.5 dB bins from -100 dB

struct CompressorEngine {
    // 1. Edition flag and host parameters (parameter order; typeOption is an editor setting).
    bool twoTypeMode = true;
    double type = 0;
    double threshold = -18;
    double ratio = 4;
    double attack = 5;
    double attackModifier = 0;
    double release = 4;
    double releaseModifier = 0;
    double color = 30;
    double mix = 100;
    double sidechainHpf = 80;
    double sidechainSource = 0;
    double autoGain = 1;
    double output = 0;
    double stereoLink = 100;
    double typeOption = 0;
    double autoRelease = 0;
    double timeMode = 0;
    double attackMs = 10;
    double releaseMs = 200;
    double oversampling = 0;
    double sidechainHpfSlope = 1;
    double learnTargetGr = 3;
    double harmonics = 0;

    // 2. Editor settings.
    double analogAmount = 5;
    double analogUnit = 1;
    double mains60Hz = 0;
    double groove = 0;
    double swing = 50;
    double accent = 0;
    double accentTarget = 0;
    double softClip = 1;
    double msMode = 0;
    double msListen = 0;
    double midGain = 0;
    double sideGain = 0;
    double editSide = 0;
    double sideThreshold = -18;
    double sideRatio = 4;
    double sideAttack = 5;
    double sideAttackModifier = 0;
    double sideRelease = 4;
    double sideReleaseModifier = 0;
    double sideColor = 30;
    double sideMix = 100;
    // What the output carries instead of the compressed signal: the key as the detector hears
    // it, or what the compression takes away. Key listen wins when both are on.
    double keyListen = 0;
    double deltaListen = 0;
    // Lookahead in ms: the plug-in delays the audio by it; the engine hears of it only
    // through keyIsMainAhead.
    double lookahead = 0;

    // 3. Host context.
    double sampleRate = 48000;
    double hostTempo = 120;
    double timeSigNumerator = 4;
    double timeSigDenominator = 4;
    double transportRunning = 0;
    double ppqPosition = 0;
    double blockLength = 0;
    // The key is the main input ahead of the delayed main (lookahead): the detector reads it
    // even with the internal source, as the internal source's signal.
    double keyIsMainAhead = 0;

    // 4. Channel states: 0 = left or Mid, 1 = right or Side.
    ChannelState channel[2];

    // 5. Histories and histogram.
    double grHistory[kHistorySize] = {};
    double grHistorySlot[kHistorySize] = {};
    double grHistoryCh1[kHistorySize] = {};
    double learnHistogram[kLearnBins] = {};

    // 6. Numeric constants, set by Reset.
    double ln10 = 0;
    double dbToNeper = 0;
    double grFloor = 0;
    double peakFloor = 0;
    double powerFloor = 0;
    double dcFlushLevel = 0;
    double antiDenormal = 0;

    // 7. Half-band allpass coefficients: 2x branches A (0, 1) and B (2, 3); 4x A (4), B (5);
    // the 4x mode's base-rate half-band A (6 to 9), B (10 to 13). The 2x pair has its stopband
    // from 0.30 of the double rate at -54 dB; the 4x mode's is the elliptic design with eight
    // coefficients and transition width 0.03: from 0.28 at -91 dB, so what the shaper folds
    // between 2x and 4x, and the up-sampler's images that it intermodulates, stay far below
    // what the 2x mode lets through.
    double halfbandCoef[14] = {0.12073211751675449, 0.6632020224193995, 0.3903621872345006,   0.890786832653497,
                               0.199467348395826,   0.671490824412403,  0.047289853111350866, 0.3385179584541845,
                               0.6552730687675898,  0.874512613158122,  0.17278061103881082,  0.5069776791910869,
                               0.7764899191923345,  0.9589457184297295};

    // 8. Derived set-up values.
    double tempoValid = 0;
    double syncActive = 0;
    double tempo = 120;
    double model = 0;
    double fetAllButton = 0;
    double stressNuke = 0;
    double variMuCurve = 0;
    double typeTimeMs = 0;
    double typeSmoothMaxMs = 0;
    double colorAsymmetry = 0;
    double driveScale = 0;
    double grDriveDepth = 0;
    double grAsymDepth = 0;
    double optoColorFollow = 0;
    double kneeDb = 0;
    double detectorMode = 0;
    double colorDcBlock = 0;
    double colorAsymmetryBase = 0;
    double maxDrive = 0;
    double programRelease = 0;
    double emphasisOn = 0;
    double dcBlockCoef = 0;
    double scHpfOn = 0;
    double scHpfBiquad = 0;
    double scHpf24 = 0;
    double scHpfOnePole = 0;
    double linkAmount = 0;
    double midGainLin = 1;
    double sideGainLin = 1;
    double msListenEff = 0;
    double matrixActive = 0;
    double outputGain = 1;
    double activityRise = 0;
    double activityFall = 0;
    double autoGainSmooth = 0;
    double analogDepth = 0;
    double analogOn = 0;
    double grTolerance0 = 1, grTolerance1 = 1;
    double gainTolerance0 = 1, gainTolerance1 = 1;
    double noiseFloorDb = 0;
    double noiseAmp = 0;
    double humAmp = 0;
    double rippleDepth = 0;
    double humPhaseInc = 0;
    // The block path's memo of the hum oscillator's turn by one step and by two, (cos, sin) each,
    // and the phase increment it was taken for.
    double humTurnInc = 0;
    double humTurn[4] = {1, 0, 1, 0};
    double grooveOn = 0;
    double swingAmount = 0;
    double accentOn = 0;
    double accentPeriodBeats = 1;
    double accentOffsetBeats = 0;
    double setupTempo = 0;
    double setupRequest = 0;
    double glideFrames = 1;  // frames a gain takes to reach a new value

    // 9. Running state.
    double autoGainCorrection = 1;
    double ppq = 0;
    double historyLastSlot = -1;
    double learnRequest = 0;
    double learnActive = 0;
    double learnState = 0;
    double noiseRng0 = 0, noiseRng1 = 0;
    double driftRng = 0;
    double driftValue0 = 0, driftValue1 = 0;
    double driftCountdown = 0;
    double humPhase = 0;
    double driftTarget0 = 0, driftTarget1 = 0;
    double thresholdDrift = 0;
    double clipIndicator = 0;
    double learnMessageCountdown = 0;
    double learnElapsed = 0;
    double learnCount = 0;
    double learnDuration = 0;
    double learnTargetsSide = 0;
    double setupNumerator = 0, setupDenominator = 0;
    double beatsPerSample = 0;
    double prevTransport = 0;
    double levelOffsetOn = 0;
    double levelOffset = 0;
    double grPeakMeter = 0;
    double grPeakAccum = 0;
    double grPeakMeterMid = 0;
    double grPeakMeterSide = 0;
    double grPeakAccumMid = 0;
    double grPeakAccumSide = 0;
    double prevLinkAmount = 0;
    double prePower = 0;
    double postPower = 0;
    double dryGain0 = 0, wetGain0 = 0;
    double dryGain1 = 0, wetGain1 = 0;
    double historySlot = 0;
    double historyIndex = 0;
    // Frames to the next point of the control grid; 0 means the next frame is one.
    double gridCountdown = 0;
    // Where the four gains above are going, by how much they move per frame, for how many more
    // frames; and whether the next control step sets them at once (after a reset).
    double dryTarget0 = 0, wetTarget0 = 0, dryTarget1 = 0, wetTarget1 = 0;
    double dryStep0 = 0, wetStep0 = 0, dryStep1 = 0, wetStep1 = 0;
    double glideCountdown = 0;
    double gainsSnap = 1;
    // Set by the audio thread after it wrote the learned threshold, cleared by the idle hook
    // after it read it: release/acquire order makes that hand-over safe.
    std::atomic<bool> learnPending{false};
    // What the editor asks of the audio thread; see dsp/shared_fields.h.
    struct EditorRequests {
        std::atomic<bool> setup{false}, learnStart{false}, learnCancel{false};
    } requests;

    // Engine control: per block or on change. BeginBlock is BeginHostBlock then ControlStep;
    // a host's blocks run the control step on the grid instead (RunOnGrid).
    void BeginBlock(int blockLength);
    void BeginHostBlock(int blockLength);
    void ControlStep(double frames);
    void Setup();
    void SetupChannel(ChannelState& ch, double threshold, double ratio, double attack, double attackModifier,
                      double release, double releaseModifier, double color, double mix);
    void FinishLearn();
    void UpdateDrift(double blockLength);
    void Reset();

    // Pieces of the above with no name of their own in the behaviour.
    void SetupTempo();
    void SetupGrooveAndAccent();
    void SetupAnalog();
    void SeedAnalog();
    void StartLearn();
    // Signal memory that is not a number becomes 0; part of Reset.
    void ForgetNonFinite();
    void ChannelTimes(ChannelState& ch, double attack, double attackModifier, double release, double releaseModifier,
                      double& attackTimeMs, double& releaseTimeMs) const;
    double BeatsPerBar() const;
};

static_assert(std::atomic<bool>::is_always_lock_free);

// The loudest sample the engine takes as audio: +60 dBFS, far above any real signal. A sample
// beyond it, NaN or an infinity is a fault upstream, not audio, and counts as silence: clamping
// it instead would turn a burst of garbage into seconds of deep gain reduction.
inline constexpr double kInputCeiling = 1000.0;
inline double EngineInput(double x) { return std::fabs(x) <= kInputCeiling ? x : 0.0; }

// The control grid: the once-per-block control runs every kControlGrid frames of the engine's
// own clock, counted from the last reset, so the sound does not depend on how a host cuts its
// blocks. One block-path chunk long: a grid step is one call of the chunk kernel, and a change
// lands at most 1.3 ms late at 48 kHz.
inline constexpr int kControlGrid = 64;

// Gains glide to a new value over this time, linearly: long enough that a 12 dB step of Output
// on a low tone leaves nothing audible above a few kHz, short enough to follow a drawn ramp.
inline constexpr double kGainGlideSeconds = 0.01;

// Runs n frames: at each grid point atGridPoint(frame) applies what is due there and returns
// for how many frames from there the engine stands aside (0 to go on; the caller passes those
// frames by, e.g. while bypassed, and the engine's clock stands still); then ControlStep, and
// run(frame, count) for the frames up to the next grid point.
template <typename AtGridPoint, typename Run>
void RunOnGrid(CompressorEngine& e, int n, AtGridPoint&& atGridPoint, Run&& run) {
    for (int done = 0; done < n;) {
        if (e.gridCountdown <= 0) {
            const int aside = atGridPoint(done);
            if (aside > 0) {
                done += aside;
                continue;
            }
            e.ControlStep(kControlGrid);
            e.gridCountdown = kControlGrid;
        }
        const int m = n - done < e.gridCountdown ? n - done : static_cast<int>(e.gridCountdown);
        run(done, m);
        e.gridCountdown -= m;
        done += m;
    }
}

// One frame of the gains' glide: a step towards the targets, the targets themselves at the end.
inline void GlideGains(CompressorEngine& e) {
    if (e.glideCountdown <= 0) return;
    e.glideCountdown -= 1;
    if (e.glideCountdown > 0) {
        e.dryGain0 += e.dryStep0;
        e.wetGain0 += e.wetStep0;
        e.dryGain1 += e.dryStep1;
        e.wetGain1 += e.wetStep1;
    } else {
        e.dryGain0 = e.dryTarget0;
        e.wetGain0 = e.wetTarget0;
        e.dryGain1 = e.dryTarget1;
        e.wetGain1 = e.wetTarget1;
    }
}

// Signal path: per sample.
void ProcessSample(CompressorEngine& e, double& L, double& R, double scL, double scR);
double DetectLevel(CompressorEngine& e, ChannelState& ch, double x);
double StaticCurve(const CompressorEngine& e, const ChannelState& ch, double levelDb);
double ComputeGain(CompressorEngine& e, ChannelState& ch, double levelDb);
double ColorSample(CompressorEngine& e, ChannelState& ch, double x, double gr);
double SoftClip(CompressorEngine& e, double x);
void AddLearnLevel(CompressorEngine& e, double levelDb);
void AddToHistory(CompressorEngine& e, double ppq, double h, double gr1);

// Signal path: a block of n frames in place, ProcessSample on each frame in turn up to rounding.
// scL and scR may be null (no key input connected: the key reads silence).
void ProcessBlock(CompressorEngine& e, double* L, double* R, const double* scL, const double* scR, int n);
// The same with x86-64's baseline instructions whatever the processor offers beyond them: what
// ProcessBlock runs without AVX2, for the tests and benchmarks that compare the two.
void ProcessBlockBaseline(CompressorEngine& e, double* L, double* R, const double* scL, const double* scR, int n);
// The same without AVX-512 (which ProcessBlock uses for part of the colour where the processor
// has it): what ProcessBlock runs on a processor with AVX2 but not AVX-512.
void ProcessBlockAvx2(CompressorEngine& e, double* L, double* R, const double* scL, const double* scR, int n);

// Groove release coefficient for a release phase that starts now on this channel.
double GrooveReleaseCoef(const CompressorEngine& e, const ChannelState& ch);
// Accent window (0..1) at musical position ppq.
double AccentWindow(const CompressorEngine& e, double ppq);

// e^x; a cubic for the small arguments that release coefficients produce.
inline double FastExp(double x) {
    if (x < -0.05) return std::exp(x);
    return 1.0 + x + x * x * 0.5 + x * x * x * 0.1666666667;
}

// Saturate and the shaper's normalisation: dsp/stage_steps.h.
inline double SaturateSlope(double x) {
    const double x2 = x * x;
    if (x2 >= 9.0) return 0.0;
    const double d = 9.0 * x2 + 27.0;
    return ((3.0 * x2 + 27.0) * d - 18.0 * x2 * (x2 + 27.0)) / (d * d);
}

// Filter designs (normalised to a0 = 1); the biquad's state is left alone.
void DesignHighpass(Biquad& bq, double freqHz, double q, double sampleRate);
void DesignLowShelf(Biquad& bq, double freqHz, double gainDb, double sampleRate);
void DesignPeak(Biquad& bq, double freqHz, double q, double gainDb, double sampleRate);

// Park-Miller minimal standard generator in doubles, and its uniform value in [-1, 1).
inline double ParkMillerNext(double s) {
    const double t = s * 16807.0;
    return t - std::floor(t / 2147483647.0) * 2147483647.0;
}
// For a double or for two generators side by side (dsp/lanes.h).
template <typename T>
inline T ParkMillerUniform(T s) {
    return s / T(1073741823.5) - T(1.0);
}

}  // namespace orvel
