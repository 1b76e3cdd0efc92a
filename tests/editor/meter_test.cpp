#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>

#include "tests/editor/view_fixture.h"

namespace orvel {
namespace {

using iplug::igraphics::ERecordKind;

class MeterTest : public ViewTest {
protected:
    MeterTest() {
        engine.sampleRate = 48000;
        engine.beatsPerSample = 2.0 / 48000;  // 120 bpm: 128 slots per second
        engine.blockLength = 0;
    }
    // Engine clock at `slot`, every slot of the last bar holding `gr`.
    void WriteHistory(double lastSlot, double gr) {
        for (double k = lastSlot - 1000; k <= lastSlot; ++k) {
            const int i = static_cast<int>(k - std::floor(k / kHistorySize) * kHistorySize);
            engine.grHistory[i] = gr;
            engine.grHistorySlot[i] = k;
        }
        engine.historyLastSlot = lastSlot;
        engine.ppq = (lastSlot + 2) / 64;  // target lands on lastSlot
    }
    void Frame(double seconds = 1.0 / 60) {
        now += seconds;
        Draw();
    }
};

TEST_F(MeterTest, BarLengthFollowsTheTimeSignature) {
    const struct {
        double num, den, slots;
    } cases[] = {{4, 4, 256}, {6, 8, 192}, {7, 8, 224}, {3, 4, 192}, {0, 0, 256}};
    for (const auto& c : cases) {
        engine.timeSigNumerator = c.num;
        engine.timeSigDenominator = c.den;
        Draw();
        EXPECT_EQ(view->MeterSlotsPerBar(), c.slots) << c.num << "/" << c.den;
    }
}

// Peaks of successive frames of a fresh view, and the scale each frame shows.
TEST_F(MeterTest, ScaleGrowsAtOnceAndShrinksOneStepPerFrame) {
    const struct {
        std::vector<double> peaks, ranges;
    } runs[] = {
        {{5.5, 5.9}, {6, 6}},
        {{5.6, 2}, {12, 6}},  // 2 < 0.4 x 12
        {{0, 7, 4.9, 4.7}, {6, 12, 12, 6}},
        {{30, 2, 2, 2, 2}, {48, 24, 12, 6, 6}},
        {{11, 23, 23.5, 24.5}, {12, 24, 24, 48}},
    };
    for (const auto& run : runs) {
        g.ClearRecords();
        OrvelView v(iplug::igraphics::IRECT(0, 0, 560, 588), &engine, &plugin, false);
        double slot = 5000;
        for (size_t i = 0; i < run.peaks.size(); ++i) {
            WriteHistory(slot += 2, run.peaks[i]);
            v.Draw(g);
            EXPECT_EQ(v.MeterRange(), run.ranges[i]) << "frame " << i << " peak " << run.peaks[i];
        }
    }
    EXPECT_TRUE(Drawn("-48 dB"));
}

TEST_F(MeterTest, PositionPredictsFollowsAndJumps) {
    WriteHistory(1000, 1);
    Frame();
    EXPECT_EQ(view->MeterPosition(), 1000);  // far from the target: jump

    // Close to the target: the prediction (128 slots/s) moves 8 % of the way to the target.
    WriteHistory(1010, 1);
    Frame(0.05);
    const double predicted = 1000 + 128 * 0.05;
    EXPECT_NEAR(view->MeterPosition(), predicted + (1010 - predicted) * 0.08, 1e-9);

    // A 0.3 s gap counts as no step: the prediction stays where it was.
    const double before = view->MeterPosition();
    WriteHistory(1020, 1);
    Frame(0.3);
    EXPECT_NEAR(view->MeterPosition(), before + (1020 - before) * 0.08, 1e-9);

    // Never ahead of what the engine has written.
    engine.historyLastSlot = 1005;
    Frame(0.01);
    EXPECT_LE(view->MeterPosition(), 1005);

    engine.historyLastSlot = -1;  // after a reset
    Frame();
    EXPECT_EQ(view->MeterPosition(), -1);
}

TEST_F(MeterTest, OnlySlotsWrittenForTheirOwnNumberAreDrawn) {
    WriteHistory(3000, 3);
    const int stale = static_cast<int>(2900 % kHistorySize);
    engine.grHistorySlot[stale] = 2900 - kHistorySize;  // overwritten entry of an older lap
    engine.grHistory[stale] = 40;
    Frame();
    EXPECT_EQ(view->MeterRange(), 6);  // the stale 40 dB is not part of the peak
    // The history line breaks at the stale slot: two runs of segments instead of one.
    int accentLines = 0;
    for (const auto& r : g.OfKind(ERecordKind::DrawLine))
        if (r.color == Rgba(0.93, 0.66, 0.22)) ++accentLines;
    EXPECT_EQ(accentLines, 256 - 2);
}

TEST_F(MeterTest, SidechainOverlayShowsTheFilterOrOnlyItsOffText) {
    Draw();
    EXPECT_TRUE(Drawn("SC HPF 80 Hz · 12 dB/oct"));
    EXPECT_FALSE(g.FindText("SC HPF 80 Hz · 12 dB/oct")[0].style.mFGColor == kLabelGreyColour);
    const auto curve = [&] {
        int n = 0;
        for (const auto& r : g.OfKind(ERecordKind::DrawLine))
            if (r.color == Rgba(1, 1, 1, 0.5)) ++n;
        return n;
    };
    EXPECT_EQ(curve(), 208);

    SetParam(kSidechainHpf, 0);
    Draw();
    EXPECT_TRUE(Drawn("SC HPF off · 12 dB/oct"));
    EXPECT_EQ(curve(), 0);
    for (const auto& r : g.OfKind(ERecordKind::DrawLine)) EXPECT_NE(r.color, Rgba(1, 1, 1, 0.3));  // no marker
    EXPECT_EQ(HitAt(20, 100), 21);  // the label steps the slope
}

TEST_F(MeterTest, PeakReadoutFollowsTheMatrixMode) {
    engine.grPeakMeter = 3.14;
    engine.grPeakMeterMid = 2.5;
    engine.grPeakMeterSide = 1.25;
    engine.clipIndicator = 1;
    const struct {
        double mode;
        std::vector<const char*> texts;
    } cases[] = {
        {0, {"GR 3.1 dB"}},
        {1, {"S 1.2 dB", "GR  M 2.5"}},
        {2, {"Mid GR 2.5 dB"}},
        {3, {"Side GR 1.2 dB"}},
    };
    for (const auto& c : cases) {
        engine.msMode = c.mode;
        Draw();
        for (const char* t : c.texts) EXPECT_TRUE(Drawn(t)) << t;
        EXPECT_TRUE(Drawn("SOFT CLIP"));
    }
}

// Host song positions no meter loop can count through: beyond 2^53 slots a double counter stands
// still, and NaN or infinities compare false. Each must draw frames and return.
TEST_F(MeterTest, AnySongPositionDrawsAFrameAndReturns) {
    const double inf = std::numeric_limits<double>::infinity();
    const double positions[] = {1.4e14, 1e300, std::numeric_limits<double>::quiet_NaN(), inf, -inf};
    auto frames = std::async(std::launch::async, [&] {
        for (double ppq : positions) {
            engine.ppq = ppq;
            engine.historyLastSlot = ppq * kHistorySlotsPerBeat;
            for (int i = 0; i < 3; ++i) Frame();
            // The view keeps working once the host is back at a sane position.
            WriteHistory(5000, 3);
            Frame();
            EXPECT_EQ(view->MeterRange(), 6) << ppq;
        }
    });
    if (frames.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "a frame at a huge or non-finite song position never returned";
        std::_Exit(1);  // the drawing thread cannot be stopped
    }
    frames.get();
}

}  // namespace
}  // namespace orvel
