/*
 * Checks what the extended editor view draws and where it takes clicks for a given engine state.
 * The tests set engine fields or parameters, call Draw(), and then look through the recorded
 * texts, colours and hit areas. Because the checks read the result of a draw, a changed field is
 * followed by another Draw() before anything is expected of it. The narrow view is tested only for
 * not having the panel.
 */
#include "tests/editor/view_fixture.h"

namespace orvel {
namespace {

TEST_F(ViewTest, NarrowFormHasNoAdvancedPanel) {
    Draw();
    EXPECT_FALSE(Drawn("ADVANCED"));
    for (int id : {22, 23, 25, 26, 27, 30, 34, 35, 45, 46, 600, 700, 800, 811}) EXPECT_FALSE(HasHit(id)) << id;
}

// The level shown is the floor at full depth plus 20·log10(amount / 100): 5 % gives about -26 dB,
// so -90 becomes -116 dBFS.
TEST_F(ExtendedViewTest, AnalogNoiseLine) {
    engine.noiseFloorDb = -90;
    const struct {
        double amount;
        const char* value;
        const char* line;
    } cases[] = {
        {100, "100 %", "noise -90 dBFS · mains hum"},
        {5, "5 %", "noise -116 dBFS · mains hum"},
        {0.5, "1 %", "noise -130 dBFS · mains hum"},  // rounded as the host rounds; floored at 1 %: 40 dB below
        {0, "off", "inactive (Analog off)"},
    };
    for (const auto& c : cases) {
        engine.analogAmount = c.amount;
        Draw();
        EXPECT_TRUE(Drawn(c.value)) << c.amount;
        EXPECT_TRUE(Drawn(c.line)) << c.amount;
    }
}

// The grid line needs both groove fields set. With the switch on but grooveOn at 0, the value asks
// for Sync and the line reads the same as with groove off. A modifier of 1 appends a dot to the
// note length and 2 a T, so release 7 with modifier 2 reads 1/1T.
TEST_F(ExtendedViewTest, GrooveValueAndGrid) {
    const struct {
        double grooveSwitch, grooveOn, swing, release, modifier;
        const char* value;
        const char* line;
    } cases[] = {
        {1, 1, 50, 4, 0, "straight", "GR returns on the 1/8 grid"},
        {1, 1, 62, 4, 1, "swing 62 %", "GR returns on the 1/8. grid"},
        {1, 1, 50, 7, 2, "straight", "GR returns on the 1/1T grid"},
        {1, 0, 62, 4, 0, "needs Sync", "release snaps to the beat"},
        {0, 0, 50, 4, 0, "off", "release snaps to the beat"},
    };
    for (const auto& c : cases) {
        engine.groove = c.grooveSwitch;
        engine.grooveOn = c.grooveOn;
        engine.swing = c.swing;
        SetParam(kRelease, c.release);
        SetParam(kReleaseModifier, c.modifier);
        Draw();
        EXPECT_TRUE(Drawn(c.value)) << c.value;
        EXPECT_TRUE(Drawn(c.line)) << c.line;
    }
}

TEST_F(ExtendedViewTest, AccentValue) {
    const struct {
        double accent, tempoValid;
        const char* value;
    } cases[] = {
        {0, 1, "off"},
        {2.5, 1, "+2.5 dB"},
        {-1, 1, "-1.0 dB"},
        {2.5, 0, "no tempo"},
    };
    for (const auto& c : cases) {
        engine.accent = c.accent;
        engine.tempoValid = c.tempoValid;
        Draw();
        EXPECT_TRUE(Drawn(c.value)) << c.value;
    }
    // The last case left the tempo invalid, so the accent control must still take clicks in that
    // state.
    EXPECT_EQ(HitAt(330, 510), 601);
}

TEST_F(ExtendedViewTest, MatrixButtonsNeedAMatrix) {
    Draw();  // L/R
    for (int id : {802, 803, 811, 812}) EXPECT_FALSE(HasHit(id)) << id;
    for (int id : {800, 801}) EXPECT_TRUE(HasHit(id)) << id;
    for (const auto& r : Texts("Mid")) EXPECT_EQ(r.style.mFGColor, kLabelGreyColour);
    for (const auto& r : Texts("Side")) EXPECT_EQ(r.style.mFGColor, kLabelGreyColour);

    engine.msMode = 1;
    engine.msListen = 2;
    Draw();
    for (int id : {802, 803, 811, 812}) EXPECT_TRUE(HasHit(id)) << id;
    EXPECT_TRUE(Drawn("own settings M / S"));
    // A soloed output frames the box in the clip colour.
    bool clipFrame = false;
    // The frame is recognised by its colour alone, so one filled rectangle in the clip colour is
    // enough.
    for (const auto& r : g.OfKind(iplug::igraphics::ERecordKind::FillRect))
        clipFrame |= r.color == Rgba(0.95, 0.38, 0.30);
    EXPECT_TRUE(clipFrame);
}

TEST_F(ExtendedViewTest, GainsAndOutputStage) {
    engine.midGain = 1.25;
    engine.softClip = 0;
    Draw();
    // 1.25 is exact in binary and a tie at one decimal; the expected text takes the even digit,
    // 1.2. The untouched side gain stays at zero and is drawn grey.
    EXPECT_EQ(Texts("+1.2")[0].style.mFGColor, kBrightColour);
    EXPECT_EQ(Texts("+0.0")[0].style.mFGColor, kLabelGreyColour);
    EXPECT_TRUE(Drawn("Soft Clip off"));
    EXPECT_EQ(HitAt(250, 560), 34);
    EXPECT_EQ(HitAt(350, 560), 35);
    EXPECT_EQ(HitAt(120, 595), 30);
    EXPECT_TRUE(Drawn("PRO"));
    EXPECT_DOUBLE_EQ(view->FooterY(), 614);
}

}  // namespace
}  // namespace orvel
