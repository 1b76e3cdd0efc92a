// Everything done per block or on change: set-up of coefficients, tempo sync,
// groove and accent, Learn, the analog model, reset and the per-block control (at the points of
// the control grid). All transcendental work of the engine happens here, at those points.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "dsp/compressor_engine.h"
#include "dsp/models.h"
#include "dsp/shared_fields.h"

namespace orvel {

namespace {

// Turns the host's and the editor's settings into the values the signal path reads, and moves the
// slow state on by one control step at a time. Reset sets the numeric constants, runs Setup and
// seeds the analog generators. After that ControlStep does the regular work: it repeats Setup when
// the tempo, the time signature or a request calls for it, then advances drift and Learn, updates
// the level correction and gives the gains their targets. Fields that the editor also touches go
// through LoadShared and StoreShared. BeginHostBlock takes over the host's clock and publishes the
// peak meters, once per host block.
constexpr double kPi = 3.141592653589793;
constexpr double kLn10 = 2.302585092994046;

// A whole-number selector as an index in [lo, hi]; anything unreadable gives lo.
int WholeIndex(double v, int lo, int hi) {
    // The negated test also catches NaN, and both range tests come before the cast, because
    // converting a double that int cannot hold is undefined. In range it rounds to the nearest
    // whole number: 2.4 gives 2 and 2.6 gives 3.
    if (!(v >= lo)) return lo;
    if (v >= hi) return hi;
    return static_cast<int>(std::floor(v + 0.5));
}

enum class Emphasis { None, LowShelf, Peak };

// The character of each model. The *Option values apply with All-Button (FET) or Nuke (Stress);
// for the other models they equal the plain values.
struct ModelCharacter {
    // Rows of kModels are filled by position, so a field added or moved here needs the same change
    // in all six rows.
    double kneeDb, kneeDbOption;
    double detectorMode;
    double typeSmoothMaxMs;
    double typeTimeMs, typeTimeMsOption;
    double driveScale, driveScaleOption;
    double colorAsymmetry;
    double grDriveDepth;
    double grAsymDepth;
    double optoColorFollow;
    double variMuCurve;
    Emphasis emphasis;
    // Read only when emphasis is not None. The low shelf takes no Q, which is why the Vari-Mu row
    // has 0 there.
    double emphasisHz, emphasisQ, emphasisDb;
    double noiseFloorDb, humDb, rippleDepth;  // analog model at full depth
};

// The row number is the model selector's value as CharacterOf rounds it, so the order of the rows
// is fixed by that numbering.
constexpr ModelCharacter kModels[6] = {
    // Opto
    {10, 10, 1, 10, 2, 2, 2.5, 2.5, 0.2, 0, 0, 1, 0, Emphasis::None, 0, 0, 0, -90, -98, 0.0015},
    // FET
    {3, 6, 0, 5, 2, 2, 4, 6, 0, 1.0 / 12, 0.0025, 0, 0, Emphasis::None, 0, 0, 0, -92, -112, 0.0005},
    // Vari-Mu
    {18, 18, 1, 15, 2, 2, 3, 3, 0.03, 1.0 / 24, 0, 0, 1, Emphasis::LowShelf, 120, 0, 6, -86, -98, 0.0015},
    // VCA
    {0, 0, 1, 3, 2, 2, 1.2, 1.2, 0.03, 0.025, 0, 0, 0, Emphasis::None, 0, 0, 0, -96, -112, 0.0005},
    // Diode
    {6, 6, 2, 5, 5, 5, 3, 3, 0.15, 0.0625, 0, 0, 0, Emphasis::Peak, 900, 0.7, 9, -90, -112, 0.0005},
    // Stress
    {2, 0, 0, 5, 1, 0.5, 6, 8, 0.07, 1.0 / 12, 0, 0, 0, Emphasis::Peak, 2500, 0.8, 6, -88, -112, 0.0005},
};

// WholeIndex keeps the row within 0 to 5, so a selector that is out of range or NaN still reads a
// valid row.
const ModelCharacter& CharacterOf(double model) { return kModels[WholeIndex(model, 0, 5)]; }

// Ratio list: index -> ratio (0 = infinity).
constexpr double kRatioValues[10] = {1, 1.5, 2, 3, 4, 6, 8, 12, 20, 0};

// Factor on a straight note's length: a quarter note of 500 ms lasts 750 ms dotted and 333.3 ms as
// a triplet.
double ModifierFactor(double modifier) {
    switch (ModeOf<NoteModifier>(modifier)) {
        case NoteModifier::kDotted: return 1.5;
        case NoteModifier::kTriplet: return 2.0 / 3.0;
        default: return 1.0;
    }
}

// Gives the coefficients of y = x. z1 and z2 are not touched, like in the Design functions.
void PassThrough(Biquad& bq) {
    bq.b0 = 1;
    bq.b1 = bq.b2 = bq.a1 = bq.a2 = 0;
}

}  // namespace

// ---- Filter designs -----------------------------------------------------------------------

void DesignHighpass(Biquad& bq, double freqHz, double q, double sampleRate) {
    // freqHz must lie below half the sample rate: from there on sin(w) is no longer positive, a2
    // reaches 1 or more, and the filter is no longer stable. The three b values sum to zero, so a
    // constant input is rejected completely.
    const double w = 2 * kPi * freqHz / sampleRate;
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    bq.b0 = (1 + cw) / 2 / a0;
    bq.b1 = -(1 + cw) / a0;
    bq.b2 = bq.b0;
    bq.a1 = -2 * cw / a0;
    bq.a2 = (1 - alpha) / a0;
}

void DesignLowShelf(Biquad& bq, double freqHz, double gainDb, double sampleRate) {
    const double w = 2 * kPi * freqHz / sampleRate;
    const double cw = std::cos(w);
    // A is the square root of the shelf's linear gain; the gain at DC comes out as A squared and
    // at the top of the band as 1. For +6 dB, A is about 1.413 and the DC gain about 1.995.
    const double A = std::pow(10.0, gainDb / 40);
    const double beta = 2 * std::sqrt(A) * std::sin(w) / std::sqrt(2.0);
    const double a0 = (A + 1) + (A - 1) * cw + beta;
    bq.b0 = A * ((A + 1) - (A - 1) * cw + beta) / a0;
    bq.b1 = 2 * A * ((A - 1) - (A + 1) * cw) / a0;
    bq.b2 = A * ((A + 1) - (A - 1) * cw - beta) / a0;
    bq.a1 = -2 * ((A - 1) + (A + 1) * cw) / a0;
    bq.a2 = ((A + 1) + (A - 1) * cw - beta) / a0;
}

void DesignPeak(Biquad& bq, double freqHz, double q, double gainDb, double sampleRate) {
    const double w = 2 * kPi * freqHz / sampleRate;
    const double cw = std::cos(w);
    // A multiplies alpha in the numerator and divides it in the denominator, so the gain at the
    // centre is A squared: 9 dB gives A of about 1.679 and a centre gain of about 2.818. Changing
    // the sign of gainDb swaps numerator and denominator.
    const double A = std::pow(10.0, gainDb / 40);
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha / A;
    bq.b0 = (1 + alpha * A) / a0;
    bq.b1 = -2 * cw / a0;
    bq.b2 = (1 - alpha * A) / a0;
    bq.a1 = bq.b1;
    bq.a2 = (1 - alpha / A) / a0;
}

// ---- Tempo sync, groove release, accent ---------------------------------------------------

double CompressorEngine::BeatsPerBar() const {
    // The editor calls it too: the plug-in writes the signature from the audio thread.
    const double numerator = LoadShared(timeSigNumerator);
    const double denominator = LoadShared(timeSigDenominator);
    // The result is in quarter notes, the unit of ppq: 6/8 gives 3 and 7/8 gives 3.5. A signature
    // that is zero or negative counts as 4/4, which also keeps the division away from zero.
    if (numerator <= 0 || denominator <= 0) return 4.0;
    return numerator * 4.0 / denominator;
}

// tempoValid has to be stored first, since the other two values depend on it. A host tempo outside
// 20 to 999, NaN included, turns sync off, and tempo falls back to 120 so that later divisions by
// it still work.
void CompressorEngine::SetupTempo() {
    StoreShared(tempoValid, (hostTempo >= 20 && hostTempo <= 999) ? 1 : 0);
    StoreShared(syncActive, (ModeOf<TimeMode>(timeMode) == TimeMode::kSync && On(tempoValid)) ? 1 : 0);
    tempo = On(tempoValid) ? hostTempo : 120;
}

// Gives attack and release times in ms. It is const for the engine but writes releaseBeats into
// the channel. SetupTempo must have run, and the model must be chosen, before it is called.
void CompressorEngine::ChannelTimes(ChannelState& ch, double attackIndex, double attackModifier, double releaseIndex,
                                    double releaseModifier, double& attackTimeMs, double& releaseTimeMs) const {
    // Without sync the note indices and modifiers have no effect. A releaseBeats left from earlier
    // does no harm to the groove, because SetupGrooveAndAccent switches the groove off whenever
    // sync is off.
    if (!On(syncActive)) {
        attackTimeMs = attackMs;
        releaseTimeMs = releaseMs;  // releaseBeats keeps its previous value
        return;
    }
    int a = WholeIndex(attackIndex, 0, 9);
    if (a < kFirstNoteAttack && !HasFastAttacks(model)) a = kFirstNoteAttack;  // Fast falls back to 1/1024
    if (a >= 3) {
        // 240000 / tempo is a whole note in ms, and each index step doubles the note's length.
        // Index 3 is 1/1024, 1.95 ms at 120 BPM; index 9 is 1/16, 125 ms.
        attackTimeMs = 240000.0 / (std::ldexp(1.0, 13 - a) * tempo) * ModifierFactor(attackModifier);
    } else {
        static constexpr double kFastMs[3] = {0.05, 0.2, 0.8};
        attackTimeMs = kFastMs[a];
    }
    const int r = WholeIndex(releaseIndex, 0, 7);
    const double factor = ModifierFactor(releaseModifier);
    // Index 0 is 1/128 and index 7 a whole note. Index 4 is 1/8: 250 ms at 120 BPM, and 0.5 for
    // releaseBeats, which counts quarter notes and does not depend on the tempo.
    releaseTimeMs = 240000.0 / (std::ldexp(1.0, 7 - r) * tempo) * factor;
    ch.releaseBeats = 4.0 / std::ldexp(1.0, 7 - r) * factor;
}

// Runs after SetupTempo, whose flags it reads. The groove follows the note grid and so needs sync;
// the accent needs only a valid tempo and also works with times in ms.
void CompressorEngine::SetupGrooveAndAccent() {
    StoreShared(grooveOn, (On(LoadShared(groove)) && On(syncActive)) ? 1 : 0);
    swingAmount = LoadShared(swing) / 100;
    StoreShared(accentOn, (std::fabs(LoadShared(accent)) >= 1e-5 && On(tempoValid)) ? 1 : 0);
    const AccentTarget target = ModeOf<AccentTarget>(LoadShared(accentTarget));
    if (target == AccentTarget::kBar1) {
        accentPeriodBeats = BeatsPerBar();
        accentOffsetBeats = 0;
    } else if (target == AccentTarget::kTwoAndFour) {
        // Accent points fall at ppq 1, 3, 5 and so on, which are beats two and four of a 4/4 bar
        // that starts at a multiple of 4.
        accentPeriodBeats = 2;
        accentOffsetBeats = 1;
    } else {
        accentPeriodBeats = 1;
        accentOffsetBeats = 0;
    }
}

double GrooveReleaseCoef(const CompressorEngine& e, const ChannelState& ch) {
    // Times the release to end on a line of a swung grid. A pair of steps lasts P beats and s is
    // where swing puts the line inside it; d is the distance from the present position to the next
    // line. With releaseBeats 0.5 and swing 60, P is 1 and s is 0.6. At ppq 2.5 the next line is
    // 0.1 beats away, less than the minimum of 0.25, so the following step of 0.4 is added and the
    // release takes 0.5 beats.
    const double P = 2 * ch.releaseBeats;  // one straight pair of grid steps
    const double s = P * e.swingAmount;
    double pos = e.ppq - std::floor(e.ppq / P) * P;
    if (!(pos >= 0 && pos < P)) pos = 0;  // a position beyond double precision or no number
    double d, steps[3];
    if (pos < s) {
        d = s - pos;
        steps[0] = P - s, steps[1] = s, steps[2] = P - s;
    } else {
        d = P - pos;
        steps[0] = s, steps[1] = P - s, steps[2] = s;
    }
    // steps holds the lengths of the grid steps after the current one, alternating long and short.
    // SetupChannel makes minGrooveBeats a quarter of P and two steps in a row add up to P, so with
    // swing from 0 to 100 the second addition is enough at the latest.
    for (int i = 0; i < 3 && d < ch.minGrooveBeats; ++i) d += steps[i];
    const double n = d / e.beatsPerSample;
    // n is the release in frames: 0.5 beats at 120 BPM and 48 kHz are 12000, over which the
    // envelope's distance to its target falls to a tenth. The minimum of 16 frames bounds how
    // abrupt the release can get.
    return std::exp(-e.ln10 / std::max(16.0, n));
}

double AccentWindow(const CompressorEngine& e, double ppq) {
    if (!On(e.accentOn)) return 0.0;
    const double period = e.accentPeriodBeats;
    double u = ppq - e.accentOffsetBeats;
    u -= std::floor(u / period + 0.5) * period;    // signed distance to the nearest accent point
    if (!(u >= -0.0625 && u <= 0.25)) return 0.0;  // NaN from a non-finite position included
    if (u < 0) return 0.5 - 0.5 * std::cos((u + 0.0625) * 16 * kPi);
    if (u < 0.125) return 1.0;
    return 0.5 + 0.5 * std::cos((u - 0.125) * 8 * kPi);
}

// ---- Coefficient set-up -------------------------------------------------------------------

void CompressorEngine::SetupChannel(ChannelState& ch, double thresholdDb, double ratioIndex, double attackIndex,
                                    double attackMod, double releaseIndex, double releaseMod, double colorPct,
                                    double mixPct) {
    // Needs the tempo flags and the model's values in place, so Setup calls it after choosing
    // those. The make-up gain comes last because StaticCurve works on this channel's own threshold
    // and slope.
    const double fs = sampleRate;
    ch.threshold = thresholdDb;

    double A, R;
    ChannelTimes(ch, attackIndex, attackMod, releaseIndex, releaseMod, A, R);
    // Applied before anything is derived from A, so the displayed time, the attack coefficient and
    // the detector's smoothing all see the longer attack.
    if (On(fetAllButton)) A *= 3;
    StoreShared(ch.attackMsEff, A);
    StoreShared(ch.releaseMsEff, R);

    // Each coefficient brings an envelope a factor of ten closer to its target in the time.
    ch.attackCoef = std::exp(-kLn10 / (A * 0.001 * fs));
    // The logarithm is kept beside the coefficient because a release k times as fast then needs
    // only the exponential of k times this value. 200 ms at 48 kHz are 9600 frames, which gives
    // about -0.00024.
    ch.releaseLogCoef = -kLn10 / (R * 0.001 * fs);
    ch.releaseCoef = std::exp(ch.releaseLogCoef);

    const double idx = std::floor(ratioIndex + 0.5);
    // Index 9, anything out of range and NaN all end up as 0, which stands for an infinite ratio.
    double v = (idx >= 0 && idx <= 8) ? kRatioValues[static_cast<int>(idx)] : 0.0;
    // The FET has four ratios, so the list is mapped onto them: 1 to 4 become 4, 6 and 8 become 8,
    // 12 stays, and 20 and infinity become 20. All-Button uses 20 whatever the index.
    if (ModeOf<Model>(model) == Model::kFet) {
        if (On(fetAllButton) || v == 0 || v >= 20)
            v = 20;
        else if (v >= 12)
            v = 12;
        else if (v >= 6)
            v = 8;
        else
            v = 4;
    }
    if (On(stressNuke)) v = 0;
    StoreShared(ch.ratioValue, v);
    // dB of gain change per dB above the threshold: 4:1 gives -0.75, so 12 dB over means 9 dB of
    // reduction. 1:1 gives 0 and an infinite ratio -1. The zero has to be caught before the
    // division.
    ch.slope = v == 0 ? -1.0 : 1.0 / v - 1.0;
    // With this curve the chosen ratio has no effect: -0.95 is the slope of 20:1, and the
    // displayed ratio is set to match.
    if (On(variMuCurve)) {
        ch.slope = -0.95;
        StoreShared(ch.ratioValue, 20);
    }

    // Detector smoothing in ms: a quarter of the attack or a tenth of the release, whichever is
    // shorter, but not below 0.05 and not above the model's limit. 10 ms and 200 ms give 2.5 ms;
    // 40 ms and 200 ms give 10 ms, which the VCA cuts to 3.
    const double T = std::min(typeSmoothMaxMs, std::max(0.05, std::min(A / 4, R / 10)));
    ch.rmsCoef = 1 - std::exp(-1 / (T * 0.001 * fs));
    ch.peakDecay = std::exp(-1 / (typeTimeMs * 0.001 * fs));

    ch.drive = colorPct / 100 * driveScale;
    ch.minGrooveBeats = ch.releaseBeats / 2;
    ch.mixAmount = mixPct / 100;

    // Make-up restores half of what a full-scale signal loses.
    if (On(autoGain) && !On(sidechainSource)) {
        // StaticCurve returns the reduction as a positive number of dB. Threshold -18 at 4:1
        // without a knee takes 13.5 dB from a 0 dB signal, so the make-up is 6.75 dB, a factor of
        // about 2.18. With an external key the reduction follows another signal, so this estimate
        // does not apply and the gain stays 1.
        const double g0 = StaticCurve(*this, ch, 0.0);
        ch.makeupGain = std::pow(10.0, 0.5 * g0 / 20);
    } else {
        ch.makeupGain = 1;
    }
}

// Derives the whole set-up again from the current settings. Later parts use the results of earlier
// ones: tempo, then model and its character, then the channels, then the analog model and the
// groove. Envelopes and filter memories are left alone, so a change while audio runs does not
// restart them.
void CompressorEngine::Setup() {
    const double fs = sampleRate;

    SetupTempo();

    model = ModelOfType(type, twoTypeMode);
    const Model m = ModeOf<Model>(model);
    // One editor switch serves two models, and the model decides which of the two flags it sets.
    // They are therefore never both on, and option below can stand for either.
    StoreShared(fetAllButton, (m == Model::kFet && On(LoadShared(typeOption))) ? 1 : 0);
    StoreShared(stressNuke, (m == Model::kStress && On(LoadShared(typeOption))) ? 1 : 0);

    const ModelCharacter& mc = CharacterOf(model);
    const bool option = On(fetAllButton) || On(stressNuke);
    StoreShared(kneeDb, option ? mc.kneeDbOption : mc.kneeDb);
    detectorMode = mc.detectorMode;
    typeSmoothMaxMs = mc.typeSmoothMaxMs;
    typeTimeMs = option ? mc.typeTimeMsOption : mc.typeTimeMs;
    driveScale = option ? mc.driveScaleOption : mc.driveScale;
    colorAsymmetry = mc.colorAsymmetry;
    grDriveDepth = mc.grDriveDepth;
    grAsymDepth = mc.grAsymDepth;
    optoColorFollow = mc.optoColorFollow;
    variMuCurve = mc.variMuCurve;

    // Harmonics: even adds a bias, odd removes every bias.
    double a = colorAsymmetry;
    const Harmonics h = ModeOf<Harmonics>(harmonics);
    if (h == Harmonics::kEven) {
        // Even harmonics need an asymmetric shaper, so the bias is raised to at least 0.35, even
        // for the FET, whose own value is 0. Odd also clears the bias that depends on gain
        // reduction; otherwise the FET would keep some.
        a = std::max(a, 0.35);
        colorAsymmetry = a;
    } else if (h == Harmonics::kOdd) {
        a = 0;
        colorAsymmetry = 0;
        grAsymDepth = 0;
    }
    // An asymmetric curve adds a constant offset to the signal, so the DC blocker is on exactly
    // when one of the two biases is.
    colorDcBlock = (a > 0 || grAsymDepth > 0) ? 1 : 0;
    // UpdateDrift computes colorAsymmetry from this undrifted copy each time; scaling the drifted
    // value again would let the error build up.
    colorAsymmetryBase = a;

    SetupChannel(channel[0], threshold, ratio, attack, attackModifier, release, releaseModifier, color, mix);
    // The matrix and the Side copies are editor settings: read once, as the editor left them.
    const double matrix = LoadShared(msMode);
    const MsMode mode = ModeOf<MsMode>(matrix);
    if (mode == MsMode::kMidSide || mode == MsMode::kSideOnly) {
        SetupChannel(channel[1], LoadShared(sideThreshold), LoadShared(sideRatio), LoadShared(sideAttack),
                     LoadShared(sideAttackModifier), LoadShared(sideRelease), LoadShared(sideReleaseModifier),
                     LoadShared(sideColor), LoadShared(sideMix));
    } else {
        SetupChannel(channel[1], threshold, ratio, attack, attackModifier, release, releaseModifier, color, mix);
    }

    StoreShared(maxDrive, std::max(channel[0].drive, channel[1].drive));
    // A channel that the mode leaves out gets no colour, even if its own setting has drive.
    channel[0].colorActive = (channel[0].drive > 0 && mode != MsMode::kSideOnly) ? 1 : 0;
    channel[1].colorActive = (channel[1].drive > 0 && mode != MsMode::kMidOnly) ? 1 : 0;

    // The Opto always has this release; on the VCA it depends on the autoRelease switch, and the
    // other models ignore that switch.
    programRelease = (m == Model::kOpto || (m == Model::kVca && On(autoRelease))) ? 1 : 0;

    // Emphasis around the shaper; the -g design is the exact inverse of the +g one.
    emphasisOn = mc.emphasis == Emphasis::None ? 0 : 1;
    for (ChannelState& ch : channel) {
        switch (mc.emphasis) {
            case Emphasis::LowShelf:
                DesignLowShelf(ch.preEmphasis, mc.emphasisHz, mc.emphasisDb, fs);
                DesignLowShelf(ch.deEmphasis, mc.emphasisHz, -mc.emphasisDb, fs);
                break;
            case Emphasis::Peak:
                DesignPeak(ch.preEmphasis, mc.emphasisHz, mc.emphasisQ, mc.emphasisDb, fs);
                DesignPeak(ch.deEmphasis, mc.emphasisHz, mc.emphasisQ, -mc.emphasisDb, fs);
                break;
            // Plain coefficients replace the previous model's design, so none of it remains after
            // a change to a model without emphasis.
            case Emphasis::None:
                PassThrough(ch.preEmphasis);
                PassThrough(ch.deEmphasis);
                break;
        }
    }

    dcBlockCoef = std::exp(-2 * kPi * 8 / fs);  // 8 Hz corner

    // Sidechain high-pass; below 20 Hz nothing runs and the last design is kept.
    const int slopeIndex = WholeIndex(sidechainHpfSlope, 0, 3);
    scHpfOn = sidechainHpf >= 20 ? 1 : 0;
    // The stages add up to the slope: index 0 is the one-pole alone (6 dB per octave), 1 one
    // biquad (12), 2 biquad and one-pole (18), 3 two biquads (24).
    scHpfBiquad = slopeIndex >= 1 ? 1 : 0;
    scHpf24 = slopeIndex == 3 ? 1 : 0;
    scHpfOnePole = (slopeIndex == 0 || slopeIndex == 2) ? 1 : 0;
    if (On(scHpfOn)) {
        static constexpr double kStage1Q[4] = {0, 0.7071, 1.0, 0.5412};  // Butterworth 2, 3, 4
        // The tangent compensates for the bilinear transform's frequency warping, so the
        // one-pole's corner falls on the set frequency.
        const double t = std::tan(kPi * sidechainHpf / fs);
        for (ChannelState& ch : channel) {
            if (On(scHpfBiquad)) DesignHighpass(ch.scHpf1, sidechainHpf, kStage1Q[slopeIndex], fs);
            if (On(scHpf24)) DesignHighpass(ch.scHpf2, sidechainHpf, 1.3066, fs);
            if (On(scHpfOnePole)) {
                ch.scOnePoleA = 1 / (t + 1);
                ch.scOnePoleB = (t - 1) / (t + 1);
            }
        }
    }

    const double midDb = LoadShared(midGain), sideDb = LoadShared(sideGain);
    // Linking applies to left and right only. With the matrix in use it is 0, so Mid and Side keep
    // separate envelopes.
    linkAmount = mode == MsMode::kLeftRight ? stereoLink / 100 : 0;
    midGainLin = std::pow(10.0, midDb / 20);
    sideGainLin = std::pow(10.0, sideDb / 20);
    msListenEff = mode == MsMode::kLeftRight ? ValueOf(MsListen::kOff) : LoadShared(msListen);
    // A Mid or Side gain other than 0 dB needs the matrix even in left/right mode, so the mode
    // alone does not decide.
    matrixActive = (matrix > 0 || std::fabs(midDb) >= 1e-5 || std::fabs(sideDb) >= 1e-5) ? 1 : 0;
    outputGain = std::pow(10.0, output / 20);

    // Time constants of 1 s for the rise, 2 s for the fall and 0.3 s for the level-matching
    // powers: after one of them, 63 % of a step is done.
    activityRise = 1 - std::exp(-1 / fs);
    activityFall = 1 - std::exp(-1 / (2 * fs));
    autoGainSmooth = 1 - std::exp(-1 / (0.3 * fs));
    // 480 frames at 48 kHz. The minimum of 1 keeps ControlStep's division by it valid.
    glideFrames = std::max(1.0, std::round(kGainGlideSeconds * fs));

    SetupAnalog();
    SetupGrooveAndAccent();

    // Remembers the host's raw tempo, not the fallback. With 120 stored for an unusable tempo of
    // 0, ControlStep would see a difference each time and run Setup at every step.
    setupTempo = hostTempo;
    StoreShared(setupRequest, 0);
}

// ---- Analog model -------------------------------------------------------------------------

void CompressorEngine::SetupAnalog() {
    const double d = LoadShared(analogAmount) / 100;
    analogDepth = d;
    analogOn = d > 0 ? 1 : 0;

    // Tolerances depend only on the unit number and the depth.
    double s = ParkMillerNext(LoadShared(analogUnit) * 7919 + 1000);
    // Four draws in a fixed order, so one unit number always gives the same four tolerances. At
    // full depth the gain-reduction factors stay within 2.5 % of 1 and the gains within 0.15 dB; a
    // depth of 5 % leaves a twentieth of that.
    grTolerance0 = 1 + 0.025 * d * ParkMillerUniform(s);
    s = ParkMillerNext(s);
    grTolerance1 = 1 + 0.025 * d * ParkMillerUniform(s);
    s = ParkMillerNext(s);
    gainTolerance0 = std::pow(10.0, 0.15 * d * ParkMillerUniform(s) / 20);
    s = ParkMillerNext(s);
    gainTolerance1 = std::pow(10.0, 0.15 * d * ParkMillerUniform(s) / 20);

    const ModelCharacter& mc = CharacterOf(model);
    StoreShared(noiseFloorDb, mc.noiseFloorDb);
    noiseAmp = std::pow(10.0, noiseFloorDb / 20) * d * std::sqrt(3.0);  // uniform: RMS = amp / sqrt 3
    humAmp = std::pow(10.0, mc.humDb / 20) * d;
    rippleDepth = mc.rippleDepth * d;
    humPhaseInc = 2 * kPi * (On(LoadShared(mains60Hz)) ? 60.0 : 50.0) / sampleRate;
}

// Starts the random sequences from the unit number, so each restart repeats them. The added
// constants matter for unit 0: a Park-Miller generator that holds 0 stays at 0. A countdown of 0
// makes the next UpdateDrift draw new targets at once.
void CompressorEngine::SeedAnalog() {
    driftValue0 = driftValue1 = driftCountdown = humPhase = 0;
    const double unit = LoadShared(analogUnit);
    noiseRng0 = unit * 1009 + 12345;
    noiseRng1 = unit * 2003 + 54321;
    driftRng = unit * 31 + 777;
}

// Lets two values wander slowly towards random targets, n being the frames this step covers.
void CompressorEngine::UpdateDrift(double n) {
    driftCountdown -= n;
    if (driftCountdown <= 0) {
        const double s1 = ParkMillerNext(driftRng);
        const double s2 = ParkMillerNext(s1);
        const double s3 = ParkMillerNext(s2);
        driftTarget0 = ParkMillerUniform(s1);
        driftTarget1 = ParkMillerUniform(s2);
        driftRng = s3;
        driftCountdown = (ParkMillerUniform(s3) + 2) * sampleRate;  // every 1 to 3 s
    }
    // A 2 s time constant, taken over n frames in one go, so the speed of the drift does not
    // depend on the length of the step.
    const double k = std::exp(-n / (2 * sampleRate));
    driftValue0 += (driftTarget0 - driftValue0) * (1 - k);
    driftValue1 += (driftTarget1 - driftValue1) * (1 - k);
    // At full depth the threshold wanders by up to 0.3 dB either way. The colour bias changes by
    // up to a quarter of its base, and a base of 0 stays 0.
    thresholdDrift = analogDepth * 0.3 * driftValue0;
    if (colorAsymmetryBase > 0 && maxDrive > 0)
        colorAsymmetry = (analogDepth * 0.25 * driftValue1 + 1) * colorAsymmetryBase;
}

// ---- Learn --------------------------------------------------------------------------------

void CompressorEngine::StartLearn() {
    // A request during a running pass starts it over: the count, the elapsed time and the
    // histogram are all cleared here.
    StoreShared(learnRequest, 0);
    StoreShared(learnActive, 1);
    StoreShared(learnState, ValueOf(LearnState::kListening));
    StoreShared(learnElapsed, 0);
    learnCount = 0;
    const MsMode mode = ModeOf<MsMode>(LoadShared(msMode));
    // The side the pass is for is fixed at the start, so changing the mode or the edited side
    // during the pass does not move the result to the other threshold.
    learnTargetsSide = (mode == MsMode::kSideOnly || (mode == MsMode::kMidSide && On(LoadShared(editSide)))) ? 1 : 0;
    // Two bars, but at least 2 s: 4/4 at 120 BPM is 4 s, or 192000 frames at 48 kHz. Without a
    // valid tempo the pass lasts 2 s.
    const double twoBars = On(tempoValid) ? 2 * BeatsPerBar() * 60 / tempo * sampleRate : 0;
    StoreShared(learnDuration, std::max(2 * sampleRate, twoBars));
    std::fill(std::begin(learnHistogram), std::end(learnHistogram), 0.0);
}

// Finds the threshold at which the learned level would get learnTargetGr dB of reduction. It
// writes either a threshold or the no-signal state; in both cases the message stays for 4 s.
void CompressorEngine::FinishLearn() {
    if (learnCount < 0.2 * sampleRate) {
        StoreShared(learnState, ValueOf(LearnState::kNoSignal));
        StoreShared(learnMessageCountdown, 4 * sampleRate);
        return;
    }

    // The level that the loudest tenth of the signal exceeds.
    double sum = 0;
    // Adds up bins from the loudest down until they hold a tenth of the count. The stop at bin 1
    // ends the loop even if the sum falls short, so k never runs below the array.
    int k = kLearnBins - 1;
    for (;; --k) {
        sum += learnHistogram[k];
        if (sum >= 0.1 * learnCount || k == 1) break;
    }
    // The middle of the 0.5 dB bin: k = 160 gives -19.75 dB.
    const double l90 = 0.5 * k - 100 + 0.25;

    // A target that even the lowest threshold misses (Ratio 1:1, a very quiet programme) leaves
    // the threshold alone: -60 dB would compress hard at the next change of ratio or level.
    ChannelState& ch = channel[On(learnTargetsSide) ? 1 : 0];
    // The tests below borrow the channel's own threshold because StaticCurve reads it there, so
    // the old value is kept for the case that the target cannot be reached.
    const double channelThreshold = ch.threshold;
    ch.threshold = -60;
    // Written as a negated comparison so that a NaN result also counts as a miss.
    if (!(StaticCurve(*this, ch, l90) >= learnTargetGr)) {
        ch.threshold = channelThreshold;
        StoreShared(learnState, ValueOf(LearnState::kNoSignal));
        StoreShared(learnMessageCountdown, 4 * sampleRate);
        return;
    }

    // Bisection: a higher threshold means less reduction, so too much reduction moves lo up,
    // anything else moves hi down. Forty halvings of 60 dB go far beyond the 0.1 dB kept at the
    // end.
    double lo = -60, hi = 0;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        ch.threshold = mid;
        if (StaticCurve(*this, ch, l90) > learnTargetGr)
            lo = mid;
        else
            hi = mid;
    }
    // Five times the sum is ten times the midpoint, so this rounds to 0.1 dB: a sum of -47.46
    // gives -237.3, then -237 and T = -23.7.
    double T = std::floor((lo + hi) * 5 + 0.5) / 10;
    T = std::clamp(T, -60.0, 0.0);
    if (On(learnTargetsSide))
        StoreShared(sideThreshold, T);
    else
        threshold = T;

