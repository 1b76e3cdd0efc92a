/*
 * Checks what BeginBlock does once per block, before any frame is processed: rerunning the set-up,
 * setting the output gains, handing over envelopes, following the host clock and latching the
 * meters. The tests write engine fields directly, call Setup where a parameter has changed, then
 * BeginBlock, and read the resulting state back. Where a test needs a settled envelope or an
 * advancing clock, test::Run feeds whole blocks through the engine first. The last test goes
 * through Reset instead, to change the sample rate.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace orvel {
namespace {

using test::MakeEngine;

// Setup rewrites `kneeDb`; a planted value tells whether a set-up ran since.
constexpr double kPlanted = -123;
bool SetupRanSincePlanting(const CompressorEngine& e) { return e.kneeDb != kPlanted; }

TEST(BlockControl, SetupRunsOnTempoOrTimeSignatureChangeOnly) {
    auto e = MakeEngine();
    e->BeginBlock(64);  // first block: adopts the time signature

    e->kneeDb = kPlanted;
    e->BeginBlock(64);
    EXPECT_FALSE(SetupRanSincePlanting(*e));

    e->timeSigNumerator = 3;
    e->BeginBlock(64);
    EXPECT_TRUE(SetupRanSincePlanting(*e));
    e->kneeDb = kPlanted;
    e->BeginBlock(64);
    EXPECT_FALSE(SetupRanSincePlanting(*e)) << "one change, one set-up";

    e->hostTempo = 120 + 5e-6;
    e->BeginBlock(64);
    EXPECT_FALSE(SetupRanSincePlanting(*e)) << "a change below 1e-5 BPM is no change";

    // The value planted before the tiny tempo step is still in place, because that step ran no
    // set-up.
    e->hostTempo = 121;
    e->BeginBlock(64);
    EXPECT_TRUE(SetupRanSincePlanting(*e));

    e->kneeDb = kPlanted;
    // A request forces a set-up with tempo and time signature unchanged; the block clears it, so
    // it is served once.
    e->setupRequest = 1;
    e->BeginBlock(64);
    EXPECT_TRUE(SetupRanSincePlanting(*e));
    EXPECT_EQ(e->setupRequest, 0);
}

TEST(BlockControl, ColourLoudnessCorrection) {
    auto e = MakeEngine();
    ASSERT_GT(e->maxDrive, 0);
    const struct {
        double pre, post, autoGain, color, expected;
    } cases[] = {
        {1, 4, 1, 30, 0.5},     {1, 100, 1, 30, 0.5},  // limited
        {100, 1, 1, 30, 2.0},                          // limited
        {1, 1e-12, 1, 30, 1.0},                        // silence through the colour stage
        {1, 4, 0, 30, 1.0},                            // Auto Gain off
        {1, 4, 1, 0, 1.0},                             // no colour
    };
    // The correction is the square root of pre over post, since both are powers: 1 over 4 gives
    // 0.5. It is held within 0.5 to 2, so 1 over 100 gives 0.5 rather than 0.1, and 100 over 1
    // gives 2 rather than 10.
    for (const auto& c : cases) {
        e->autoGain = c.autoGain;
        e->color = c.color;
        e->Setup();
        e->prePower = c.pre;
        e->postPower = c.post;
        e->BeginBlock(64);
        SCOPED_TRACE(testing::Message() << "pre " << c.pre << " post " << c.post);
        EXPECT_DOUBLE_EQ(e->autoGainCorrection, c.expected);
        const ChannelState& ch = e->channel[0];
        // A channel without drive is not coloured, so its wet gain takes no correction.
        const double corr = ch.drive > 0 ? c.expected : 1.0;
        EXPECT_DOUBLE_EQ(e->wetTarget0, e->outputGain * ch.mixAmount * ch.makeupGain * corr) << "where it glides to";
    }
}

TEST(BlockControl, OutputGainsFromMixOutputAndMakeup) {
    auto e = MakeEngine();
    e->mix = 25;
    e->output = -6;
    e->color = 0;
    e->msMode = 1;
    e->sideMix = 60;
    e->Setup();
    e->BeginBlock(64);
    const double g = std::pow(10.0, -6.0 / 20);
    // Mix 25 leaves 0.75 dry on channel 0. With M/S on, channel 1 follows sideMix instead: 60
    // leaves 0.4 dry. No frame has run yet, so the gains must already be in place.
    EXPECT_DOUBLE_EQ(e->dryGain0, 0.75 * g);
    EXPECT_DOUBLE_EQ(e->dryGain1, 0.4 * g);
    EXPECT_DOUBLE_EQ(e->wetGain0, g * 0.25 * e->channel[0].makeupGain);
    EXPECT_DOUBLE_EQ(e->wetGain1, g * 0.6 * e->channel[1].makeupGain);
}

TEST(BlockControl, LinkDropHandsChannelZerosEnvelopeOver) {
    auto e = MakeEngine();
    e->analogAmount = 0;
    e->Setup();
    test::Run(*e, 9600, 480, test::Sine(0.9, 500, 48000));
    // Without real gain reduction here, the equalities below would hold trivially as zero against
    // zero.
    ASSERT_GT(e->channel[0].grEnv, 5);
    EXPECT_EQ(e->channel[1].grEnv, 0) << "channel 1 rests while fully linked";
    EXPECT_EQ(e->channel[1].grEnvSlow, 0);

    e->stereoLink = 99;
    e->Setup();
    e->BeginBlock(480);
    EXPECT_EQ(e->channel[1].grEnv, e->channel[0].grEnv);
    EXPECT_EQ(e->channel[1].grEnvSlow, e->channel[0].grEnvSlow);
    EXPECT_EQ(e->channel[1].grActivity, e->channel[0].grActivity);
    EXPECT_EQ(e->prevLinkAmount, 0.99);
}

TEST(BlockControl, ClockFollowsTheHostWhileRunningAndRunsOnWhenStopped) {
    auto e = MakeEngine();
    e->transportRunning = 1;
    e->ppqPosition = 16;
    test::Run(*e, 480, 480, [](long, double& L, double& R) { L = R = 0; });
    // Quarter notes per frame: 480 frames at 120 BPM and 48 kHz advance the clock by 0.02.
    const double bps = 120.0 / (60 * 48000);
    EXPECT_NEAR(e->ppq, 16 + 480 * bps, 1e-9);

    e->ppqPosition = 32;  // relocated
    // A block of no frames takes over the host position without advancing it.
    e->BeginBlock(0);
    EXPECT_EQ(e->ppq, 32);

    e->transportRunning = 0;
    e->ppqPosition = 0;  // ignored while stopped
    test::Run(*e, 960, 480, [](long, double& L, double& R) { L = R = 0; });
    EXPECT_NEAR(e->ppq, 32 + 960 * bps, 1e-9);
}

TEST(BlockControl, MetersLatchAndCountdownsRunDown) {
    auto e = MakeEngine();
    e->grPeakAccum = 4;
    e->grPeakAccumMid = 3;
    e->grPeakAccumSide = 2;
    e->clipIndicator = 100;
    e->learnMessageCountdown = 10;
    e->BeginBlock(64);
    EXPECT_EQ(e->grPeakMeter, 4);
    EXPECT_EQ(e->grPeakMeterMid, 3);
    EXPECT_EQ(e->grPeakMeterSide, 2);
    EXPECT_EQ(e->grPeakAccum, 0);
    EXPECT_EQ(e->grPeakAccumMid, 0);
    EXPECT_EQ(e->grPeakAccumSide, 0);
    // Both countdowns drop by the block length and may end below zero: 100 - 64 = 36 and 10 - 64 =
    // -54.
    EXPECT_EQ(e->clipIndicator, 36);
    EXPECT_EQ(e->learnMessageCountdown, -54);
    e->BeginBlock(64);
    EXPECT_EQ(e->learnMessageCountdown, -54) << "only counted while positive";
    EXPECT_EQ(e->clipIndicator, -28);
    EXPECT_EQ(e->blockLength, 64);
}

TEST(BlockControl, SampleRateChangeRecomputesCoefficientsAndKeepsEnvelopes) {
    auto e = MakeEngine(44100);
    e->analogAmount = 0;
    e->Setup();
    test::Run(*e, 4410, 441, test::Sine(0.9, 500, 44100));
    const double env = e->channel[0].grEnv;
    const double attack44 = e->channel[0].attackCoef;

    e->sampleRate = 96000;
    e->Reset();
    EXPECT_EQ(e->channel[0].grEnv, env);
    // 125 / 16 ms is 750 frames at 96 kHz, in which the coefficient decays to a tenth.
    EXPECT_DOUBLE_EQ(e->channel[0].attackCoef, std::exp(-std::log(10.0) / (125.0 / 16 * 96)));
    EXPECT_NE(e->channel[0].attackCoef, attack44);
    EXPECT_DOUBLE_EQ(e->dcBlockCoef, std::exp(-2 * M_PI * 8 / 96000));
    EXPECT_DOUBLE_EQ(e->humPhaseInc, 2 * M_PI * 50 / 96000);
}

}  // namespace
}  // namespace orvel
