/*
 * Pins the engine's stored values at three moments: after construction, after Reset and after
 * Setup. Construction supplies the user-facing defaults but leaves the derived constants at zero.
 * Reset fills those constants and clears the learn flags, while envelopes, detector states and
 * history survive it. Setup turns the type selector into the model in force. Tests that need a
 * ready engine take it from MakeEngine, which sets the sample rate and calls Reset.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace orvel {
namespace {

// Built with make_unique instead of MakeEngine, whose Reset would fill ln10 and the other
// constants before they are checked for zero.
TEST(EngineRecord, ConstructionDefaults) {
    auto e = std::make_unique<CompressorEngine>();
    EXPECT_TRUE(e->twoTypeMode);
    EXPECT_EQ(e->threshold, -18);
    EXPECT_EQ(e->ratio, 4);
    EXPECT_EQ(e->attack, 5);
    EXPECT_EQ(e->release, 4);
    EXPECT_EQ(e->color, 30);
    EXPECT_EQ(e->mix, 100);
    EXPECT_EQ(e->sidechainHpf, 80);
    EXPECT_EQ(e->autoGain, 1);
    EXPECT_EQ(e->stereoLink, 100);
    EXPECT_EQ(e->attackMs, 10);
    EXPECT_EQ(e->releaseMs, 200);
    EXPECT_EQ(e->sidechainHpfSlope, 1);
    EXPECT_EQ(e->learnTargetGr, 3);
    EXPECT_EQ(e->analogAmount, 5);
    EXPECT_EQ(e->analogUnit, 1);
    EXPECT_EQ(e->swing, 50);
    EXPECT_EQ(e->softClip, 1);
    EXPECT_EQ(e->sideThreshold, -18);
    EXPECT_EQ(e->sideRatio, 4);
    EXPECT_EQ(e->sideAttack, 5);
    EXPECT_EQ(e->sideRelease, 4);
    EXPECT_EQ(e->sideColor, 30);
    EXPECT_EQ(e->sideMix, 100);
    EXPECT_EQ(e->sampleRate, 48000);
    EXPECT_EQ(e->hostTempo, 120);
    EXPECT_EQ(e->timeSigNumerator, 4);
    EXPECT_EQ(e->timeSigDenominator, 4);
    EXPECT_EQ(e->tempo, 120);
    EXPECT_EQ(e->midGainLin, 1);
    EXPECT_EQ(e->sideGainLin, 1);
    EXPECT_EQ(e->outputGain, 1);
    EXPECT_EQ(e->grTolerance0, 1);
    EXPECT_EQ(e->gainTolerance1, 1);
    EXPECT_EQ(e->accentPeriodBeats, 1);
    EXPECT_EQ(e->autoGainCorrection, 1);
    EXPECT_EQ(e->historyLastSlot, -1);
    EXPECT_FALSE(e->learnPending);

    const double halfband[6] = {0.12073211751675449, 0.6632020224193995, 0.3903621872345006,
                                0.890786832653497,   0.199467348395826,  0.671490824412403};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e->halfbandCoef[i], halfband[i]);

    // Constants wait for the first reset.
    EXPECT_EQ(e->ln10, 0);
    EXPECT_EQ(e->dbToNeper, 0);
    EXPECT_EQ(e->antiDenormal, 0);
    for (const ChannelState& ch : e->channel) {
        EXPECT_EQ(ch.grEnv, 0);
        EXPECT_EQ(ch.scHpf1.b0, 0);
        EXPECT_EQ(ch.colorState.down2[3].y1, 0);
    }
}

TEST(EngineRecord, ResetSetsConstantsAndKeepsSignalMemory) {
    auto e = test::MakeEngine();
    // Leave traces in the signal memory, then reset.
    test::Run(*e, 4800, 480, test::Sine(1.0, 1000, 48000));
    e->learnHistogram[17] = 5;
    const double env0 = e->channel[0].grEnv, ms0 = e->channel[0].msState;
    const double ms1 = e->channel[1].msState, peak1 = e->channel[1].peakState;
    const double hist = e->grHistory[static_cast<int>(e->historyIndex)];
    // With the envelope still at zero, a kept value and a cleared one would look the same. A 0 dB
    // sine over the -18 dB threshold at 4:1 heads for 0.75 * 18 = 13.5 dB, well past 1.
    ASSERT_GT(env0, 1);
    // Raised by hand so that the zeros expected after Reset prove clearing.
    e->learnRequest = e->learnActive = 1;
    e->learnState = 1;

    e->Reset();
    EXPECT_DOUBLE_EQ(e->ln10, std::log(10.0));
    EXPECT_DOUBLE_EQ(e->dbToNeper, std::log(10.0) / 20);
    EXPECT_EQ(e->grFloor, 1e-9);
    EXPECT_EQ(e->peakFloor, 1e-10);
    EXPECT_EQ(e->powerFloor, 1e-12);
    EXPECT_EQ(e->dcFlushLevel, 1e-18);
    EXPECT_EQ(e->antiDenormal, 1e-20);
    EXPECT_EQ(e->ppq, 0);
    EXPECT_EQ(e->historyLastSlot, -1);
    EXPECT_EQ(e->learnRequest, 0);
    EXPECT_EQ(e->learnActive, 0);
    EXPECT_EQ(e->learnState, 0);

    // Compared exactly, because Reset has to leave these alone, not rebuild them.
    EXPECT_EQ(e->channel[0].grEnv, env0);
    EXPECT_EQ(e->channel[0].msState, ms0);
    EXPECT_EQ(e->channel[1].msState, ms1);
    EXPECT_EQ(e->channel[1].peakState, peak1);
    EXPECT_EQ(e->learnHistogram[17], 5);
    EXPECT_EQ(e->grHistory[static_cast<int>(e->historyIndex)], hist);
}

TEST(EngineRecord, TwoTypeModeMapsTypeToOptoOrVca) {
    auto e = test::MakeEngine();
    const struct {
        bool twoType;
        double type;
        double model;
    } cases[] = {
        {true, 0, 0}, {true, 1, 3}, {true, 4, 3}, {false, 1, 1}, {false, 4, 4}, {false, 5, 5},
    };
    // One engine serves every case, so Setup must derive the model afresh each time, with nothing
    // left from the case before.
    for (const auto& c : cases) {
        e->twoTypeMode = c.twoType;
        e->type = c.type;
        e->Setup();
        EXPECT_EQ(e->model, c.model) << "type " << c.type << " twoType " << c.twoType;
    }
}

}  // namespace
}  // namespace orvel
