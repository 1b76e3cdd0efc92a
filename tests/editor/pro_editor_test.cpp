// The extended form over the Pro class's parameters: every advanced setting is a host
// parameter, changed through the host as one gesture per press or notch; which side the
// controls edit stays the view's own.
#include "dsp/shared_fields.h"
#include "tests/editor/view_fixture.h"

namespace orvel {
namespace {

class ProViewTest : public ::testing::Test {
protected:
    ProViewTest() : plugin(Edition::kPro), g(560, 866) {
        view = new OrvelView(iplug::igraphics::IRECT(0, 0, 560, 866), &engine, &plugin, /*extendedEditor=*/true);
        g.AttachControl(view);
        view->SetClock([this] { return now += 1; });  // never a double press
        g.Draw();
    }
    // The centre of `id`'s rectangle of the last frame, in device pixels.
    std::pair<float, float> Centre(int id) const {
        for (const HitRect& r : view->HitRects())
            if (r.id == id) return {view->DeviceX(r.x + r.w / 2), view->DeviceY(r.y + r.h / 2)};
        ADD_FAILURE() << "no hit rectangle " << id;
        return {-1, -1};
    }
    void Press(int id) {
        const auto [x, y] = Centre(id);
        view->OnMouseDown(x, y, {});
        view->OnMouseUp(x, y, {});
        g.Draw();
    }
    void Turn(int id) {
        const auto [x, y] = Centre(id);
        view->OnMouseWheel(x, y, {}, 1);
        g.Draw();
    }
    std::vector<Gesture> Take() { return std::exchange(plugin.gestures, {}); }
    static void ExpectOneGesture(const std::vector<Gesture>& got, int param, double plain) {
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].kind, Gesture::kBegin);
        EXPECT_EQ(got[1].kind, Gesture::kSet);
        EXPECT_EQ(got[2].kind, Gesture::kEnd);
        for (const Gesture& x : got) EXPECT_EQ(x.param, param);
        EXPECT_NEAR(got[1].plain, plain, 1e-9);
    }

    CompressorEngine engine;
    RecordingDelegate plugin;
    iplug::igraphics::IGraphicsRecorder g;
    OrvelView* view;  // owned by g
    double now = 100;
};

