/*
 * Draws the panel into a recorder and compares what was drawn with the state that was set before.
 * A test writes host parameters or engine fields, calls Draw, then searches that frame's records
 * by text or kind, or asks which control id lies at a point given in design units, 0 meaning none.
 * Parameters and engine are shared by the steps of one test, so loops set or restore the values
 * they depend on. State written after Draw shows up only in the next frame.
 */
#include <cmath>

#include "tests/editor/view_fixture.h"

namespace orvel {
namespace {

using iplug::igraphics::ERecordKind;

// Colour of the one text drawn as `text`.
iplug::igraphics::IColor ColourOf(const std::vector<iplug::igraphics::DrawRecord>& found) {
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? iplug::igraphics::IColor() : found[0].style.mFGColor;
}

TEST_F(ExtendedViewTest, VariMuShowsADimRatioBoxThatTakesNoPresses) {
    SetParam(kType, 2);
    Draw();
    EXPECT_EQ(ColourOf(Texts("auto")), Rgba(1, 1, 1, 0.3));
    EXPECT_EQ(ColourOf(Texts("rises with level to 20:1")), Rgba(1, 1, 1, 0.3));
    EXPECT_EQ(ColourOf(Texts("Ratio")), Rgba(1, 1, 1, 0.25));
    EXPECT_FALSE(HasHit(3));
    EXPECT_EQ(HitAt(300, 220), 0);
}

TEST_F(ViewTest, ValueTextsFollowTheParameters) {
    // Ratio's number is a position in a list and not the ratio itself: 1 shows 1.5:1, 8 shows 20:1
    // and 9 shows ∞:1. The filter reads off at 19 and gives its frequency from 20.
    const struct {
        int param;
        double value;
        const char* shown;
    } cases[] = {
        {kRatio, 8, "20:1"},
        {kRatio, 9, "∞:1"},
        {kRatio, 1, "1.5:1"},
        {kSidechainHpf, 19, "off"},
        {kSidechainHpf, 20, "20 Hz"},
        {kOutputLevel, -3.26, "-3.3 dB"},
        {kOutputLevel, 0, "+0.0 dB"},
        {kColor, 55, "55 %"},
        {kMix, 99, "parallel"},
        {kSidechainSource, 1, "ext. 3/4"},
        {kAutoGain, 0, "off"},
        {kThreshold, -7.3, "-7.3 dB"},
        // Whole numbers round as the host rounds; a host's float of 70 is 69.9999988.
        {kMix, 69.9999988, "70 %"},
        {kColor, 54.5, "55 %"},
        {kColor, 54.49, "54 %"},
        {kSidechainHpf, 79.99999, "80 Hz"},
        {kStereoLink, 99.9999, "100 %"},
        // A value that rounds to zero has no sign.
        {kOutputLevel, -0.04, "+0.0 dB"},
        {kThreshold, -0.04, "0.0 dB"},
    };
    for (const auto& c : cases) {
        // A new delegate supplies the default, which is put back after the check so that no case
        // inherits the previous one's value.
        RecordingDelegate fresh;
        plugin.GetParam(c.param)->Set(c.value);
        Draw();
        EXPECT_TRUE(Drawn(c.shown)) << c.shown;
        plugin.GetParam(c.param)->Set(fresh.GetParam(c.param)->Value());
    }
}

TEST_F(ExtendedViewTest, RatioSubTextAndFooterOptionFollowTheType) {
    const struct {
        int type;
        double fetAllButton, stressNuke, typeOption;
        const char* value;
        const char* sub;
        const char* footer;
        const char* footerValue;
        int footerId;
    } cases[] = {
        {0, 0, 0, 0, "4:1", "knee 10 dB", "Type option", "—", 0},
        {1, 0, 0, 0, "4:1", "FET steps: 4:1", "All-Button", "off", 15},
        {1, 1, 0, 1, "4:1", "All-Button ≈ 20:1", "All-Button", "on", 15},
        {3, 0, 0, 0, "4:1", "hard knee", "Auto Release", "off", 16},
        {5, 0, 1, 1, "∞:1", "NUKE · brickwall", "Nuke", "on", 15},
    };
    for (const auto& c : cases) {
        SetParam(kType, c.type);
        engine.fetAllButton = c.fetAllButton;
        engine.stressNuke = c.stressNuke;
        engine.typeOption = c.typeOption;
        engine.kneeDb = 9.7;  // shown rounded to the nearest whole dB
        // The ratio is 4 in every row, so ∞:1 in the last one comes from type 5 with Nuke on and
        // not from this value.
        engine.channel[0].ratioValue = 4;
        Draw();
        EXPECT_TRUE(Drawn(c.value)) << c.type;
        EXPECT_TRUE(Drawn(c.sub)) << c.type;
        ASSERT_TRUE(Drawn(c.footer)) << c.type;
        EXPECT_TRUE(Drawn(c.footerValue)) << c.type;
        // The same spot changes its control with the type: nothing for Opto, 15 for the type
        // option, 16 for Auto Release.
        EXPECT_EQ(HitAt(380, view->FooterY() + 10), c.footerId) << c.type;
    }
}

TEST_F(ViewTest, OptoFooterOptionIsDisabled) {
    Draw();
    EXPECT_EQ(ColourOf(Texts("—")), kLabelGreyColour);
    EXPECT_EQ(HitAt(380, view->FooterY() + 10), 0);
}

TEST_F(ViewTest, LearnLineTellsTheStateAndNeverShowsAHundredPercent) {
    // 47999 of 48000 is 99.998 %, cut to 99; 50000 would be 104 % and is held at 99. With the
    // countdown at 0, state 3 falls back to the target line.
    const struct {
        double state, elapsed, duration, countdown;
        const char* text;
    } cases[] = {
        {1, 0, 48000, 0, "listening 0 %"},       {1, 47999, 48000, 0, "listening 99 %"},
        {1, 50000, 48000, 0, "listening 99 %"},  {2, 0, 0, 10, "set for 3 dB GR"},
        {3, 0, 0, 10, "no signal – press play"}, {3, 0, 0, 0, "Learn target 3 dB GR"},
        {0, 0, 0, 0, "Learn target 3 dB GR"},
    };
    for (const auto& c : cases) {
        engine.learnState = c.state;
        engine.learnElapsed = c.elapsed;
        engine.learnDuration = c.duration;
        engine.learnMessageCountdown = c.countdown;
        Draw();
        EXPECT_TRUE(Drawn(c.text)) << c.text;
        EXPECT_EQ(Drawn("…"), c.state == 1) << c.text;  // the button while listening
    }
}

TEST_F(ViewTest, TempoBoxNamesTheTimeBase) {
    Draw();
    EXPECT_EQ(ColourOf(Texts("no tempo · ms")), kTextGreyColour);
    engine.tempoValid = 1;
    // 97.25 is exact in binary, so it is a true tie at one decimal. The expected text takes the
    // even digit, 97.2, where rounding halves up would show 97.3.
    engine.hostTempo = 97.25;
    Draw();
    EXPECT_EQ(ColourOf(Texts("97.2 bpm · ms")), kTextGreyColour);
    engine.syncActive = 1;
    Draw();
    EXPECT_EQ(ColourOf(Texts("97.2 bpm · Sync")), Rgba(0.93, 0.66, 0.22));  // Opto's accent
}

TEST_F(ViewTest, ColourButtonsNeedAColourStage) {
    Draw();  // maxDrive 0 before any set-up
    for (const char* text : {"type", "H2", "H3", "2×", "4×"})
        EXPECT_EQ(ColourOf(Texts(text)), kLabelGreyColour) << text;
    for (int id : {900, 901, 902, 20}) EXPECT_FALSE(HasHit(id)) << id;

    engine.maxDrive = 2;
    // Value 2 selects H3, whose button is 902, so that text is bright and H2 stays plain grey.
    SetParam(kHarmonics, 2);
    Draw();
    EXPECT_EQ(ColourOf(Texts("H3")), kBrightColour);
    EXPECT_EQ(ColourOf(Texts("H2")), kTextGreyColour);
    EXPECT_EQ(HitAt(170, 373), 902);
}

TEST_F(ViewTest, NarrowFormOffersOptoAndVcaOnly) {
    SetParam(kType, 1);
    Draw();
    EXPECT_TRUE(Drawn("Opto"));
    EXPECT_EQ(ColourOf(Texts("VCA")), kBrightColour);
    EXPECT_FALSE(Drawn("FET"));
    EXPECT_FALSE(Drawn("PRO"));
    EXPECT_EQ(HitAt(100, 60), 100);
    EXPECT_EQ(HitAt(300, 60), 101);
    EXPECT_TRUE(Drawn("Punch, hard knee, precise · Bass, Drum bus (punch)"));
}

TEST_F(ViewTest, MidSideEditingMarksTheControls) {
    const struct {
        double msMode, editSide;
        const char* line;
        const char* frame;
        bool stereoLinkHit;
    } cases[] = {
        {0, 0, nullptr, nullptr, true},      {1, 0, "edit", "MID", false},          {1, 1, "edit", "SIDE", false},
        {2, 0, "editing Mid", "MID", false}, {3, 0, "editing Side", "SIDE", false},
    };
    for (const auto& c : cases) {
        // Mode 1 lets editSide choose the half, while modes 2 and 3 fix it: editSide is 0 in both
        // rows, yet mode 3 edits Side. That is why 820 and 821 are expected in mode 1 alone.
        engine.msMode = c.msMode;
        engine.editSide = c.editSide;
        Draw();
        if (c.line) {
            EXPECT_TRUE(Drawn(c.line)) << c.msMode;
            EXPECT_TRUE(Drawn(c.frame)) << c.msMode;
        }
        EXPECT_EQ(Drawn("off (M/S)"), !c.stereoLinkHit) << c.msMode;
        EXPECT_EQ(HasHit(14), c.stereoLinkHit) << c.msMode;
        EXPECT_EQ(HasHit(820) && HasHit(821), c.msMode == 1) << c.msMode;
    }
}

TEST_F(ViewTest, FrameDrawsLogoBadgeAndLink) {
    Draw();
    const auto paths = g.OfKind(ERecordKind::PathFill);
    // Eight filled shapes are followed by three holes, which are painted over them and not cut
    // out.
    ASSERT_EQ(paths.size(), 11u);
    // Holes come last, in the panel face's colour.
    for (size_t i = 8; i < 11; ++i) EXPECT_EQ(paths[i].color, iplug::igraphics::IColor(255, 38, 38, 36));
    EXPECT_EQ(g.OfKind(ERecordKind::LoadSVG).size(), 1u);
    const auto badge = g.OfKind(ERecordKind::DrawSVG);
    ASSERT_EQ(badge.size(), 1u);
    EXPECT_NEAR(badge[0].rect.R, 428 * 560.0 / 440, 1e-3);
    EXPECT_NEAR(badge[0].rect.H(), 14 * 560.0 / 440, 1e-3);
    EXPECT_TRUE(Drawn(kMakerAddressText));
    EXPECT_EQ(HitAt(20, view->FooterY() + 45), 302);

    Draw();  // the picture is loaded once
    EXPECT_TRUE(g.OfKind(ERecordKind::LoadSVG).empty());
}

}  // namespace
}  // namespace orvel

