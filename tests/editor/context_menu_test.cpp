// The context menu of a right press: our items, alone or handed to the host's menu, and
// what choosing them does.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "view_fixture.h"

namespace orvel {
namespace {

using iplug::igraphics::IMouseMod;
using iplug::igraphics::IPopupMenu;

// The plug-in side as the framework offers it: a zoom kept somewhere, and a host that may
// or may not have its own menu.
class MenuDelegate : public RecordingDelegate {
public:
    int GetEditorZoomPercent() const override { return zoom; }
    void SetEditorZoomPercent(int percent) override { zoom = percent; }
    // Returning true means the host has taken the menu over, and the view must not open its own.
    // The parameter is recorded before the decision, so a test can tell that the host was asked
    // even when it declines. The item texts are copied and the callback is kept, which lets a test
    // make a pick after the press is over.
    bool ShowHostContextMenu(int param, float, float, const IPopupMenu& ours, std::function<void(int)> pick) override {
        hostAsked.push_back(param);
        if (!hostHasMenu) return false;
        for (int i = 0; i < ours.NItems(); ++i) hostShows.push_back(ours.GetItem(i)->GetText());
        onPick = std::move(pick);
        return true;
    }

    // The percentage the menu has to tick at the start, hence "*125 %" in the expected lists.
    int zoom = 125;
    bool hostHasMenu = false;
    // One entry per question to the host; -1 stands for a press that hit no parameter.
    std::vector<int> hostAsked;
    std::vector<std::string> hostShows;
    std::function<void(int)> onPick;
};

// Sends real mouse events through the recording graphics to a narrow view, then reads back the
// pending menu, the text field or the recorded gestures. The engine and the delegate are declared
// before g because the view holds pointers to both: they are built first and destroyed last.
class ContextMenu : public ::testing::Test {
protected:
    ContextMenu() : g(560, 588) {
        // The fixture does not delete the view, since AttachControl hands it to the graphics
        // object. The tests never draw for themselves; this one draw comes before they look up any
        // hit rectangle.
        view = new OrvelView(iplug::igraphics::IRECT(0, 0, 560, 588), &engine, &plugin, false);
        g.AttachControl(view);
        g.Draw();
    }
    // Presses and releases the right button at the centre of the control with this id. Hit
    // rectangles are in the view's own coordinates and mouse events in device ones, hence the
    // conversion. An id that matches nothing, such as 0, leaves the press in the margin.
    void RightPress(int id) {
        float x = 2, y = 2;  // the window's margin when no control is named
        for (const HitRect& r : view->HitRects())
            if (r.id == id) {
                x = view->DeviceX(r.x + r.w / 2);
                y = view->DeviceY(r.y + r.h / 2);
            }
        IMouseMod mod;
        mod.R = true;
        g.OnMouseDown(x, y, mod);
        g.OnMouseUp(x, y, mod);
    }
    // Flattens the open menu into strings: "-" for a separator and a leading "*" for a ticked
    // item. The result is empty if no menu is pending.
    std::vector<std::string> PendingTexts() const {
        std::vector<std::string> texts;
        if (const auto& pending = g.GetPendingPopupMenu())
            for (int i = 0; i < pending->menu->NItems(); ++i) {
                const auto* item = pending->menu->GetItem(i);
                texts.push_back(item->IsSeparator() ? "-" : (item->IsChecked() ? "*" : "") + item->GetText());
            }
        return texts;
    }
    // Searches the view's own menu object and not the pending popup, so it also works when the
    // host shows the items. Separators and titles count towards the index. A missing text fails
    // the test without stopping it and yields -1, the index that dismisses a menu.
    int IndexOf(const std::string& text) const {
        const IPopupMenu& menu = view->ContextMenuObject();
        for (int i = 0; i < menu.NItems(); ++i)
            if (menu.GetItem(i)->GetText() == text) return i;
        ADD_FAILURE() << "no item " << text;
        return -1;
    }