    // ControlStep calls this after its own check for Setup, so the make-up and the rounded
    // threshold take effect at the next control step. Until then ch.threshold holds the last value
    // tried.
    StoreShared(setupRequest, 1);
    learnPending.store(true, std::memory_order_release);
    StoreShared(learnState, ValueOf(LearnState::kThresholdSet));
    StoreShared(learnMessageCountdown, 4 * sampleRate);
}

// ---- Reset and per-block control ----------------------------------------------------------

void CompressorEngine::Reset() {
    // These are zero until Reset has run. With ln10 at 0, for instance, GrooveReleaseCoef would
    // return 1 and the envelope would never release.
    ln10 = kLn10;
    dbToNeper = kLn10 / 20;
    grFloor = 1e-9;
    peakFloor = 1e-10;
    powerFloor = 1e-12;
    dcFlushLevel = 1e-18;
    antiDenormal = 1e-20;

    StoreShared(ppq, 0);
    autoGainCorrection = 1;
    StoreShared(historyLastSlot, -1);
    // The next frame becomes a grid point, so ControlStep runs before any audio, and gainsSnap
    // makes that step set the gains directly.
    gridCountdown = 0;
    gainsSnap = 1;

    // A pass in progress ends without a result.
    StoreShared(learnRequest, 0);
    StoreShared(learnActive, 0);
    StoreShared(learnState, ValueOf(LearnState::kIdle));

    Setup();
    SeedAnalog();
    // Finite envelopes and filter memories survive a reset; only values that are not finite are
    // cleared.
    ForgetNonFinite();
}

