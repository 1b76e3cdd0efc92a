// Pointer input and the preset menu, checked by the gestures the host would receive.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/presets.h"
#include "view_fixture.h"

namespace orvel {
namespace {

using iplug::igraphics::IMouseMod;

class Interaction : public ViewTest {
protected:
    // Drawing builds the hit rectangles that the helpers search, so a frame must exist before the
    // first press, and a new one after a change that moves or enables areas.
    Interaction() { Draw(); }

    // Device point at the centre of the last-appended hit rectangle of `id`.
    std::pair<float, float> Centre(int id) {
        const HitRect* found = nullptr;
        for (const HitRect& r : view->HitRects())
            if (r.id == id) found = &r;
        // ASSERT needs a void function, so a missing rectangle is reported here and (0, 0) is
        // returned to keep the helper from dereferencing null.
        EXPECT_NE(found, nullptr) << "no hit rectangle " << id;
        if (!found) return {0, 0};
        return {view->DeviceX(found->x + found->w / 2), view->DeviceY(found->y + found->h / 2)};
    }
    void Press(int id, double after = 1.0) {
        // The view's clock moves before each press. The default of 1 s keeps presses single, while
        // 0.3 s on the same control makes a double press.
        now += after;
        auto [x, y] = Centre(id);
        dragY = y;
        g.OnMouseDown(x, y, {});
    }
    void Release() { g.OnMouseUp(0, 0, {}); }
    // Vertical travel in design units, upward positive, in `steps` moves.
    void DragBy(double units, bool shift = false, int steps = 4) {
        IMouseMod mod;
        mod.L = true;
        mod.S = shift;
        const double scale = view->Layout().scale;
        for (int i = 0; i < steps; ++i) {
            // Design units become pixels through the scale and are subtracted because screen y
            // grows downward. With a scale of 560/440, 40 units in 4 moves are about 12.7 pixels
            // each.
            dragY -= static_cast<float>(units / steps * scale);
            g.OnMouseDrag(0, dragY, mod);
        }
    }
    void Wheel(int id, float d) {
        auto [x, y] = Centre(id);
        g.OnMouseWheel(x, y, {}, d);
    }
    int Complete(int param) const {
        // Counts runs of begin, set, end directly after one another. The sequence begin, end,
        // begin, set, end gives 1, since the first begin has no set behind it.
        int n = 0;
        for (size_t i = 0; i + 2 < plugin.gestures.size(); ++i)
            if (plugin.gestures[i].kind == Gesture::kBegin && plugin.gestures[i].param == param &&
                plugin.gestures[i + 1].kind == Gesture::kSet && plugin.gestures[i + 2].kind == Gesture::kEnd)
                ++n;
        return n;
    }
    double Param(int i) const { return plugin.GetParam(i)->Value(); }