    CompressorEngine engine;
    MenuDelegate plugin;
    iplug::igraphics::IGraphicsRecorder g;
    OrvelView* view;
};

TEST_F(ContextMenu, OnAControlOurItemsOnTheBackgroundTheZoomOnly) {
    const std::vector<std::string> zoom = {"Zoom", "75 %", "100 %", "*125 %", "150 %", "200 %"};
    RightPress(kCtlThreshold);
    std::vector<std::string> onControl = {"Type a value\u2026", "Reset to default", "-"};
    onControl.insert(onControl.end(), zoom.begin(), zoom.end());
    EXPECT_EQ(PendingTexts(), onControl);
    EXPECT_EQ(plugin.hostAsked, std::vector<int>{kThreshold}) << "the host was offered the parameter first";
    EXPECT_TRUE(plugin.gestures.empty()) << "a right press changes nothing by itself";
    // -1 closes the menu without a choice, so the next press starts with none open.
    g.CompletePopupMenu(-1);

    RightPress(0);
    EXPECT_EQ(PendingTexts(), zoom);
    EXPECT_EQ(plugin.hostAsked.back(), -1);
    g.CompletePopupMenu(-1);
}

TEST_F(ContextMenu, ResetAndZoomDoWhatTheySay) {
    plugin.GetParam(kThreshold)->Set(-30);
    RightPress(kCtlThreshold);
    g.CompletePopupMenu(IndexOf("Reset to default"));
    EXPECT_DOUBLE_EQ(plugin.GetParam(kThreshold)->Value(), -18);
    // The three records are begin, the new value and end, which makes the reset a single step for
    // the host.
    ASSERT_EQ(plugin.gestures.size(), 3u) << "one gesture";
    EXPECT_EQ(plugin.gestures[0].kind, Gesture::kBegin);
    EXPECT_EQ(plugin.gestures[2].kind, Gesture::kEnd);

    RightPress(0);
    g.CompletePopupMenu(IndexOf("150 %"));
    EXPECT_EQ(plugin.zoom, 150);
    RightPress(0);
    // Index 0 is the "Zoom" title, so 150 % is the fourth choice at index 4, and the tick has
    // moved there from 125 %.
    EXPECT_EQ(PendingTexts()[4], "*150 %");
    g.CompletePopupMenu(IndexOf("Zoom"));  // a title is not a choice
    EXPECT_EQ(plugin.zoom, 150);
}

TEST_F(ContextMenu, AHostMenuTakesOurItemsAndHandsPicksBack) {
    plugin.hostHasMenu = true;
    plugin.GetParam(kRatio)->Set(8);
    RightPress(kCtlRatio);
    EXPECT_FALSE(g.GetPendingPopupMenu()) << "no menu of our own on top of the host's";
    EXPECT_EQ(plugin.hostAsked, std::vector<int>{kRatio});
    // Three entries for the control, separator included, plus the zoom title and its five steps.
    ASSERT_EQ(plugin.hostShows.size(), 9u);
    EXPECT_EQ(plugin.hostShows[1], "Reset to default");
    ASSERT_TRUE(plugin.onPick);
    // Picks arrive through the stored callback, after the press has ended, and use the same
    // indices as our own menu.
    plugin.onPick(IndexOf("Reset to default"));
    EXPECT_DOUBLE_EQ(plugin.GetParam(kRatio)->Value(), 4);
    plugin.onPick(IndexOf("200 %"));
    EXPECT_EQ(plugin.zoom, 200);
    plugin.onPick(99);  // nothing of ours
    EXPECT_EQ(plugin.zoom, 200);
}

// Goes through the centre of each hit rectangle, so a control whose parameter lookup disagrees
// with ParamForControl is named by its id. The margin must give -1.
TEST_F(ContextMenu, TheHostFindsTheParameterUnderThePointer) {
    for (const HitRect& r : view->HitRects()) {
        const float x = view->DeviceX(r.x + r.w / 2), y = view->DeviceY(r.y + r.h / 2);
        EXPECT_EQ(view->GetParamIdxAt(x, y), ParamForControl(r.id)) << r.id;
    }
    EXPECT_EQ(view->GetParamIdxAt(2, 2), -1);
}

// Typing a value: what `orvel --set` accepts, applied on Enter as one gesture; the field opens
// with its text selected, so typing replaces it; a refused text keeps the field open, says why
// and leaves the value as it was; Escape changes nothing.
TEST_F(ContextMenu, TypedValuesTakeTheSetGrammar) {
    using EKey = iplug::igraphics::IGraphics::EKey;
    // For the ratio, plain is the position in the list of ratios and not the ratio itself: "8"
    // means 8:1, stored as 6, and "inf" is stored as 9. "7:1" is refused because it is not in the
    // list, whereas a threshold out of range is clamped.
    const struct {
        int control, param;
        const char* typed;
        double plain;  // NAN: refused
    } cases[] = {
        {kCtlThreshold, kThreshold, "-24.5", -24.5},
        {kCtlThreshold, kThreshold, "\u221224,5 dB", -24.5},
        {kCtlThreshold, kThreshold, "-99", -60},  // clamped to the range
        {kCtlThreshold, kThreshold, "abc", NAN},
        {kCtlThreshold, kThreshold, "", NAN},
        {kCtlRatio, kRatio, "4:1", 4},
        {kCtlRatio, kRatio, "8", 6},
        {kCtlRatio, kRatio, "inf", 9},
        {kCtlRatio, kRatio, "7:1", NAN},
    };
    for (const auto& c : cases) {
        // Each case starts from the default with an empty gesture list, so the counts below belong
        // to the typed value alone.
        plugin.GetParam(c.param)->Set(plugin.GetParam(c.param)->Default());
        const double before = plugin.GetParam(c.param)->Value();
        plugin.gestures.clear();
        RightPress(c.control);
        g.CompletePopupMenu(IndexOf("Type a value\u2026"));
        ASSERT_TRUE(g.IsTextEntryOpen()) << c.typed;
        EXPECT_EQ(g.GetTextEntryText(), plugin.GetParam(c.param)->DisplayValue()) << "starts with the value";
        EXPECT_TRUE(g.IsTextEntrySelected());
        g.OnTextEntryKey(EKey::kText, c.typed);
        // Enter counts as handled even when the text is refused, so the key is not passed on.
        EXPECT_TRUE(g.OnTextEntryKey(EKey::kEnter));
        if (std::isnan(c.plain)) {
            EXPECT_TRUE(g.IsTextEntryOpen()) << c.typed << ": kept open to be corrected";
            EXPECT_EQ(g.GetTextEntryText(), c.typed);
            EXPECT_FALSE(g.GetTextEntryRefusal().empty()) << c.typed << ": says why";
            // Backspace is just a convenient next key here; it clears the message but must not
            // apply anything.
            g.OnTextEntryKey(EKey::kBackspace);
            EXPECT_TRUE(g.GetTextEntryRefusal().empty()) << "until the next key";
            EXPECT_TRUE(plugin.gestures.empty()) << c.typed;
            EXPECT_EQ(plugin.GetParam(c.param)->Value(), before) << c.typed;
            // A refused field is still open, so it has to be closed before the next case opens its
            // own.
            g.OnTextEntryKey(EKey::kEscape);
        } else {
            EXPECT_FALSE(g.IsTextEntryOpen()) << c.typed;
            EXPECT_NEAR(plugin.GetParam(c.param)->Value(), c.plain, 1e-9) << c.typed;
            ASSERT_EQ(plugin.gestures.size(), 3u) << c.typed << ": begin, perform, end";
            EXPECT_EQ(plugin.gestures[0].kind, Gesture::kBegin);
            EXPECT_EQ(plugin.gestures[2].kind, Gesture::kEnd);
        }
        EXPECT_FALSE(g.IsTextEntryOpen());
    }

    // Ctrl+A selects the whole text again: the next character, or Backspace, replaces it.
    RightPress(kCtlThreshold);
    g.CompletePopupMenu(IndexOf("Type a value\u2026"));
    g.OnTextEntryKey(EKey::kText, "-1");
    // The first key replaced the selected text and ended the selection, so this one is added after
    // it.
    g.OnTextEntryKey(EKey::kText, "2");
    EXPECT_EQ(g.GetTextEntryText(), "-12") << "typing after the first key appends";
    g.OnTextEntryKey(EKey::kSelectAll);
    g.OnTextEntryKey(EKey::kText, "-3");
    EXPECT_EQ(g.GetTextEntryText(), "-3");
    g.OnTextEntryKey(EKey::kSelectAll);
    g.OnTextEntryKey(EKey::kBackspace);
    EXPECT_EQ(g.GetTextEntryText(), "");
    g.OnTextEntryKey(EKey::kEscape);

    // Escape, and a press elsewhere, leave the value alone.
    plugin.gestures.clear();
    RightPress(kCtlThreshold);
    g.CompletePopupMenu(IndexOf("Type a value\u2026"));
    g.OnTextEntryKey(EKey::kText, "5");
    EXPECT_TRUE(g.OnTextEntryKey(EKey::kEscape));
    EXPECT_FALSE(g.IsTextEntryOpen());
    // With the field closed, the key must be reported as not handled, which leaves it free for
    // others.
    EXPECT_FALSE(g.OnTextEntryKey(EKey::kText, "5")) << "no field, no key taken";
    IMouseMod ctrl;
    ctrl.L = ctrl.C = true;
    for (const HitRect& r : view->HitRects())
        if (r.id == kCtlThreshold) g.OnMouseDown(view->DeviceX(r.x + r.w / 2), view->DeviceY(r.y + r.h / 2), ctrl);
    EXPECT_TRUE(g.IsTextEntryOpen()) << "Ctrl and a press open it too";
    // A press in the margin closes the field and drops its text without applying it.
    g.OnMouseDown(2, 2, {});
    EXPECT_FALSE(g.IsTextEntryOpen());
    // Covers both ways of leaving, since the list was last cleared before the first of them.
    EXPECT_TRUE(plugin.gestures.empty());
}

}  // namespace
}  // namespace orvel
