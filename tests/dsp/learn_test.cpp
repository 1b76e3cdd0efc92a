/*
 * Exercises the learn pass, which measures programme level and derives the threshold that gives a
 * requested gain reduction. BeginBlock consumes learnRequest, fixes the pass length and chooses
 * which threshold to set; FinishLearn then turns learnHistogram and learnCount into a result.
 * learnState reads 1 during a pass, 2 after a result, 3 when none was found and 0 after a cancel
 * or reset. Some tests fill the histogram by hand and call FinishLearn directly, which checks the
 * arithmetic apart from the level detector; others run audio through the engine.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace orvel {
namespace {

using test::MakeEngine;

// Puts `count` samples into the bin whose centre is `levelDb`.
void FillHistogram(CompressorEngine& e, double levelDb, double count) {
    // Cleared first so that the one filled bin and learnCount agree; the level is found as a share
    // of that count.
    std::fill(std::begin(e.learnHistogram), std::end(e.learnHistogram), 0.0);
    // Bins are 0.5 dB wide from -100 dB up: -11.75 gives 88.25 * 2 = 176.5, so bin 176, spanning
    // -12 to -11.5 dB.
    e.learnHistogram[static_cast<int>(std::floor((levelDb + 100) * 2))] = count;
    e.learnCount = count;
}

// Results land on tenths of a dB. With a hard knee at 4:1, overshoot is target / 0.75: 3.5 needs
// 4.667 dB, and -11.75 - 4.667 = -16.417 becomes -16.4. In the floor case 4.25 * 0.75 is exactly
// 3.1875, so -60 still counts as reached.
TEST(Learn, ThresholdForTheTargetReduction) {
    const struct {
        double type, target, l90, expected;
    } cases[] = {
        {1, 3.5, -11.75, -16.4},   // VCA, hard knee
        {0, 3.0, -11.75, -15.7},   // Opto, 10 dB knee
        {1, 3.1875, -55.75, -60},  // just reachable at the floor
        {1, 1, -0.25, -1.6},       // the loudest bin
    };
    for (const auto& c : cases) {
        auto e = MakeEngine();
        e->type = c.type;
        e->learnTargetGr = c.target;
        e->Setup();
        FillHistogram(*e, c.l90, e->sampleRate);
        e->FinishLearn();
        SCOPED_TRACE(testing::Message() << "type " << c.type << " target " << c.target);
        EXPECT_NEAR(e->threshold, c.expected, 1e-9);
        EXPECT_EQ(e->learnState, 2);
        EXPECT_TRUE(e->learnPending);
        EXPECT_EQ(e->setupRequest, 1);
        EXPECT_EQ(e->learnMessageCountdown, 4 * e->sampleRate);
    }
}

TEST(Learn, LoudestTenthSetsTheLevel) {
    auto e = MakeEngine();
    e->type = 1;
    e->learnTargetGr = 3;
    e->Setup();
    std::fill(std::begin(e->learnHistogram), std::end(e->learnHistogram), 0.0);
    e->learnHistogram[100] = 90000;  // -50 dB
    e->learnHistogram[170] = 9000;   // -15 dB
    e->learnHistogram[190] = 1000;   // -5 dB: only 1 % of the signal
    // A tenth is 10000 samples: the top bin supplies 1000 and bin 170 the other 9000, so the count
    // is met exactly there.
    e->learnCount = 100000;
    e->FinishLearn();
    // L90 is the centre of bin 170 (-14.75 dB); 3 dB at 4:1 needs 4 dB of overshoot.
    EXPECT_NEAR(e->threshold, -18.8, 1e-9);
}

// A pass lasts two bars but at least 2 s: 3/4 at 60 BPM gives 2 * 3 = 6 s, while 4/4 at 300 BPM
// would give 1.6 s and is raised to 2. No tempo also gives 2 s, and a 0/0 signature counts as 4/4.
TEST(Learn, PassLength) {
    const struct {
        double tempo, num, den, seconds;
    } cases[] = {
        {120, 4, 4, 4}, {300, 4, 4, 2}, {0, 4, 4, 2}, {60, 3, 4, 6}, {90, 0, 0, 2 * 4 * 60 / 90.0},
    };
    for (const auto& c : cases) {
        auto e = MakeEngine();
        e->hostTempo = c.tempo;
        e->timeSigNumerator = c.num;
        e->timeSigDenominator = c.den;
        e->learnRequest = 1;
        e->BeginBlock(32);
        SCOPED_TRACE(testing::Message() << c.tempo << " BPM " << c.num << "/" << c.den);
        EXPECT_EQ(e->learnRequest, 0);
        EXPECT_EQ(e->learnActive, 1);
        EXPECT_EQ(e->learnState, 1);
        EXPECT_NEAR(e->learnDuration, c.seconds * 48000, 1e-6);
    }
}

TEST(Learn, SilenceReportsNoSignalAndKeepsTheThreshold) {
    auto e = MakeEngine();
    e->hostTempo = 0;
    e->learnRequest = 1;
    e->learnHistogram[150] = 7;  // leftovers of an earlier pass are cleared at the start
    test::Run(*e, 2 * 48000 + 512, 512, [](long, double& L, double& R) { L = R = 0; });
    EXPECT_EQ(e->learnActive, 0);
    EXPECT_EQ(e->learnState, 3);
    // Slightly under 4 s, because the run goes on past the end of the pass.
    EXPECT_GT(e->learnMessageCountdown, 3.9 * 48000);
    EXPECT_EQ(e->threshold, -18);
    EXPECT_FALSE(e->learnPending);
    EXPECT_EQ(e->learnHistogram[150], 0);
}

// A target that no threshold down to -60 dB reaches leaves the threshold where it was and is
// reported as a pass without signal; -60 dB would compress hard after a change of ratio or level.
TEST(Learn, UnreachableTargetKeepsTheThreshold) {
    const struct {
        double type, ratio, target, l90;
        bool side;
        const char* why;
    } cases[] = {
        {1, 0, 3, -11.75, false, "VCA 1:1"},
        {0, 0, 1, -0.25, false, "Opto 1:1"},
        {1, 4, 12, -78.75, false, "too quiet for any threshold"},
        {1, 4, 3, -58.25, false, "a threshold of -60 dB gives less than the target"},
        {1, 0, 3, -11.75, true, "the Side at 1:1"},
    };
    for (const auto& c : cases) {
        auto e = MakeEngine();
        e->type = c.type;
        e->ratio = c.ratio;
        e->msMode = c.side ? 3 : 0;
        e->sideRatio = c.ratio;
        e->learnTargetGr = c.target;
        e->learnTargetsSide = c.side ? 1 : 0;
        e->Setup();
        // Read after Setup, so the later comparison shows that the installed threshold did not
        // move either.
        const double channelThreshold = e->channel[c.side ? 1 : 0].threshold;
        FillHistogram(*e, c.l90, e->sampleRate);
        e->FinishLearn();
        SCOPED_TRACE(c.why);
        EXPECT_EQ(e->threshold, -18);
        EXPECT_EQ(e->sideThreshold, -18);
        EXPECT_EQ(e->channel[c.side ? 1 : 0].threshold, channelThreshold);
        EXPECT_EQ(e->learnState, 3);
        EXPECT_EQ(e->learnMessageCountdown, 4 * e->sampleRate);
        EXPECT_FALSE(e->learnPending);
        EXPECT_EQ(e->setupRequest, 0);
    }
}

TEST(Learn, ListensToTheProgrammeAndInstallsTheResult) {
    auto e = MakeEngine();
    e->type = 1;  // VCA, 4:1, hard knee
    e->hostTempo = 0;
    e->analogAmount = 0;
    e->learnTargetGr = 3;
    e->Setup();
    e->learnRequest = 1;
    // A sine at -9.8 dBFS peak: its level sits in the bin centred on -9.75 dB.
    test::Run(*e, 2 * 48000 + 1024, 512, test::Sine(test::FromDb(-9.8), 1000, 48000));
    EXPECT_EQ(e->learnState, 2);
    EXPECT_TRUE(e->learnPending);
    // The bin centre less 4 dB of overshoot is -13.75; the tolerance allows for a measured level.
    EXPECT_NEAR(e->threshold, -13.8, 0.15);
    const double learned = e->threshold;
    e->BeginBlock(512);  // the requested set-up installs it
    EXPECT_EQ(e->channel[0].threshold, learned);
    EXPECT_EQ(e->setupRequest, 0);
}

TEST(Learn, SideChannelInMidSide) {
    auto e = MakeEngine();
    e->msMode = 1;
    e->editSide = 1;
    e->type = 1;
    e->Setup();
    e->learnRequest = 1;
    e->BeginBlock(16);
    EXPECT_EQ(e->learnTargetsSide, 1);
    // Must follow BeginBlock, since starting a pass clears the histogram.
    FillHistogram(*e, -11.75, 48000);
    e->learnTargetGr = 3.5;
    e->FinishLearn();
    EXPECT_NEAR(e->sideThreshold, -16.4, 1e-9);
    EXPECT_EQ(e->threshold, -18);

    // editSide is still 1 here, yet these modes ignore it.
    for (double ms : {0.0, 2.0}) {
        e->msMode = ms;
        e->learnRequest = 1;
        e->BeginBlock(16);
        EXPECT_EQ(e->learnTargetsSide, 0) << ms;
    }
    // Mode 3 learns for the Side whatever editSide says.
    e->msMode = 3;
    e->editSide = 0;
    e->learnRequest = 1;
    e->BeginBlock(16);
    EXPECT_EQ(e->learnTargetsSide, 1);
}

TEST(Learn, CancelAndResetEndAPassWithoutResult) {
    auto e = MakeEngine();
    e->hostTempo = 0;
    e->learnRequest = 1;
    auto loud = test::Sine(0.5, 1000, 48000);
    test::Run(*e, 48000, 512, loud);
    ASSERT_EQ(e->learnActive, 1);
    // The editor's second press.
    e->learnActive = 0;
    e->learnState = 0;
    // Long enough for a whole 2 s pass, so one that had survived the cancel would finish and show
    // a result.
    test::Run(*e, 2 * 48000, 512, loud);
    EXPECT_EQ(e->learnState, 0);
    EXPECT_EQ(e->threshold, -18);
    EXPECT_FALSE(e->learnPending);

    e->learnRequest = 1;
    test::Run(*e, 48000, 512, loud);
    e->Reset();
    EXPECT_EQ(e->learnActive, 0);
    EXPECT_EQ(e->learnState, 0);
    test::Run(*e, 2 * 48000, 512, loud);
    EXPECT_EQ(e->threshold, -18);
}

}  // namespace
}  // namespace orvel
