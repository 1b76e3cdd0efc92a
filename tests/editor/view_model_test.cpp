/*
 * Checks the view without looking at drawn text: how the canvas is fitted into a window, how a
 * press finds a control, and what setting a control sends or stores. A value set on a control goes
 * to one of three places: the host as a begin, set, end gesture, an engine field, or the engine's
 * Side copy. The recording delegate's gesture list and the engine's fields show which one it was.
 * Tests call Draw before they rely on the shown type, since the view takes that from the parameter
 * while drawing.
 */
#include <cmath>

#include "tests/editor/view_fixture.h"

namespace orvel {
namespace {

using iplug::igraphics::IRECT;

// The scale is the smaller of width / 440 and height / canvas height, but at least 0.5. A 200 wide
// window would give 0.45, so 0.5 holds: the canvas is 220 wide and starts at (200 - 220) / 2 =
// -10. Vertically it stays at the top. Origins are whole pixels: the extended canvas at 560 x 588
// is about 380.5 wide, so its margin of 89.8 becomes 89.
TEST(ViewLayout, FitsTheCanvasCentredAndNeverBelowHalfSize) {
    const struct {
        float w, h;
        double canvasH, scale, originX, originY;
    } cases[] = {
        {560, 588, kCanvasHeight, 560.0 / 440, 0, 0},
        {280, 294, kCanvasHeight, 280.0 / 440, 0, 0},
        {200, 200, kCanvasHeight, 0.5, -10, 0},  // the canvas overhangs the window
        {800, 588, kCanvasHeight, 588.0 / 462, std::floor((800 - 440 * 588.0 / 462) / 2), 0},
        {560, 588, kExtendedCanvasHeight, 588.0 / 680, std::floor((560 - 440 * 588.0 / 680) / 2), 0},
    };
    for (const auto& c : cases) {
        const ViewLayout l = ComputeLayout(IRECT(0, 0, c.w, c.h), c.canvasH);
        EXPECT_DOUBLE_EQ(l.scale, c.scale) << c.w << " x " << c.h;
        EXPECT_DOUBLE_EQ(l.originX, c.originX) << c.w << " x " << c.h;
        EXPECT_DOUBLE_EQ(l.originY, c.originY) << c.w << " x " << c.h;
    }
    // This rectangle is again 560 x 588, so only its own corner shows up in the origin.
    const ViewLayout offset = ComputeLayout(IRECT(10, 20, 570, 608), kCanvasHeight);
    EXPECT_DOUBLE_EQ(offset.originX, 10);
    EXPECT_DOUBLE_EQ(offset.originY, 20);
}

class SmallViewTest : public ViewTest {
protected:
    SmallViewTest() : ViewTest(false, 280, 294) {}
};

TEST_F(SmallViewTest, PressesMapBackToDesignPointsAndTheLastRectangleWins) {
    engine.maxDrive = 1;  // colour active: the oversampling buttons take presses
    Draw();
    EXPECT_DOUBLE_EQ(view->Layout().scale, 280.0 / 440);
    const struct {
        float px, py;
        int id;
    } presses[] = {
        {static_cast<float>(100 * 280.0 / 440), static_cast<float>(220 * 280.0 / 440), 2},    // Threshold box
        {static_cast<float>(188 * 280.0 / 440), static_cast<float>(236 * 280.0 / 440), 500},  // Learn, inside it
        {static_cast<float>(170 * 280.0 / 440), static_cast<float>(340 * 280.0 / 440), 20},   // 2x, inside Color
        {static_cast<float>(5 * 280.0 / 440), static_cast<float>(5 * 280.0 / 440), 0},
    };
    // At 280 x 294 the origin is 0, so a design point needs only the factor 280 / 440. Learn and
    // 2x lie inside larger controls and must win over them; a point on no control gives 0.
    for (const auto& p : presses) EXPECT_EQ(view->HitTest(p.px, p.py), p.id) << p.px << ", " << p.py;
}

// What one SetControlValue sends, from a fresh plug-in.
struct SetCase {
    const char* what;
    int id;
    double value;
    std::vector<double> sent;  // plain values, each in a complete gesture of its own
    int initialType = 0;       // Type parameter before the call
    double initialAttack = 5;
};

TEST_F(ViewTest, SetControlValueSendsOneGestureOnlyForAChange) {
    // An empty list means that not even a begin may reach the host. -18.04 rounds to the -18.0
    // already held, and -18.000001 is the same value after rounding, so neither is sent. An Opto
    // attack of 0 is raised to 3 before it is compared, so it sends nothing when 3 is already
    // stored.
    const SetCase cases[] = {
        {"threshold quantised", 2, -7.26, {-7.3}},
        {"threshold unchanged after quantising", 2, -18.04, {}},
        {"threshold within 1e-5", 2, -18.000001, {}},
        {"type 2 on the narrow editor", 1, 2, {1}},
        {"Opto attack floor", 4, 0, {3}},
        {"Opto attack floor already held", 4, 0, {}, 0, 3},
        {"VCA takes a Fast attack", 4, 0, {0}, 1},
        {"release time above range", 19, 5000, {2000}},
        {"release time below range", 19, 0, {20}},
        {"editor-only id", 32, 1, {}},
    };
    // Everything is rebuilt for each case, because gestures pile up in the delegate and a sent
    // value would become the next case's starting point.
    for (const SetCase& c : cases) {
        CompressorEngine fresh;
        RecordingDelegate host;
        host.GetParam(kType)->Set(c.initialType);
        host.GetParam(kAttack)->Set(c.initialAttack);
        OrvelView v(IRECT(0, 0, 560, 588), &fresh, &host, false);
        iplug::igraphics::IGraphicsRecorder frame(560, 588);
        v.Draw(frame);  // takes the shown type from the Type parameter

        v.SetControlValue(c.id, c.value);

        // Each value sent leaves three records. The assert also keeps the indexing below inside
        // the list.
        ASSERT_EQ(host.gestures.size(), 3 * c.sent.size()) << c.what;
        const int param = ParamForControl(c.id);
        for (size_t i = 0; i < c.sent.size(); ++i) {
            EXPECT_EQ(host.gestures[3 * i].kind, Gesture::kBegin) << c.what;
            EXPECT_EQ(host.gestures[3 * i + 1].kind, Gesture::kSet) << c.what;
            // The value went through its normalised form and back, so it may differ in the last
            // bits.
            EXPECT_NEAR(host.gestures[3 * i + 1].plain, c.sent[i], 1e-9) << c.what;
            EXPECT_EQ(host.gestures[3 * i + 2].kind, Gesture::kEnd) << c.what;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(host.gestures[3 * i + k].param, param) << c.what;
        }
    }
}

// The view numbers VCA as 3, while the two-model parameter holds it as 1. The shown type changes
// with the call itself, without another Draw.
TEST_F(ViewTest, TypeShownFollowsTheValueSent) {
    Draw();
    view->SetControlValue(kCtlType, 2);
    EXPECT_EQ(view->ShownType(), 3);  // VCA
    view->SetControlValue(kCtlType, 0);
    EXPECT_EQ(view->ShownType(), 0);
}

TEST_F(ViewTest, EditorOnlyIdsAreStoredInTheEngineForTheNextBlock) {
    Draw();
    view->SetControlValue(22, 42.4);  // analog amount, step 1
    EXPECT_EQ(engine.analogAmount, 42);
    EXPECT_EQ(engine.setupRequest, 1);
    view->SetControlValue(27, 9);  // accent clamps to 6 dB
    EXPECT_EQ(engine.accent, 6);
    EXPECT_TRUE(plugin.gestures.empty());

    // Cleared by hand, as no audio block runs here; a leftover 1 would hide whether the next call
    // raised the request again.
    engine.setupRequest = 0;
    view->SetControlValue(22, 42.2);  // quantises to what is stored: nothing to apply
    EXPECT_EQ(engine.setupRequest, 0);
}

TEST_F(ViewTest, SideEditingRedirectsTheMainControlsToTheSideCopies) {
    engine.msMode = 3;  // only Side: controls 2..9 edit the Side
    Draw();
    ASSERT_TRUE(view->EditSideActive());
    view->SetControlValue(kCtlThreshold, -30);
    EXPECT_EQ(engine.sideThreshold, -30);
    EXPECT_TRUE(plugin.gestures.empty());
    // -30 is the middle of -60..0, so the position comes from the Side copy; the host's own
    // threshold has not been touched.
    EXPECT_NEAR(view->NormalisedPosition(kCtlThreshold), 0.5, 1e-12);
}

// The stored attack stays at 1 and only the displayed one is raised to 3, so switching to VCA
// brings the stored value back without sending anything.
TEST_F(ViewTest, DisplayValueRaisesTheAttackToTheTypesFloor) {
    SetParam(kAttack, 1);
    Draw();  // Opto
    EXPECT_EQ(view->GetControlValue(kCtlAttack), 1);
    EXPECT_EQ(view->DisplayValue(kCtlAttack), 3);
    SetParam(kType, 1);
    Draw();  // VCA
    EXPECT_EQ(view->DisplayValue(kCtlAttack), 1);
    // The time controls move on a logarithmic scale: 200 ms is the middle of 20..2000.
    EXPECT_NEAR(view->NormalisedPosition(kCtlReleaseTimeMs), 0.5, 1e-12);
}

}  // namespace
}  // namespace orvel
