// Controls attached to a graphics: ownership, drawing, pointer routing and popup menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/igraphics/igraphics_recorder.h"

namespace {

using namespace iplug::igraphics;

// Writes every call it receives into a shared log as "name:event x,y".
class Probe : public IControl {
public:
    // Keeps a reference to the log, not a copy, so the log must outlive the probe, including its
    // destructor's last entry.
    Probe(const IRECT& r, std::string name, std::vector<std::string>& log)
        : IControl(r), mName(std::move(name)), mLog(log) {}
    ~Probe() override { mLog.push_back(mName + ":destroyed"); }

    void OnMouseDown(float x, float y, const IMouseMod& m) override { Note("down", x, y, m.S); }
    void OnMouseUp(float x, float y, const IMouseMod& m) override { Note("up", x, y, m.S); }
    // Appends the movement after the position, as in "p:drag 20,40 d0,-10".
    void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& m) override {
        std::string delta = "d";
        delta.append(Num(dX)).append(",").append(Num(dY));
        Note("drag", x, y, m.S, delta);
    }
    void OnMouseWheel(float x, float y, const IMouseMod& m, float d) override { Note("wheel", x, y, m.S, Num(d)); }
    void OnPopupMenuSelection(IPopupMenu* menu, int idx) override {
        // A null menu means nothing was chosen and is logged as "none"; the chosen item is looked
        // up only when there is a menu.
        mLog.push_back(mName + ":menu " + (menu ? menu->GetChosenItem()->GetText() : "none") + " " +
                       std::to_string(idx));
        // Asks for the next menu while the result of the last one is still being delivered.
        if (reopen) GetUI()->CreatePopupMenu(*this, *menu, IRECT());
    }
    void Draw(IGraphics& g) override {
        mLog.push_back(mName + ":draw");
        // The graphics that draws a control must be the one it is attached to.
        EXPECT_EQ(&g, GetUI());
    }
    // Stays as the test sets it: drawing does not clear it, so a dirty probe is drawn again on
    // each pass.
    bool IsDirty() override { return dirty; }

    bool dirty = true;
    bool reopen = false;

private:
    // Drops the fraction toward zero, so 99.9 is logged as 99.
    static std::string Num(float v) { return std::to_string(static_cast<int>(v)); }
    // Builds "name:event x,y", then " shift" if held, then any extra text. The expected strings in
    // the tests rely on this order.
    void Note(const char* what, float x, float y, bool shift, const std::string& extra = "") {
        std::string line = mName + ":" + what + " " + Num(x) + "," + Num(y);
        if (shift) line.append(" shift");
        if (!extra.empty()) line.append(" ").append(extra);
        mLog.push_back(line);
    }
    std::string mName;
    std::vector<std::string>& mLog;
};

using Log = std::vector<std::string>;

TEST(Controls, GraphicsOwnsAndDrawsThemInOrder) {
    // Declared outside the block so that it is still there when the graphics, and with it the
    // probes, are destroyed.
    Log log;
    {
        IGraphicsRecorder g(560, 588, 60);
        EXPECT_EQ(g.Width(), 560);
        EXPECT_EQ(g.Height(), 588);
        EXPECT_EQ(g.FPS(), 60);
        auto* a = new Probe(IRECT(0, 0, 10, 10), "a", log);
        EXPECT_EQ(a->GetUI(), nullptr);
        g.AttachControl(a);
        EXPECT_EQ(a->GetUI(), &g);
        // AttachControl hands back the control it was given, so the cast restores the type that
        // was just created.
        auto* b = static_cast<Probe*>(g.AttachControl(new Probe(IRECT(0, 0, 10, 10), "b", log)));
        EXPECT_EQ(g.NControls(), 2);

        // Draws both. With b clean the second pass draws only a, and with both clean the third
        // draws nothing and returns false.
        EXPECT_TRUE(g.Draw());
        b->dirty = false;
        EXPECT_TRUE(g.Draw());
        a->dirty = false;
        EXPECT_FALSE(g.Draw());
    }
    // One "b:draw" against two of "a:draw" shows that clean controls are skipped. Destruction
    // follows the order of attachment.
    EXPECT_EQ(log, (Log{"a:draw", "b:draw", "a:draw", "a:destroyed", "b:destroyed"}));
}