// A NaN in recursive memory feeds itself and would silence or spoil the channel for good. Values
// that SeedAnalog has just set, or that the next control step sets, such as the gains, are not
// listed.
void CompressorEngine::ForgetNonFinite() {
    auto finite = [](double& v) {
        if (!std::isfinite(v)) StoreShared(v, 0);  // some are meters the editor reads
    };
    // The rings are long and nearly always all finite: looked through first with a test the
    // compiler runs over several values at once.
    auto finiteAll = [&](auto& values) {
        // v - v is +0 (no bit set) for every finite v, NaN for the others.
        uint64_t nonFinite = 0;
        for (const double v : values) nonFinite |= std::bit_cast<uint64_t>(v - v);
        if (nonFinite != 0)
            for (double& v : values) finite(v);
    };
    auto biquad = [&](Biquad& bq) {
        finite(bq.z1);
        finite(bq.z2);
    };
    auto sections = [&](auto& list) {
        for (AllpassSection& a : list) {
            finite(a.x1);
            finite(a.y1);
        }
    };
    for (ChannelState& ch : channel) {
        biquad(ch.scHpf1);
        biquad(ch.scHpf2);
        biquad(ch.preEmphasis);
        biquad(ch.deEmphasis);
        // grooveReleaseCoef is a coefficient but belongs here, because Setup does not compute it
        // again.
        for (double* v : {&ch.scOnePoleX1, &ch.scOnePoleY1, &ch.msState, &ch.peakState, &ch.grEnv, &ch.grEnvSlow,
                          &ch.grActivity, &ch.releaseStarted, &ch.grooveReleaseCoef})
            finite(*v);
        ColorState& c = ch.colorState;
        finite(c.dcX1);
        finite(c.dcY1);
        sections(c.up2);
        sections(c.down2);
        sections(c.up4);
        sections(c.down4);
        sections(c.up4Base);
        sections(c.down4Base);
    }
    for (double* v : {&prePower, &postPower, &levelOffset, &thresholdDrift, &driftTarget0, &driftTarget1, &grPeakMeter,
                      &grPeakAccum, &grPeakMeterMid, &grPeakMeterSide, &grPeakAccumMid, &grPeakAccumSide,
                      &clipIndicator, &historySlot, &historyIndex})
        finite(*v);
    finiteAll(grHistory);
    finiteAll(grHistorySlot);
    finiteAll(grHistoryCh1);
    finiteAll(learnHistogram);
}

