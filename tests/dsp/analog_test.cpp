/*
 * Pins down the engine's analog imperfections: channel tolerances, noise, hum, ripple and slow
 * drift. The tests write engine fields directly and call Setup to derive the rest, then use
 * BeginBlock, UpdateDrift or ProcessSample to move the generators on. These are seeded, so exact
 * values can be expected, but only if the calls keep their order and number.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine_fixture.h"

namespace orvel {
namespace {

using test::MakeEngine;

TEST(Analog, TolerancesOfUnitOne) {
    auto e = MakeEngine();
    e->analogAmount = 100;
    e->Setup();
    EXPECT_NEAR(e->grTolerance0, 0.978, 0.0005);
    EXPECT_NEAR(e->grTolerance1, 0.984, 0.0005);
    EXPECT_NEAR(e->gainTolerance0, 0.991, 0.0005);
    EXPECT_NEAR(e->gainTolerance1, 1.007, 0.0005);  // "about 1.01"
    // The first state is spelled out: (7919 + 1000) * 16807 mod (2^31 - 1).
    const double first = std::fmod(8919.0 * 16807.0, 2147483647.0);
    // The product is 149901633, below the modulus, so fmod leaves it alone. Dividing by half the
    // modulus gives 0.1396, and 1 + 0.025 * (0.1396 - 1) is about 0.9785.
    EXPECT_DOUBLE_EQ(e->grTolerance0, 1 + 0.025 * (first / 1073741823.5 - 1));

    e->analogAmount = 5;
    e->Setup();
    // The deviation scales with the amount: 5 % of -0.0215 is about -0.0011.
    EXPECT_NEAR(e->grTolerance0, 0.999, 0.0002);

    // Tolerances follow the unit number, not the instance: two engines with equal settings agree
    // exactly, and another unit differs.
    auto other = MakeEngine();
    other->analogAmount = 5;
    other->Setup();
    EXPECT_EQ(other->grTolerance0, e->grTolerance0);
    other->analogUnit = 2;
    other->Setup();
    EXPECT_NE(other->grTolerance0, e->grTolerance0);
}

TEST(Analog, LevelsByModel) {
    auto e = MakeEngine();
    e->type = 1;  // VCA
    e->Setup();
    // Uniform noise has an RMS of its peak divided by sqrt(3), hence the division. The depth of
    // 0.05 lowers the level by about 26 dB.
    EXPECT_NEAR(test::Db(e->noiseAmp / std::sqrt(3.0)), -96 + test::Db(0.05), 1e-9);
    EXPECT_NEAR(test::Db(e->humAmp), -112 + test::Db(0.05), 1e-9);
    EXPECT_NEAR(e->rippleDepth, 0.0005 * 0.05, 1e-15);
    EXPECT_DOUBLE_EQ(e->humPhaseInc, 2 * M_PI * 50 / 48000);

    e->twoTypeMode = false;
    e->type = 2;  // Vari-Mu
    e->mains60Hz = 1;
    // At full depth the 0.05 factor drops out, leaving the model's own levels.
    e->analogAmount = 100;
    e->Setup();
    EXPECT_EQ(e->noiseFloorDb, -86);
    EXPECT_NEAR(test::Db(e->humAmp), -98, 1e-9);
    EXPECT_NEAR(e->rippleDepth, 0.0015, 1e-15);
    EXPECT_DOUBLE_EQ(e->humPhaseInc, 2 * M_PI * 60 / 48000);
}

TEST(Analog, FirstDriftTargetsAfterSeeding) {
    auto e = MakeEngine();
    e->UpdateDrift(512);
    EXPECT_NEAR(e->driftTarget0, -0.987, 0.0005);
    EXPECT_NEAR(e->driftTarget1, -0.435, 0.0005);
    EXPECT_NEAR(e->driftCountdown / 48000, 2.06, 0.005);
    // Drift approaches its target with a time constant of two seconds. For 512 frames 1 - k is
    // about 0.0053, so the value moves from 0 to about -0.0053.
    const double k = std::exp(-512 / (2 * 48000.0));
    EXPECT_DOUBLE_EQ(e->driftValue0, e->driftTarget0 * (1 - k));
    EXPECT_DOUBLE_EQ(e->thresholdDrift, 0.05 * 0.3 * e->driftValue0);
}

TEST(Analog, FirstNoiseValue) {
    auto e = MakeEngine();
    e->BeginBlock(1);
    double L = 0, R = 0;
    ProcessSample(*e, L, R, 0, 0);
    EXPECT_NEAR(ParkMillerUniform(e->noiseRng0), -0.791, 0.0005);
}

TEST(Analog, ZeroDepthTurnsEverythingOff) {
    auto e = MakeEngine();
    e->analogAmount = 0;
    e->Setup();
    // Taken before BeginBlock, which would let drift shift the bias if the depth were not zero.
    const double asym = e->colorAsymmetry;
    e->BeginBlock(512);
    EXPECT_EQ(e->analogOn, 0);
    EXPECT_EQ(e->grTolerance0, 1);
    EXPECT_EQ(e->grTolerance1, 1);
    EXPECT_EQ(e->gainTolerance0, 1);
    EXPECT_EQ(e->gainTolerance1, 1);
    EXPECT_EQ(e->noiseAmp, 0);
    EXPECT_EQ(e->humAmp, 0);
    EXPECT_EQ(e->rippleDepth, 0);
    EXPECT_EQ(e->thresholdDrift, 0);
    EXPECT_EQ(e->levelOffsetOn, 0);
    EXPECT_EQ(e->colorAsymmetry, asym);
    // Silence stays silence.
    double L = 0, R = 0;
    ProcessSample(*e, L, R, 0, 0);
    EXPECT_EQ(L, 0);
    EXPECT_EQ(R, 0);
}

TEST(Analog, DriftModulatesTheColourBias) {
    auto e = MakeEngine();
    e->analogAmount = 100;
    e->Setup();
    const double base = e->colorAsymmetryBase;
    // With a base of zero, drift could not change the product and the last check would fail for
    // the wrong reason.
    ASSERT_GT(base, 0);
    e->BeginBlock(4800);
    EXPECT_DOUBLE_EQ(e->colorAsymmetry, (0.25 * e->driftValue1 + 1) * base);
    EXPECT_NE(e->colorAsymmetry, base);
}

// The generators' sequence over `frames` frames: noise states, hum phase and drift per sample.
// (The audio itself also carries envelope and filter memory, which a reset keeps.)
std::vector<double> Play(CompressorEngine& e, long frames) {
    std::vector<double> seq;
    test::Run(e, frames, 256, test::Sine(0.001, 440, 48000), [&](long, double, double) {
        seq.insert(seq.end(), {e.noiseRng0, e.noiseRng1, e.humPhase, e.thresholdDrift});
    });
    return seq;
}

TEST(Analog, ResetAndTransportStartReplayTheSameNoiseAndDrift) {
    auto e = MakeEngine();
    e->analogAmount = 100;
    e->Reset();
    const auto first = Play(*e, 96000);
    e->Reset();
    EXPECT_EQ(Play(*e, 96000), first);

    // Transport start: stop a while, then start twice from the same position.
    std::vector<double> starts[2];
    // The stop lets the generators run on, so the second pass begins from other states than the
    // first; only reseeding at the start can make both sequences equal.
    for (auto& run : starts) {
        e->transportRunning = 0;
        Play(*e, 5000);
        e->transportRunning = 1;
        e->ppqPosition = 8;
        e->BeginBlock(0);         // the block that sees the start reseeds
        e->transportRunning = 0;  // keep the clock free so both runs see the same positions
        run = Play(*e, 48000);
    }
    EXPECT_EQ(starts[0], starts[1]);
}

}  // namespace
}  // namespace orvel