TEST(Controls, PointerEventsReachTheControlUnderThePointer) {
    Log log;
    IGraphicsRecorder g(200, 100);
    g.AttachControl(new Probe(IRECT(0, 0, 100, 100), "left", log));
    g.AttachControl(new Probe(IRECT(100, 0, 200, 100), "right", log));
    g.AttachControl(new Probe(IRECT(90, 40, 110, 60), "top", log));  // over both, attached last
    const IMouseMod none, shift{.S = true};

    // Left and top edges belong to a control, right and bottom ones do not: x = 100 is already
    // "right", and x = 110 is outside "top", which ends there. Where controls overlap, the last
    // attached wins.
    const struct {
        float x, y;
        const char* expected;  // the control a press there reaches, "" for none
    } cases[] = {
        {0, 0, "left"},     {99.9f, 10, "left"}, {100, 10, "right"},
        {199, 99, "right"}, {95, 50, "top"},     {110, 50, "right"},  // right and bottom edges are outside
        {200, 50, ""},      {-1, 50, ""},
    };
    for (const auto& c : cases) {
        log.clear();
        g.OnMouseDown(c.x, c.y, none);
        g.OnMouseUp(c.x, c.y, none);
        // The name before the colon of the first entry; an empty log means that no control was
        // reached.
        const std::string who = log.empty() ? "" : log.front().substr(0, log.front().find(':'));
        EXPECT_EQ(who, c.expected) << c.x << "," << c.y;
        // The lookup must agree with the routing: null exactly where a press reaches nothing.
        EXPECT_EQ(g.GetControlAt(c.x, c.y) ? who : "", c.expected);
    }

    // The pressed control keeps the drags and the release, wherever the pointer goes;
    // the wheel goes to whatever is under the pointer.
    log.clear();
    g.OnMouseDown(20, 50, none);
    // Deltas count from the previous pointer position, not from the press: 20,50 to 20,40 gives
    // 0,-10, and going on to 150,10 gives 130,-30.
    g.OnMouseDrag(20, 40, shift);
    g.OnMouseDrag(150, 10, none);
    // Goes to "right" although "left" still holds the pointer, and does not end that hold: the
    // release below still reaches "left".
    g.OnMouseWheel(150, 10, none, -2);
    g.OnMouseUp(150, 10, shift);
    g.OnMouseDrag(30, 30, none);  // no button held any more: the control under the pointer
    EXPECT_EQ(log, (Log{"left:down 20,50", "left:drag 20,40 shift d0,-10", "left:drag 150,10 d130,-30",
                        "right:wheel 150,10 -2", "left:up 150,10 shift", "left:drag 30,30 d-120,20"}));

    // A double press reaches the press handler unless the control tells them apart.
    log.clear();
    g.OnMouseDblClick(150, 50, none);
    EXPECT_EQ(log, (Log{"right:down 150,50"}));
}

class PopupMenus : public testing::Test {
protected:
    // Tags differ from indices on purpose-built items, such as index 1 with tag 2 and index 4 with
    // tag 8, so mixing up the two would show. Only those two can be chosen.
    void SetUp() override {
        probe = static_cast<Probe*>(g.AttachControl(new Probe(IRECT(0, 0, 100, 100), "p", log)));
        menu.AddItem("VCA", 1, IPopupMenu::Item::kTitle);
        menu.AddItem("Drum Bus Punch", 2);
        menu.AddSeparator();
        menu.AddItem("Greyed", 4, IPopupMenu::Item::kDisabled);
        menu.AddItem("Vocal", 8);
    }
    // Declared before `g`, so it is destroyed after it: the probe writes its last entry while the
    // graphics goes away.
    Log log;
    IGraphicsRecorder g{100, 100};
    // Not owned here; the graphics deletes it.
    Probe* probe = nullptr;
    IPopupMenu menu;
};

TEST_F(PopupMenus, ItemsKeepTextTagAndFlags) {
    ASSERT_EQ(menu.NItems(), 5);
    EXPECT_TRUE(menu.GetItem(0)->IsTitle());
    EXPECT_EQ(menu.GetItem(1)->GetTag(), 2);
    EXPECT_TRUE(menu.GetItem(1)->IsChoosable());
    EXPECT_TRUE(menu.GetItem(2)->IsSeparator());
    // A separator is given no tag and reports -1.
    EXPECT_EQ(menu.GetItem(2)->GetTag(), -1);
    EXPECT_FALSE(menu.GetItem(3)->GetEnabled());
    EXPECT_EQ(menu.GetItem(5), nullptr);
    EXPECT_EQ(menu.GetItem(-1), nullptr);
    EXPECT_EQ(menu.GetChosenItemIdx(), -1);

    // Chooses the last item first, to show that Clear() also forgets the choice; index 4 would
    // otherwise point into an empty list.
    menu.SetChosenItemIdx(4);
    menu.Clear();
    EXPECT_EQ(menu.NItems(), 0);
    EXPECT_EQ(menu.GetChosenItemIdx(), -1);
    EXPECT_EQ(menu.GetChosenItem(), nullptr);
}

TEST_F(PopupMenus, OnlyAChoosableItemIsHandedBack) {
    const struct {
        int index;
        const char* expected;
    } cases[] = {
        {1, "p:menu Drum Bus Punch 1"}, {4, "p:menu Vocal 4"},  {0, "p:menu none -1"},  // title
        {2, "p:menu none -1"},                                                          // separator
        {3, "p:menu none -1"},                                                          // disabled
        {5, "p:menu none -1"},          {-1, "p:menu none -1"},
    };
    for (const auto& c : cases) {
        log.clear();
        // The recorder shows nothing. It keeps the request as pending until CompletePopupMenu
        // plays the user's choice.
        g.CreatePopupMenu(*probe, menu, IRECT(10, 20, 10, 20));
        ASSERT_TRUE(g.GetPendingPopupMenu().has_value());
        EXPECT_EQ(g.GetPendingPopupMenu()->bounds, IRECT(10, 20, 10, 20));
        EXPECT_EQ(g.GetPendingPopupMenu()->initialIdx, 0);
        g.CompletePopupMenu(c.index);
        // Compares the whole log, so the handler must run exactly once, also when the index cannot
        // be chosen or is out of range.
        EXPECT_EQ(log, Log{c.expected}) << c.index;
        EXPECT_FALSE(g.GetPendingPopupMenu().has_value());
    }

    // Nothing pending: nothing happens.
    log.clear();
    g.CompletePopupMenu(1);
    EXPECT_TRUE(log.empty());
}

TEST_F(PopupMenus, AControlMayAskForAnotherMenuFromItsResultHandler) {
    probe->reopen = true;
    g.CreatePopupMenu(*probe, menu, IRECT());
    g.CompletePopupMenu(1);
    // Holds only if the finished request is cleared before the handler runs; clearing it
    // afterwards would throw away the new one.
    EXPECT_TRUE(g.GetPendingPopupMenu().has_value());
}

}  // namespace
