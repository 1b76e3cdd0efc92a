/*
 * Checks everything that follows the host's tempo: note values turned into times, a release that
 * ends on a beat grid, and a level accent on chosen beats. Setup() derives the times and switches,
 * BeginBlock() provides beatsPerSample, and only then do the tests place the song position in ppq
 * and call the gain or accent functions directly. Positions count quarter notes. At the 120 BPM
 * used here one beat is 500 ms, or 24000 samples at 48 kHz.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace orvel {
namespace {

using test::MakeEngine;

TEST(Tempo, OutOfRangeTempoFallsBackToMilliseconds) {
    // One value just below the accepted range and one above it. Groove and accent are both
    // requested, so their switches reading 0 shows that they were refused.
    for (double bpm : {19.9, 1000.0}) {
        auto e = MakeEngine();
        e->hostTempo = bpm;
        e->groove = 1;
        e->accent = 3;
        e->attackMs = 7;
        e->releaseMs = 300;
        e->Setup();
        SCOPED_TRACE(bpm);
        EXPECT_EQ(e->tempoValid, 0);
        EXPECT_EQ(e->syncActive, 0);
        EXPECT_EQ(e->tempo, 120);
        EXPECT_EQ(e->channel[0].attackMsEff, 7);
        EXPECT_EQ(e->channel[0].releaseMsEff, 300);
        EXPECT_EQ(e->grooveOn, 0);
        EXPECT_EQ(e->accentOn, 0);
        // The beat clock still advances at the substitute 120 BPM, 1/24000 beat per sample, so the
        // increment is never zero or taken from the rejected tempo.
        e->BeginBlock(64);
        EXPECT_DOUBLE_EQ(e->beatsPerSample, 120.0 / (60 * 48000));
    }
}

TEST(Tempo, MillisecondModeKeepsTheAccent) {
    auto e = MakeEngine();
    // Millisecond times end the sync, and groove with it since it needs a release note value; the
    // accent needs only a valid tempo.
    e->timeMode = 1;
    e->groove = 1;
    e->accent = 3;
    e->Setup();
    EXPECT_EQ(e->tempoValid, 1);
    EXPECT_EQ(e->syncActive, 0);
    EXPECT_EQ(e->grooveOn, 0);
    EXPECT_EQ(e->accentOn, 1);
    EXPECT_EQ(e->channel[0].attackMsEff, 10);
}

TEST(Tempo, NoteValueTimes) {
    auto e = MakeEngine();
    e->twoTypeMode = false;
    struct Case {
        double type, attack, attackMod, release, releaseMod;
        double attackMs, releaseMs, releaseBeats;
    };
    // A 1/n note lasts 2000/n ms, so 1/8 is 250 ms or 0.5 beat. Modifier 1 is dotted (times 1.5)
    // and 2 a triplet (times 2/3): the 1/4 triplet gives 333.3 ms and 2/3 beat. Fast attack
    // positions are fixed times such as 0.2 ms and take no modifier.
    const Case cases[] = {
        {0, 1, 0, 4, 0, 125.0 / 64, 250, 0.5},  // Opto has no Fast: 1/1024
        {3, 1, 1, 4, 0, 0.2, 250, 0.5},         // VCA Fast 2 ignores the modifier
        {5, 2, 2, 0, 0, 0.8, 125.0 / 8, 1.0 / 32},
        {3, 9, 0, 7, 1, 125, 3000, 6},  // 1/1 dotted
        {3, 3, 1, 5, 2, 125.0 / 64 * 1.5, 500.0 * 2 / 3, 2.0 / 3},
        {2, 8, 0, 3, 0, 62.5, 125, 0.25},
    };
    for (const Case& c : cases) {
        e->type = c.type;
        e->attack = c.attack;
        e->attackModifier = c.attackMod;
        e->release = c.release;
        e->releaseModifier = c.releaseMod;
        e->Setup();
        SCOPED_TRACE(testing::Message() << "type " << c.type << " attack " << c.attack << " release " << c.release);
        EXPECT_NEAR(e->channel[0].attackMsEff, c.attackMs, 1e-12);
        EXPECT_NEAR(e->channel[0].releaseMsEff, c.releaseMs, 1e-9);
        EXPECT_NEAR(e->channel[0].releaseBeats, c.releaseBeats, 1e-12);
        // Half the release note is the shortest release that groove accepts before it moves on to
        // a later grid point.
        EXPECT_NEAR(e->channel[0].minGrooveBeats, c.releaseBeats / 2, 1e-12);
    }
}

TEST(Tempo, ReleaseBeatsSurviveMillisecondMode) {
    auto e = MakeEngine();
    e->release = 7;
    e->Setup();
    e->timeMode = 1;
    e->release = 0;
    e->Setup();
    // Still the whole note of the first Setup(). Had the second one recomputed it, release 0 would
    // have given 1/32 beat.
    EXPECT_EQ(e->channel[0].releaseBeats, 4);
}

// Samples until the envelope's distance to its target shrinks to a tenth.
double SamplesForCoef(double coef) { return -std::log(10.0) / std::log(coef); }

TEST(Groove, ReleaseLandsOnTheNextGridPoint) {
    auto e = MakeEngine();
    e->groove = 1;
    e->release = 4;  // 1/8 at 120 BPM: P = 1, minimum 0.25
    e->Setup();
    e->BeginBlock(1);
    ChannelState& ch = e->channel[0];

    // Each period P has a point at its start and one at the swing percentage: 10.0 and 10.5 at 50,
    // 10.0 and 10.6 at 60. From 10.1 the release runs 0.4 beat to 10.5; from 10.3 that point is
    // only 0.2 away, under the minimum of 0.25, so it runs 0.7 to 11.0.
    const struct {
        double ppq, swing, beats;
    } cases[] = {
        {10.1, 50, 0.4},   {10.3, 50, 0.7},  // 10.5 is nearer than half a step: 11.0
        {10.0, 60, 0.6},                     // swung split at 0.6
        {10.55, 60, 0.45},                   // the split is 0.05 away: on to the next point
        {10.7, 60, 0.3},
    };
    for (const auto& c : cases) {
        e->swing = c.swing;
        e->Setup();
        e->ppq = c.ppq;
        SCOPED_TRACE(testing::Message() << "ppq " << c.ppq << " swing " << c.swing);
        // The coefficient is meant to cover nine tenths of the way by the grid point;
        // SamplesForCoef turns it back into that distance.
        EXPECT_NEAR(SamplesForCoef(GrooveReleaseCoef(*e, ch)), c.beats / e->beatsPerSample, 1e-6);
    }
    e->swing = 50;
    e->Setup();
    e->ppq = 10.1;
    // 0.4 beat * 24000 samples per beat.
    EXPECT_NEAR(SamplesForCoef(GrooveReleaseCoef(*e, ch)), 9600, 1e-6);

    // A grid point a few samples away still takes 16 samples.
    e->release = 0;  // 1/128: P = 1/16, minimum 1/64
    e->Setup();
    // Must follow Setup(), which would restore 1/64. With that minimum, a point two samples away
    // would be skipped and the 16-sample floor never reached.
    ch.minGrooveBeats = 0;
    e->ppq = 0.0625 - 2 * e->beatsPerSample;
    EXPECT_NEAR(SamplesForCoef(GrooveReleaseCoef(*e, ch)), 16, 1e-9);
}

TEST(Groove, CoefficientIsFixedForTheWholeReleasePhase) {
    auto e = MakeEngine();
    e->type = 1;
    e->groove = 1;
    e->Setup();
    e->BeginBlock(1);
    ChannelState& ch = e->channel[0];
    e->ppq = 10.1;
    // The last argument is the detector level in dB: 0 lies above the threshold and starts an
    // attack, -100 lies far below and starts the release.
    ComputeGain(*e, ch, 0);     // attack: 18 dB over the threshold
    ComputeGain(*e, ch, -100);  // first release sample
    const double coef = ch.grooveReleaseCoef;
    EXPECT_EQ(ch.releaseStarted, 1);
    EXPECT_NEAR(SamplesForCoef(coef), 9600, 1e-6);
    // Worked out afresh here, the release would skip 10.5, only 0.05 beat away, and take 0.55 beat
    // or 13200 samples. The unchanged value shows that the position is read once per release.
    e->ppq = 10.45;
    ComputeGain(*e, ch, -100);
    EXPECT_EQ(ch.grooveReleaseCoef, coef);
    // A new attack re-arms it.
    ComputeGain(*e, ch, 0);
    EXPECT_EQ(ch.releaseStarted, 0);
    // ppq is still 10.45, so this release computes its own coefficient instead of reusing the one
    // for 10.1.
    ComputeGain(*e, ch, -100);
    EXPECT_NE(ch.grooveReleaseCoef, coef);
}

TEST(Accent, GridTargets) {
    auto e = MakeEngine();
    e->accent = 3;
    struct Case {
        double target, num, den;
        double period, offset;
    };
    // Target 0 repeats on every beat, 1 once per bar, 2 every second beat starting from beat 1. A
    // bar is num * 4 / den quarter notes, so 6/8 gives 3; a missing signature of 0/0 counts as 4/4
    // and does not divide by zero.
    const Case cases[] = {
        {0, 4, 4, 1, 0}, {2, 4, 4, 2, 1}, {1, 3, 4, 3, 0}, {1, 6, 8, 3, 0}, {1, 0, 0, 4, 0},
    };
    for (const Case& c : cases) {
        e->accentTarget = c.target;
        e->timeSigNumerator = c.num;
        e->timeSigDenominator = c.den;
        e->Setup();
        SCOPED_TRACE(testing::Message() << "target " << c.target << " " << c.num << "/" << c.den);
        EXPECT_EQ(e->accentPeriodBeats, c.period);
        EXPECT_EQ(e->accentOffsetBeats, c.offset);
    }

    // "2 + 4" in 4/4: full on beats 1 and 3 (counting the bar start as 0), off on 0 and 2.
    e->accentTarget = 2;
    e->timeSigNumerator = e->timeSigDenominator = 4;
    e->Setup();
    // 0.05 beat after the beat lies on the flat top of the window. Beats 5 and 7 fall in the
    // second bar and check the repetition.
    for (double beat : {1.0, 3.0, 5.0, 7.0}) EXPECT_EQ(AccentWindow(*e, beat + 0.05), 1) << beat;
    for (double beat : {0.0, 2.0, 4.0}) EXPECT_EQ(AccentWindow(*e, beat + 0.05), 0) << beat;
}

TEST(Accent, WindowShapeIsContinuousAndZeroAtBothEnds) {
    auto e = MakeEngine();
    e->accent = 6;
    e->Setup();
    // The window opens 1/16 beat before the target, stands at 1 on it and is back at 0 a quarter
    // beat after; the two 0.5 values are the midpoints of its ramps.
    EXPECT_EQ(AccentWindow(*e, 5 - 0.0625), 0);
    EXPECT_EQ(AccentWindow(*e, 5.25), 0);
    EXPECT_EQ(AccentWindow(*e, 5.0), 1);
    EXPECT_NEAR(AccentWindow(*e, 5 - 0.03125), 0.5, 1e-12);
    EXPECT_NEAR(AccentWindow(*e, 5.1875), 0.5, 1e-12);
    double prev = AccentWindow(*e, 4.5), biggestJump = 0;
    // The steeper ramp covers 0 to 1 in 0.0625 beat, about 0.0016 per step on average, so a limit
    // of 0.01 passes the ramps and catches a jump.
    for (double u = 4.5; u < 5.5; u += 1e-4) {
        const double w = AccentWindow(*e, u);
        biggestJump = std::max(biggestJump, std::fabs(w - prev));
        prev = w;
    }
    EXPECT_LT(biggestJump, 0.01);

    e->accent = 0;
    e->Setup();
    EXPECT_EQ(AccentWindow(*e, 5.0), 0);
}

TEST(Accent, LowersTheLevelOnTheTarget) {
    auto e = MakeEngine();
    e->accent = 4;
    e->analogAmount = 0;
    e->Setup();
    e->BeginBlock(1);
    EXPECT_EQ(e->levelOffsetOn, 1);
    e->ppq = 2.05;
    double L = 0.1, R = 0.1;
    ProcessSample(*e, L, R, 0, 0);
    // The offset has the opposite sign of the accent: 4 dB at full window becomes -4.
    EXPECT_EQ(e->levelOffset, -4);
}

}  // namespace
}  // namespace orvel
