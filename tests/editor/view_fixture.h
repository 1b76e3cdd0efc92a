// A view on a fresh engine, a stand-in plug-in that records the gestures the view sends,
// and the recording back-end to see what a frame drew.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/control_table.h"
#include "editor/orvel_view.h"
#include "framework/igraphics/igraphics_recorder.h"
#include "plugin/parameters.h"

namespace orvel {

struct Gesture {
    enum Kind { kBegin, kSet, kEnd } kind;
    int param;
    double plain;  // kSet: the plain value the normalised one stands for
};

class RecordingDelegate : public iplug::IPluginBase, public iplug::IEditorDelegate {
public:
    // The plug-in's Type offers two models; a host for the extended editor needs all six.
    explicit RecordingDelegate(bool sixTypes = false) : iplug::IPluginBase(MakeConfig(kNumParams)) {
        for (const ParameterDescription& p : kParameters) InitParameter(p, *GetParam(p.id));
        if (sixTypes) InitParameter(kProParameters[kType], *GetParam(kType));
    }
    // The Pro class's parameters: every advanced control is one.
    explicit RecordingDelegate(Edition) : iplug::IPluginBase(MakeConfig(kNumProParams)) {
        for (const ParameterDescription& p : kProParameters) InitParameter(p, *GetParam(p.id));
    }
    void BeginInformHostOfParamChangeFromUI(int p) override { gestures.push_back({Gesture::kBegin, p, 0}); }
    void SendParameterValueFromUI(int p, double normalized) override {
        GetParam(p)->SetNormalized(normalized);
        gestures.push_back({Gesture::kSet, p, GetParam(p)->Value()});
    }
    void EndInformHostOfParamChangeFromUI(int p) override { gestures.push_back({Gesture::kEnd, p, 0}); }
    double GetParamNormalized(int p) const override { return GetParam(p)->GetNormalized(); }

    std::vector<Gesture> gestures;

private:
    static iplug::Config MakeConfig(int nParams) {
        iplug::Config c;
        c.nParams = nParams;
        return c;
    }
};

class ViewTest : public ::testing::Test {
protected:
    explicit ViewTest(bool extended = false, int width = 560, int height = 588) : plugin(extended), g(width, height) {
        view = new OrvelView(iplug::igraphics::IRECT(0, 0, width, height), &engine, &plugin, extended);
        g.AttachControl(view);
        view->SetClock([this] { return now; });
    }

    void SetParam(int index, double plain) { plugin.GetParam(index)->Set(plain); }
    void Draw() {
        g.ClearRecords();
        g.Draw();
    }
    std::vector<iplug::igraphics::DrawRecord> Texts(const std::string& text) const { return g.FindText(text); }
    bool Drawn(const std::string& text) const { return !g.FindText(text).empty(); }
    bool HasHit(int id) const {
        for (const HitRect& r : view->HitRects())
            if (r.id == id) return true;
        return false;
    }
    // The id a press at design point (x, y) finds.
    int HitAt(double x, double y) const { return view->HitTest(view->DeviceX(x), view->DeviceY(y)); }

    CompressorEngine engine;
    RecordingDelegate plugin;
    iplug::igraphics::IGraphicsRecorder g;
    OrvelView* view;  // owned by g
    double now = 100;
};

class ExtendedViewTest : public ViewTest {
protected:
    ExtendedViewTest() : ViewTest(true, 560, 588) {}
};

// Colours as the view turns its palette into 8-bit channels.
inline iplug::igraphics::IColor Rgba(double r, double g, double b, double a = 1) {
    auto c = [](double v) { return static_cast<int>(v * 255 + 0.5); };
    return iplug::igraphics::IColor(c(a), c(r), c(g), c(b));
}
inline const iplug::igraphics::IColor kLabelGreyColour = Rgba(0.533, 0.529, 0.502);
inline const iplug::igraphics::IColor kTextGreyColour = Rgba(0.706, 0.698, 0.663);
inline const iplug::igraphics::IColor kBrightColour = Rgba(0.945, 0.937, 0.91);

}  // namespace orvel