void CompressorEngine::BeginBlock(int n) {
    BeginHostBlock(n);
    ControlStep(n);
}

// What follows the host's blocks, not the grid: the host's clock (it comes with each block),
// and the meters the editor and the host read once per block.
void CompressorEngine::BeginHostBlock(int n) {
    StoreShared(blockLength, n);

    // While the transport is stopped the host's position is not taken over, and ppq keeps the
    // engine's own value.
    if (On(transportRunning)) {
        StoreShared(ppq, ppqPosition);
        if (!On(prevTransport)) SeedAnalog();  // each start plays the same drift and noise
    }
    prevTransport = transportRunning;
    if (!std::isfinite(ppq)) StoreShared(ppq, 0);  // a clock that is no number is no musical time at all

    // The meters show the highest values since the previous host block. Publishing comes before
    // clearing, or they would read 0.
    StoreShared(grPeakMeter, grPeakAccum);
    StoreShared(grPeakMeterMid, grPeakAccumMid);
    StoreShared(grPeakMeterSide, grPeakAccumSide);
    grPeakAccum = grPeakAccumMid = grPeakAccumSide = 0;
}

// One step of the control, covering n frames; drift and countdowns advance by that amount. Setup
// comes first so that everything after it works with current values.
void CompressorEngine::ControlStep(double n) {
    // The stored signature starts at 0, so the first step runs Setup with a normal signature.
    // Changes smaller than 1e-5 are ignored.
    if (std::fabs(hostTempo - setupTempo) >= 1e-5 || std::fabs(timeSigNumerator - setupNumerator) >= 1e-5 ||
        std::fabs(timeSigDenominator - setupDenominator) >= 1e-5 || On(LoadShared(setupRequest))) {
        Setup();
    }
    StoreShared(setupNumerator, timeSigNumerator);
    StoreShared(setupDenominator, timeSigDenominator);

    // Quarter notes per frame, 1/24000 at 120 BPM and 48 kHz. tempo already holds the fallback for
    // an unusable host value.
    StoreShared(beatsPerSample, tempo / (sampleRate * 60));

    if (On(analogOn))
        UpdateDrift(n);
    else
        thresholdDrift = 0;

    levelOffsetOn = (std::fabs(thresholdDrift) < 1e-5 && !On(accentOn)) ? 0 : 1;

    // The start comes before the check for the end: it sets learnElapsed to 0, so a new pass
    // cannot be ended by the time of the previous one.
    if (On(LoadShared(learnRequest))) StartLearn();
    if (On(LoadShared(learnActive)) && learnElapsed >= learnDuration) {
        StoreShared(learnActive, 0);
        FinishLearn();
    }

    // Counted in frames but lowered by whole steps, so the value can end slightly below 0; 0 or
    // less means it is over.
    if (learnMessageCountdown > 0) StoreShared(learnMessageCountdown, learnMessageCountdown - n);
    if (clipIndicator > 0) StoreShared(clipIndicator, clipIndicator - n);

    // Channel 1 continues from the shared envelope when the link stops being full.
    if (linkAmount < 1 && prevLinkAmount >= 1) {
        channel[1].grEnv = channel[0].grEnv;
        channel[1].grEnvSlow = channel[0].grEnvSlow;
        channel[1].grActivity = channel[0].grActivity;
    }
    prevLinkAmount = linkAmount;

    // Slow trackers that silence sends towards 0 end there instead of in subnormals (a few
    // minutes of silence would get them there).
    for (ChannelState& ch : channel)
        if (ch.grActivity < grFloor) ch.grActivity = 0;
    // These are powers, so the flush level is squared: 1e-36.
    if (prePower < dcFlushLevel * dcFlushLevel) prePower = 0;
    if (postPower < dcFlushLevel * dcFlushLevel) postPower = 0;

    // The root of the power ratio is the amplitude factor that undoes the colour's change of
    // loudness: powers of 0.04 before and 0.09 after give 0.667. It is limited to 6 dB either way,
    // and the floor on postPower keeps near-silence from producing a random ratio.
    if (maxDrive > 0 && On(autoGain) && postPower > powerFloor)
        autoGainCorrection = std::clamp(std::sqrt(prePower / postPower), 0.5, 2.0);
    else
        autoGainCorrection = 1;

    const double g = outputGain;
    const ChannelState& c0 = channel[0];
    const ChannelState& c1 = channel[1];
    // Output acts on both paths, make-up only on the compressed one. The level correction applies
    // only to a channel with drive, since without drive there is nothing to correct.
    const double dry0 = (1 - c0.mixAmount) * g;
    const double dry1 = (1 - c1.mixAmount) * g;
    const double wet0 = g * c0.mixAmount * c0.makeupGain * (c0.drive > 0 ? autoGainCorrection : 1);
    const double wet1 = g * c1.mixAmount * c1.makeupGain * (c1.drive > 0 ? autoGainCorrection : 1);
    if (On(gainsSnap)) {
        // After a reset there is nothing to glide from.
        gainsSnap = 0;
        glideCountdown = 0;
        dryGain0 = dryTarget0 = dry0;
        dryGain1 = dryTarget1 = dry1;
        wetGain0 = wetTarget0 = wet0;
        wetGain1 = wetTarget1 = wet1;
    } else if (dry0 != dryTarget0 || dry1 != dryTarget1 || wet0 != wetTarget0 || wet1 != wetTarget1) {
        // A new value: from where the gains are now, the whole glide time to it.
        dryTarget0 = dry0, dryTarget1 = dry1, wetTarget0 = wet0, wetTarget1 = wet1;
        // The test above compares with the targets, not with the moving gains, so a glide under
        // way is not restarted while nothing changes. A new target during a glide starts from the
        // present gain, without a jump. From 1 to 0.5 in 480 frames each step is about -0.00104.
        const double perFrame = 1 / glideFrames;
        dryStep0 = (dry0 - dryGain0) * perFrame;
        dryStep1 = (dry1 - dryGain1) * perFrame;
        wetStep0 = (wet0 - wetGain0) * perFrame;
        wetStep1 = (wet1 - wetGain1) * perFrame;
        glideCountdown = glideFrames;
    }
}

}  // namespace orvel
