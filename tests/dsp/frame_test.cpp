// The per-sample frame: stereo link, the M/S channel roles, and the gain-reduction
// history that the editor draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace orvel {
namespace {

// A plain engine whose output is the input times the gain: no analog model, colour,
// make-up or soft clip.
std::unique_ptr<CompressorEngine> PlainEngine(double type, double link) {
    auto e = std::make_unique<CompressorEngine>();
    e->type = type;  // two-type mode: 0 Opto, 1 VCA
    e->stereoLink = link;
    e->analogAmount = 0;
    e->color = e->sideColor = 0;
    e->autoGain = 0;
    e->softClip = 0;
    e->Reset();
    return e;
}

double Tone(double amp, double hz, long i) { return amp * std::sin(2 * M_PI * hz * static_cast<double>(i) / 48000); }

TEST(Frame, FullLinkAppliesOneGainAndLeavesChannelOneAlone) {
    auto e = PlainEngine(0, 100);  // Opto: slow stage and activity would move too
    double worst = 0;
    test::Run(
        *e, 9600, 480,
        [](long i, double& L, double& R) {
            L = Tone(0.9, 440, i);
            R = Tone(0.05, 700, i);
        },
        [&](long i, double L, double R) {
            const double inL = Tone(0.9, 440, i), inR = Tone(0.05, 700, i);
            if (std::fabs(inL) > 1e-3 && std::fabs(inR) > 1e-4)
                worst = std::max(worst, std::fabs((L / inL) / (R / inR) - 1));
        });
    EXPECT_LT(worst, 1e-12);
    EXPECT_GT(e->channel[0].grEnv, 5);
    EXPECT_GT(e->channel[0].grActivity, 0);
    EXPECT_EQ(e->channel[1].grEnv, 0);
    EXPECT_EQ(e->channel[1].grEnvSlow, 0);
    EXPECT_EQ(e->channel[1].grActivity, 0);
}

TEST(Frame, NoLinkCompressesEachChannelFromItsOwnLevel) {
    auto e = PlainEngine(1, 0);
    long untouched = 0;
    const long n = 9600;
    test::Run(
        *e, n, 480,
        [](long i, double& L, double& R) {
            L = Tone(1.0, 440, i);
            R = Tone(0.01, 700, i);  // -40 dB, below the -18 dB threshold
        },
        [&](long i, double, double R) { untouched += R == Tone(0.01, 700, i); });
    EXPECT_EQ(untouched, n);
    EXPECT_GT(e->channel[0].grEnv, 5);
    EXPECT_EQ(e->channel[1].grEnv, 0);
}

// Link 50 %, left 0 dB and right -20 dB: the right channel is computed from -10 dB and the
// left from its own 0 dB. Reference: an unlinked engine fed 0 dB and -10 dB.
TEST(Frame, HalfLinkMovesHalfWayTowardsTheLouderChannel) {
    auto linked = PlainEngine(1, 50);
    auto reference = PlainEngine(1, 0);
    const double right = test::FromDb(-20), refRight = test::FromDb(-10);
    double worst0 = 0, worst1 = 0, maxGr1 = 0;
    for (long start = 0; start < 9600; start += 480) {
        linked->BeginBlock(480);
        reference->BeginBlock(480);
        for (long i = start; i < start + 480; ++i) {
            double L = Tone(1, 440, i), R = Tone(right, 440, i);
            ProcessSample(*linked, L, R, 0, 0);
            L = Tone(1, 440, i), R = Tone(refRight, 440, i);
            ProcessSample(*reference, L, R, 0, 0);
            const ChannelState* a = linked->channel;
            const ChannelState* b = reference->channel;
            worst0 = std::max(worst0, std::fabs(a[0].grEnv - b[0].grEnv));
            worst1 = std::max(worst1, std::fabs(a[1].grEnv - b[1].grEnv));
            maxGr1 = std::max(maxGr1, linked->channel[1].grEnv);
        }
    }
    EXPECT_LT(worst0, 1e-9);
    EXPECT_LT(worst1, 1e-9);
    EXPECT_GT(maxGr1, 3);  // -10 dB is over the threshold; -20 dB alone would not be
}

TEST(Frame, MidOnlyIgnoresTheSideGainReductionButKeepsItsComputerRunning) {
    auto e = PlainEngine(1, 100);
    e->msMode = 2;
    e->Setup();
    ASSERT_EQ(e->linkAmount, 0);  // M/S modes never link
    double maxMeter = 0;
    test::Run(
        *e, 9600, 480,
        [](long i, double& L, double& R) {
            L = Tone(0.5, 440, i);
            R = -L;  // Side only
        },
        [&](long, double, double) {
            maxMeter = std::max({maxMeter, e->grPeakAccum, e->grPeakAccumMid, e->grPeakAccumSide});
        });
    EXPECT_EQ(maxMeter, 0);
    for (int i = 0; i < kHistorySize; ++i) {
        ASSERT_EQ(e->grHistory[i], 0);
        ASSERT_EQ(e->grHistoryCh1[i], 0);
    }
    EXPECT_GT(e->channel[1].grEnv, 5);
}

// Runs n samples of 1 kHz bursts, R = rightScale * L, and returns each sample's GR of both
// channels and history slot. With VCA the GR is the envelope; in L/R it must be fully linked.
struct Trace {
    std::vector<double> gr0, gr1, slot;
};
Trace RunAndTrace(CompressorEngine& e, long n, int block, double amp, double ppqStart = NAN, double rightScale = 1) {
    Trace t;
    double pos = ppqStart;
    for (long start = 0; start < n; start += block) {
        if (!std::isnan(ppqStart)) {
            e.transportRunning = 1;
            e.ppqPosition = pos;
        }
        e.BeginBlock(block);
        for (long i = start; i < start + block; ++i) {
            // Bursts of 10 ms every 25 ms give every slot a different profile.
            const double a = (i % 1200) < 480 ? amp : amp * 0.01;
            double L = Tone(a, 1000, i), R = L * rightScale;
            ProcessSample(e, L, R, 0, 0);
            t.gr0.push_back(e.channel[0].grEnv);
            t.gr1.push_back(On(e.msMode) ? e.channel[1].grEnv : e.channel[0].grEnv);
            t.slot.push_back(e.historySlot);
        }
        pos += block * e.beatsPerSample;
    }
    return t;
}

TEST(Frame, HistorySlotsHold375SamplesAndTheirMaximum) {
    // In L/R the history holds the larger GR; in M/S the Mid's, with the Side's beside it.
    for (double msMode : {0.0, 1.0}) {
        auto e = PlainEngine(1, 100);
        e->timeMode = 1;
        e->attackMs = 1;
        e->releaseMs = 20;
        e->msMode = msMode;
        e->Setup();
        const Trace t = RunAndTrace(*e, 96000, 480, 1.0, NAN, 0.3);

        struct Slot {
            long first = -1, count = 0;
            double peak = 0, peak1 = 0;
        };
        std::map<long, Slot> slots;
        for (size_t i = 0; i < t.slot.size(); ++i) {
            Slot& s = slots[std::lround(t.slot[i])];
            if (s.first < 0) s.first = static_cast<long>(i);
            ++s.count;
            s.peak = std::max({s.peak, t.gr0[i], msMode == 0 ? t.gr1[i] : 0.0});
            s.peak1 = std::max(s.peak1, t.gr1[i]);
        }
        ASSERT_GE(slots.size(), 256u);  // 2 s at 120 BPM: 4 beats of 64 slots
        for (const auto& [slot, s] : slots) {
            const int i = static_cast<int>(slot);
            // The clock is a running sum of 1/24000 beat, so a sample that falls exactly on a
            // boundary may land on either side of it.
            EXPECT_NEAR(s.first, 375 * slot, 1) << "slot " << slot;
            if (slot < 255) {
                EXPECT_NEAR(s.count, 375, 2) << "slot " << slot;
            }
            EXPECT_EQ(e->grHistorySlot[i], slot);
            const std::string label = "msMode " + std::to_string(msMode) + " slot " + std::to_string(slot);
            EXPECT_NEAR(e->grHistory[i], s.peak, 1e-8) << label;
            EXPECT_NEAR(e->grHistoryCh1[i], s.peak1, 1e-8) << label;
            if (msMode != 0 && s.peak > 1) {
                EXPECT_GT(std::fabs(s.peak - s.peak1), 0.5);  // the two channels differ
            }
        }
        EXPECT_EQ(e->historyLastSlot, slots.rbegin()->first);
    }
}

TEST(Frame, HistoryIndexWrapsWithAFloorModulo) {
    const struct {
        double ppq;
        long firstSlot;
    } cases[] = {
        {8191.5 / 64, 8191},  // the ring's last slot, then slot 8192 lands on index 0
        {-3.5 / 64, -4},      // before the song start: index 8188
    };
    for (const auto& c : cases) {
        auto e = PlainEngine(1, 100);
        RunAndTrace(*e, 1500, 500, 1.0, c.ppq);
        for (long s = c.firstSlot; s < c.firstSlot + 3; ++s) {
            const long idx = ((s % kHistorySize) + kHistorySize) % kHistorySize;
            EXPECT_EQ(e->grHistorySlot[idx], s) << "slot " << s;
        }
    }
}

TEST(Frame, BackwardJumpRewritesTheSlotsAtTheNewPosition) {
    auto e = PlainEngine(1, 100);
    e->timeMode = 1;
    e->releaseMs = 20;
    e->Setup();
    RunAndTrace(*e, 12000, 500, 1.0, 0.0);  // loud: slots 0..31 hold several dB
    ASSERT_GT(e->grHistory[5], 3);
    ASSERT_GT(e->grHistory[6], 3);
    const double stale6 = e->grHistory[6];
    e->transportRunning = 0;
    RunAndTrace(*e, 24000, 500, 0.0);  // silence until the GR has fully released
    ASSERT_EQ(e->channel[0].grEnv, 0);

    // Relocate into the middle of slot 5 and play silence for 100 samples.
    const Trace t = RunAndTrace(*e, 100, 100, 0.0, 5.5 / 64);
    EXPECT_EQ(t.slot.front(), 5);
    EXPECT_EQ(e->grHistory[5], 0);  // overwritten, not raised
    EXPECT_EQ(e->grHistorySlot[5], 5);
    EXPECT_EQ(e->grHistory[6], stale6);  // not reached yet
}

}  // namespace
}  // namespace orvel
