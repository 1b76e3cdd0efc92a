// OrvelView: the one control that is the whole editor. It draws the panel from the host
// parameters and the engine record on every frame, keeps the hit list of that frame, and
// changes values only through SetControlValue.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dsp/compressor_engine.h"
#include "dsp/models.h"
#include "editor/artwork.h"
#include "editor/control_table.h"
#include "framework/igraphics/icontrol.h"
#include "framework/igraphics/igraphics.h"
#include "framework/igraphics/ipopupmenu.h"
#include "framework/iplug_base.h"

namespace orvel {

inline constexpr double kCanvasWidth = 440;
inline constexpr double kCanvasHeight = 462;
inline constexpr double kExtendedCanvasHeight = 680;

// The maker's web site: opened by the panel's link, which shows the short form.
inline constexpr const char* kMakerAddress = "https://www.brennwald-audio.example";
inline constexpr const char* kMakerAddressText = "brennwald-audio.example";

// A pressable area of the last frame, in design units.
struct HitRect {
    int id;
    double x, y, w, h;
};

// Where the design canvas sits in the view, in device pixels.
struct ViewLayout {
    double scale = 1, originX = 0, originY = 0;
};

// Fits the 440-wide canvas into `bounds`, centred, never below half size.
ViewLayout ComputeLayout(const iplug::igraphics::IRECT& bounds, double canvasHeight);

class OrvelView : public iplug::igraphics::IControl {
public:
    // `delegate` may be null: the view then draws a read-only panel whose parameter values
    // are the engine's copies (used for snapshots without a plug-in). A delegate that is a
    // plug-in base supplies the parameter objects: plain values and their shapes.
    // The colour around the panels, which also fills a window larger than the editor.
    static iplug::igraphics::IColor WindowColour();
    OrvelView(const iplug::igraphics::IRECT& bounds, CompressorEngine* engine, iplug::IEditorDelegate* delegate,
              bool extendedEditor);

    // Values.
    double GetControlValue(int id) const;
    double DisplayValue(int id) const;
    double NormalisedPosition(int id) const;
    void SetControlValue(int id, double value);

    // Hit list of the last frame; `x`, `y` in device pixels. 0 when nothing is hit.
    int HitTest(float x, float y) const;
    void AddHitRect(int id, double x, double y, double w, double h);
    const std::vector<HitRect>& HitRects() const { return hitRects; }

    // Per-draw state.
    const ViewLayout& Layout() const { return layout; }
    double CanvasHeight() const { return extendedEditor ? kExtendedCanvasHeight : kCanvasHeight; }
    double FooterY() const { return footerY; }
    double ShownType() const { return shownType; }
    // The modes the panel shows, by name.
    Model ShownModel() const { return ModeOf<Model>(shownType); }
    MsMode ShownMsMode() const { return ModeOf<MsMode>(msModeShown); }
    template <typename Mode>
    Mode ControlMode(int id) const {
        return ModeOf<Mode>(GetControlValue(id));
    }
    bool EditSideActive() const { return editSideActive; }
    bool ExtendedEditor() const { return extendedEditor; }
    double MeterRange() const { return meter.range; }
    double MeterPosition() const { return meter.position; }
    double MeterTarget() const { return meter.target; }
    double MeterSlotsPerBar() const { return meter.slotsPerBar; }
    // Steady-clock seconds; tests replace it to control the meter's frame clock.
    void SetClock(std::function<double()> clock) { clockSeconds = std::move(clock); }

    // Pointer input (interaction.cpp). A platform double press arrives as a press.
    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override;
    void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* menu, int index) override;
    int GetParamIdxAt(float x, float y) const override;

    // The context menu (right press): for a control, our items and the host's; on the
    // background, the zoom only. Its items carry these tags.
    enum ContextMenuTag { kMenuTypeValue = 1, kMenuReset, kMenuZoom = 1000 };  // kMenuZoom + percent
    void OpenContextMenu(float x, float y);
    const iplug::igraphics::IPopupMenu& ContextMenuObject() const { return contextMenu; }
    void ApplyContextMenuChoice(int index);
    // A field over the control's value for typing one (the context menu, or a press with
    // Ctrl); what it takes is what `orvel --set` takes, applied as one gesture.
    void OpenValueEntry(int id);
    bool OnTextEntryCompletion(const std::string& text) override;

    // Factory presets (interaction.cpp): what a menu choice of `tag` applies.
    void ApplyMenuChoice(int tag);
    const iplug::igraphics::IPopupMenu& PresetMenuObject() const { return presetMenu; }
    int DragControl() const { return dragControl; }

    void Draw(iplug::igraphics::IGraphics& g) override;
    bool IsDirty() override { return true; }