TEST_F(ProViewTest, EveryAdvancedControlSetsItsParameterAsOneGesture) {
    const struct {
        bool turn;  // a wheel notch, else a press
        int id;
        EParam param;
        double plain;
    } cases[] = {
        {false, kBtnType + 5, kType, 5},  // Stress, which offers Nuke
        {false, kCtlTypeOption, kTypeOption, 1},   {true, kCtlAnalogAmount, kAnalogAmount, 10},
        {true, kCtlAnalogUnit, kAnalogUnit, 2},    {false, kBtnMains + 1, kMains60Hz, 1},
        {false, kCtlGroove, kGroove, 1},           {true, kCtlSwing, kSwing, 51},
        {true, kCtlAccent, kAccent, 0.5},          {false, kBtnAccentTarget + 2, kAccentTarget, 2},
        {false, kCtlSoftClip, kSoftClip, 0},       {true, kCtlMidGain, kMidGain, 0.5},
        {true, kCtlSideGain, kSideGain, 0.5},      {false, kBtnMatrixOn, kMsMode, 1},
        {false, kBtnListenSide, kMsListen, 2},     {false, kBtnMatrixSideOnly, kMsMode, 3},
        {false, kBtnMatrixSideOnly, kMsMode, 1},  // pressed again: back to M + S
        {false, kCtlDeltaListen, kDeltaListen, 1}, {false, kCtlKeyListen, kKeyListen, 1},
        {false, kCtlKeyListen, kKeyListen, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Take();
        c.turn ? Turn(c.id) : Press(c.id);
        ExpectOneGesture(Take(), c.param, c.plain);
        EXPECT_EQ(plugin.GetParam(c.param)->Value(), c.plain);
    }
}

// A listen mode on is marked in the header, over the meter and around its buttons, and the mark
// names the mode that is heard (key listen wins); a press on it turns that mode off.
TEST_F(ProViewTest, AListenModeOnIsMarkedAndTheMarkTurnsItOff) {
    auto drawn = [this](const char* text) { return !g.FindText(text).empty(); };
    auto clipFrames = [this] {
        int n = 0;
        for (const auto& r : g.OfKind(iplug::igraphics::ERecordKind::FillRect)) n += r.color == Rgba(0.95, 0.38, 0.30);
        return n;
    };
    auto redraw = [this] {
        g.ClearRecords();
        g.Draw();
    };
    redraw();
    EXPECT_FALSE(drawn("KEY LISTEN") || drawn("DELTA LISTEN"));
    EXPECT_EQ(clipFrames(), 0);
    const int offFrames = clipFrames();

    plugin.GetParam(kDeltaListen)->Set(1);
    redraw();
    EXPECT_TRUE(drawn("DELTA LISTEN"));
    EXPECT_GT(clipFrames(), offFrames);
    plugin.GetParam(kKeyListen)->Set(1);
    redraw();
    EXPECT_TRUE(drawn("KEY LISTEN"));
    EXPECT_FALSE(drawn("DELTA LISTEN"));

    Take();
    const auto [x, y] = Centre(kCtlKeyListen);  // the first rectangle of the id: the mark
    EXPECT_LT(y, view->DeviceY(30));
    view->OnMouseDown(x, y, {});
    view->OnMouseUp(x, y, {});
    ExpectOneGesture(Take(), kKeyListen, 0);
    redraw();
    EXPECT_TRUE(drawn("DELTA LISTEN"));
    const auto [dx, dy] = Centre(kCtlDeltaListen);
    view->OnMouseDown(dx, dy, {});
    view->OnMouseUp(dx, dy, {});
    ExpectOneGesture(Take(), kDeltaListen, 0);
    redraw();
    EXPECT_FALSE(drawn("KEY LISTEN") || drawn("DELTA LISTEN"));
    EXPECT_EQ(clipFrames(), offFrames);
}

// The Side is chosen in the view; the main controls then edit the Side's parameters.
TEST_F(ProViewTest, TheEditedSideIsTheViewsAndItsControlsAreTheSidesParameters) {
    plugin.GetParam(kMsMode)->Set(ValueOf(MsMode::kMidSide));
    g.Draw();
    Take();
    Press(kBtnEditSide);
    EXPECT_TRUE(Take().empty()) << "no host parameter";
    EXPECT_EQ(LoadShared(engine.editSide), 1);
    Turn(kCtlThreshold);
    ExpectOneGesture(Take(), kSideThreshold, -17);
    Turn(kCtlColor);
    ExpectOneGesture(Take(), kSideColor, 31);
    EXPECT_EQ(plugin.GetParam(kThreshold)->Value(), -18);
}

// The host's menu and typed values reach the advanced controls' parameters as the main ones'.
TEST_F(ProViewTest, TheHostAndTypedValuesReachTheAdvancedParameters) {
    const struct {
        int id;
        EParam param;
        const char* typed;
        double plain;
    } cases[] = {
        {kCtlSwing, kSwing, "66", 66},
        {kCtlAnalogUnit, kAnalogUnit, "12", 12},
        {kCtlAccent, kAccent, "-2,5 dB", -2.5},
        {kCtlSoftClip, kSoftClip, "off", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto [x, y] = Centre(c.id);
        EXPECT_EQ(view->GetParamIdxAt(x, y), c.param);
        Take();
        view->OpenValueEntry(c.id);
        ASSERT_TRUE(g.IsTextEntryOpen());
        EXPECT_TRUE(view->OnTextEntryCompletion(c.typed));
        ExpectOneGesture(Take(), c.param, c.plain);
        g.Draw();
    }
    // The view's own setting is no host parameter.
    plugin.GetParam(kMsMode)->Set(ValueOf(MsMode::kMidSide));
    g.Draw();
    const auto [x, y] = Centre(kBtnEditSide);
    EXPECT_EQ(view->GetParamIdxAt(x, y), -1);
}

// The model presets reach the Pro parameters; Nuke is one of them.
TEST_F(ProViewTest, ModelPresetsSetTypeAndTypeOption) {
    view->ApplyMenuChoice(109);  // Room Mics Nuke (Stress)
    EXPECT_EQ(plugin.GetParam(kType)->Value(), ValueOf(Model::kStress));
    EXPECT_EQ(plugin.GetParam(kTypeOption)->Value(), 1);
    EXPECT_EQ(plugin.GetParam(kRatio)->Value(), 9);
    view->ApplyMenuChoice(106);  // Keys (Diode): the option goes back off
    EXPECT_EQ(plugin.GetParam(kType)->Value(), ValueOf(Model::kDiode));
    EXPECT_EQ(plugin.GetParam(kTypeOption)->Value(), 0);
}

}  // namespace
}  // namespace orvel