    float dragY = 0;
};

TEST_F(Interaction, DoublePressSetsTheDefaultWithOneGesture) {
    SetParam(kThreshold, -30);
    Draw();
    Press(2);
    EXPECT_EQ(view->DragControl(), 2);
    Release();
    ASSERT_EQ(plugin.gestures.size(), 2u) << "a press opens, the release closes";
    EXPECT_EQ(plugin.gestures[0].kind, Gesture::kBegin);
    EXPECT_EQ(plugin.gestures[1].kind, Gesture::kEnd);

    Press(2, 0.3);
    EXPECT_EQ(Param(kThreshold), -18);
    EXPECT_EQ(view->DragControl(), 0) << "no drag starts";
    EXPECT_EQ(plugin.gestures.size(), 5u);
    EXPECT_EQ(Complete(kThreshold), 1);
    Release();
    EXPECT_EQ(plugin.gestures.size(), 5u) << "a release without a drag does nothing";

    // Two controls 0.3 s apart are two single presses.
    Press(9, 0.3);
    EXPECT_EQ(view->DragControl(), 9);
    Release();
    Press(2, 0.3);
    EXPECT_EQ(view->DragControl(), 2);
    Release();
}

TEST_F(Interaction, DraggingThreshold) {
    for (bool shift : {false, true}) {
        SetParam(kThreshold, -18);
        Draw();
        Press(2, 1);
        DragBy(40, shift);
        Release();
        // 40 units are 10 dB, a quarter dB per unit, so -18 becomes -8; Shift cuts the travel to a
        // fifth, 2 dB, giving -16.
        EXPECT_NEAR(Param(kThreshold), shift ? -16 : -8, 1e-9);
    }
    // One gesture per drag: the values are sent inside it.
    int begins = 0, ends = 0;
    for (const Gesture& gst : plugin.gestures) {
        begins += gst.kind == Gesture::kBegin;
        ends += gst.kind == Gesture::kEnd;
    }
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(ends, 2);
}

TEST_F(Interaction, TimeControlsDragAndWheelMultiplicatively) {
    SetParam(kTimeMode, 1);
    SetParam(kReleaseMs, 20);
    SetParam(kAttackMs, 10);
    Draw();
    Press(19);
    DragBy(125, false, 5);
    Release();
    // 125 units multiply by 10. Five moves of 25 units each give a factor of about 1.585: 20,
    // 31.7, 50.2, 79.6, 126.2, 200. The tolerance leaves room for rounding on the way.
    EXPECT_NEAR(Param(kReleaseMs), 200, 0.01);

    Wheel(18, 3);
    EXPECT_NEAR(Param(kAttackMs), 11, 1e-9) << "one factor per event";
    Wheel(18, -1);
    EXPECT_NEAR(Param(kAttackMs), 10, 1e-9);
}

TEST_F(Interaction, WheelNotches) {
    const struct {
        float d;
        double expected;
    } cases[] = {{0.2f, 0.5}, {-2.6f, -1.5}, {2.4f, 1.0}, {0, 0}};
    for (const auto& c : cases) {
        SetParam(kOutputLevel, 0);
        Draw();
        // Non-zero travel counts as at least one notch and is otherwise rounded: 0.2 is one step
        // of 0.5 dB, -2.6 three steps down, 2.4 two up.
        Wheel(13, c.d);
        EXPECT_NEAR(Param(kOutputLevel), c.expected, 1e-9) << c.d;
    }
}

TEST_F(Interaction, SlopeCyclesAndTempoBoxNeedsATempo) {
    // The slope starts at 1 and wraps to 0 after 3.
    const double expected[] = {2, 3, 0, 1};
    for (double e : expected) {
        Press(21);
        EXPECT_EQ(Param(kSidechainHpfSlope), e);
    }
    engine.tempoValid = 0;
    Draw();
    // Centre still finds the box without a tempo, so it is the press that has no effect.
    Press(300);
    EXPECT_EQ(Param(kTimeMode), 0);
    engine.tempoValid = 1;
    Draw();
    Press(300);
    EXPECT_EQ(Param(kTimeMode), 1);
}

TEST_F(Interaction, ButtonsInsideBoxesWin) {
    Press(500);
    EXPECT_EQ(engine.learnRequest, 1);
    EXPECT_EQ(view->DragControl(), 0);
    EXPECT_TRUE(plugin.gestures.empty()) << "Learn writes the engine, not the host";
    // No audio runs here, so the test itself puts the engine in the listening state; the same
    // button then cancels.
    engine.learnActive = 1;
    engine.learnState = 1;
    Press(500);
    EXPECT_EQ(engine.learnActive, 0);
    EXPECT_EQ(engine.learnState, 0);

    engine.maxDrive = 1;  // colour on: its buttons answer
    Draw();
    Press(902);
    EXPECT_EQ(Param(kHarmonics), 2);
    Press(20);
    EXPECT_EQ(Param(kOversampling), 1);
    EXPECT_EQ(view->DragControl(), 0);
}

TEST_F(Interaction, WheelOverLearnRaisesTheTarget) {
    Wheel(500, 1);
    EXPECT_EQ(Param(kLearnTargetGr), 3.5);
    SetParam(kLearnTargetGr, 12);
    Draw();
    Wheel(500, 1);
    EXPECT_EQ(Param(kLearnTargetGr), 12);
}

TEST_F(Interaction, PresetsFromTheMenu) {
    Press(301);
    // The reference is into the graphics object's pending menu and is read again after the direct
    // choice below, so its last use comes before CompletePopupMenu.
    const auto& pending = g.GetPendingPopupMenu();
    ASSERT_TRUE(pending.has_value());
    ASSERT_EQ(pending->menu->NItems(), 12);
    EXPECT_EQ(pending->bounds.W(), 0) << "anchored at the pointer";

    // "Parallel Drums": at most one complete gesture per host parameter among controls 1 to 17.
    view->ApplyMenuChoice(5);
    EXPECT_LE(plugin.gestures.size(), 16u * 3);
    EXPECT_EQ(plugin.gestures.size() % 3, 0u);
    EXPECT_EQ(Param(kType), 1);
    EXPECT_EQ(Param(kThreshold), -30);
    EXPECT_EQ(Param(kRatio), 6);
    EXPECT_EQ(Param(kAttack), 2);
    EXPECT_EQ(Param(kMix), 40);

    // "Vocal" through the menu result, twice: nothing the second time.
    int vocal = -1;
    // CompletePopupMenu takes the row index, while ApplyMenuChoice takes the tag: Vocal is tag 8,
    // so its row is found by text.
    for (int i = 0; i < pending->menu->NItems(); ++i)
        if (pending->menu->GetItem(i)->GetText() == "Vocal") vocal = i;
    ASSERT_GE(vocal, 0);
    g.CompletePopupMenu(vocal);
    EXPECT_EQ(Param(kType), 0);
    EXPECT_EQ(Param(kThreshold), -22);
    plugin.gestures.clear();
    view->ApplyMenuChoice(8);
    EXPECT_TRUE(plugin.gestures.empty());

    for (int tag : {1, 7, 0, 999}) view->ApplyMenuChoice(tag);
    // A null menu is what iPlug2 passes when the menu closes without a choice.
    view->OnPopupMenuSelection(nullptr, 0);
    EXPECT_TRUE(plugin.gestures.empty()) << "titles and unknown tags do nothing";
}

TEST_F(Interaction, OpensTheMakersSite) {
    Press(302);
    const auto urls = g.OfKind(iplug::igraphics::ERecordKind::OpenURL);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].text, kMakerAddress);
}

class ExtendedPointer : public ExtendedViewTest {};

TEST_F(ExtendedPointer, ListenSideInMidSideAlsoSelectsSideEditing) {
    engine.msMode = 1;
    engine.msListen = 2;
    g.Draw();
    const HitRect* side = nullptr;
    for (const HitRect& r : view->HitRects())
        if (r.id == 812) side = &r;
    ASSERT_NE(side, nullptr);
    g.OnMouseDown(view->DeviceX(side->x + 1), view->DeviceY(side->y + 1), {});
    // Listen was already on Side, so the press switches it off, yet Side editing is still
    // selected.
    EXPECT_EQ(engine.msListen, 0);
    EXPECT_EQ(engine.editSide, 1);
    EXPECT_TRUE(plugin.gestures.empty()) << "editor-only settings never reach the host";
}

}  // namespace
}  // namespace orvel