    // Design point to device pixels and back.
    float DeviceX(double x) const { return static_cast<float>(layout.originX + layout.scale * x); }
    float DeviceY(double y) const { return static_cast<float>(layout.originY + layout.scale * y); }

private:
    // Pen, text and primitives (widgets.cpp). Coordinates are design units.
    struct Rgb {
        double r, g, b;
    };
    void SetPen(double r, double g, double b, double a = 1);
    void SetPen(const Rgb& c, double a = 1);
    void SetAccentPen(Model type, double a = 1);
    iplug::igraphics::IColor PenColour() const;
    void Text(const std::string& s, double x, double y, double w, double h,
              iplug::igraphics::EAlign align = iplug::igraphics::EAlign::Center);
    float MeasureText(const std::string& s);
    void FillRect(double x, double y, double w, double h);
    void FrameRect(double x, double y, double w, double h);
    void FillDeviceRect(double x, double y, double w, double h);
    void FrameDeviceRect(double x, double y, double w, double h);
    void Line(double x1, double y1, double x2, double y2);
    void DrawPanelBox(double x, double y, double w, double h);  // a box that takes no presses
    void DrawBox(double x, double y, double w, double h, int id);
    // The ring is white at `ringAlpha` (the hairline); the value arc is in the type accent.
    void DrawKnob(double cx, double cy, double r, double p, double ringAlpha = 0.12, bool valueArc = true);
    void DrawKnobWidget(double x, double y, double w, double h, int id, const std::string& label,
                        const std::string& value, const std::string& sub);
    void DrawDimKnobWidget(double x, double y, double w, double h, const std::string& label, const std::string& value,
                           const std::string& sub);
    void DrawButton(double x, double y, double w, double h, const std::string& text, bool selected, int id,
                    bool enabled);
    void DrawFooterBox(double x, double w, int id, const std::string& label, const std::string& value, bool enabled);

    // Panel parts.
    void RefreshState();   // orvel_view.cpp
    void DrawMainPanel();  // main_panel.cpp
    void DrawHeader();
    void DrawListenMarker();
    void DrawTypeRow();
    void DrawControlRows();
    void DrawFooter();
    void DrawLogo();
    void DrawBadge();
    void DrawMeter(double x0, double y0, double w, double h);  // meter.cpp
    void DrawSidechainOverlay();
    void DrawHistory(const double* ring, const Rgb& colour, double alpha);
    void DrawMeterTexts();
    void DrawAdvancedPanel();  // advanced_panel.cpp
    void DrawAdvancedRow1();
    void DrawAdvancedRow2();
    void DrawMatrixBox();
    void DrawAdvancedRow3And4();
    void DrawTimeSection(double x, double y, double w, double h, bool attack);  // time_section.cpp

    // Pointer helpers (interaction.cpp).
    int Addressed(int id) const { return SideAddressed(id, editSideActive); }
    // The host parameter `id` drives here, or -1: the form's row, where the plug-in has it.
    int ParamOf(int id) const;
    void StartDrag(int id, float y);
    void OpenPresetMenu(float x, float y);

    double SlotValue(const double* ring, double slot) const;

    static const Rgb kWindow, kPanel, kBox, kLabelGrey, kTextGrey, kBright, kBadge, kMid, kSide, kClip;
    static Rgb TypeAccent(Model type);
    static Rgb MsColour(bool side) { return side ? kSide : kMid; }

    CompressorEngine* engine;
    iplug::IEditorDelegate* delegate;
    const iplug::IPluginBase* plugin;  // the delegate's parameter objects, or null
    bool extendedEditor;
    iplug::igraphics::IGraphics* graphics = nullptr;  // during Draw only

    std::vector<HitRect> hitRects;
    ViewLayout layout;
    double footerY;
    double penColour[4] = {1, 1, 1, 1};
    int textStyle = 2;
    double shownType = 0;
    bool editSideActive = false;
    double msModeShown = 0, editSideShown = 0;

    // Pointer state, driven by the pointer handlers.
    int dragControl = 0;
    int lastPressControl = -1;
    int gestureParam = -1;
    double lastPressTime = 0;
    double lastDragY = 0;
    double dragValue = 0;

    struct MeterState {
        double frameTime = 0, prevFrameTime = 0, frameStep = 0;
        double slotRate = 0, target = 0, position = 0, range = 0;
        // Handed from the frame to the history drawing.
        double x0 = 0, y0 = 0, w = 0, innerH = 0, slotsPerBar = 0, leftEdge = 0;
        double firstSlot = 0, lastSlot = 0;
        Rgb historyColour{0, 0, 0};
    } meter;
    std::function<double()> clockSeconds;

    iplug::igraphics::IPopupMenu presetMenu;
    iplug::igraphics::IPopupMenu contextMenu;
    int contextControl = 0;  // the control the open context menu is for
    int entryControl = 0;    // the control the open value field is for
    iplug::igraphics::ISVG badge;
    std::vector<LogoOutline> logoOutlines;
};

}  // namespace orvel