namespace orvel {
namespace {

class OddSizeViewTest : public ViewTest {
protected:
    // At 517 by 541 pixels the 440-unit-wide canvas gets a fractional scale, so an edge that was
    // not rounded would show up as a fraction.
    OddSizeViewTest() : ViewTest(false, 517, 541) {}
};

// Frames and fills land on whole pixels at any scale, so hairlines stay one pixel sharp.
TEST_F(OddSizeViewTest, RectanglesAreWholePixels) {
    Draw();
    const auto fills = g.OfKind(ERecordKind::FillRect);
    // Without a minimum count the loop would pass on an empty list.
    ASSERT_GT(fills.size(), 100u);
    for (const auto& r : fills) {
        EXPECT_EQ(r.rect.L, std::floor(r.rect.L));
        EXPECT_EQ(r.rect.T, std::floor(r.rect.T));
        EXPECT_EQ(r.rect.R, std::floor(r.rect.R));
        EXPECT_EQ(r.rect.B, std::floor(r.rect.B));
    }
}

TEST_F(ViewTest, KnobIsAThreePixelRingWithItsValueArc) {
    SetParam(kThreshold, -18);  // position 0.7
    Draw();
    // Arcs are picked by their centre: (36, 220) in design units is about (45.8, 280) in pixels,
    // plus half a pixel on each axis.
    std::vector<iplug::igraphics::DrawRecord> knob;
    for (const auto& r : g.OfKind(ERecordKind::DrawArc))
        if (std::fabs(r.points[0].x - (12 + 24) * 560.f / 440 - 0.5f) < 1e-3 &&
            std::fabs(r.points[0].y - (194 + 26) * 560.f / 440 - 0.5f) < 1e-3)
            knob.push_back(r);
    ASSERT_EQ(knob.size(), 6u);
    const float r0 = 14 * 560.f / 440;
    // Three track arcs come first, then three value arcs. The radii step in by one pixel, about
    // 17.8, 16.8 and 15.8, so the strokes form one thick ring.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(knob[i].radius, r0 - i);
        EXPECT_NEAR(knob[i].angle1, -134.98886, 1e-4);
        EXPECT_NEAR(knob[i].angle2, 134.98886, 1e-4);
        EXPECT_EQ(knob[i].color, Rgba(1, 1, 1, 0.12));
        // 0.7 x 4.712 - 2.356 is 0.942 rad, about 54 degrees; the full travel of 4.712 rad runs
        // from about -135 to 135.
        EXPECT_NEAR(knob[3 + i].angle2, (0.7 * 4.712 - 2.356) * 180 / M_PI, 1e-3);
        EXPECT_EQ(knob[3 + i].color, Rgba(0.93, 0.66, 0.22));
    }
}

}  // namespace
}  // namespace orvel
