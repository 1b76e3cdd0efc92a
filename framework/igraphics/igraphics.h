// The drawing context an editor draws through, and the owner of its controls.
//
// Back-ends implement the drawing operations; this base keeps the attached controls,
// routes pointer events to them and holds the popup menu a control asked for until a
// window layer has shown it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/igraphics/icontrol.h"
#include "framework/igraphics/igraphics_types.h"
#include "framework/igraphics/ipopupmenu.h"

namespace iplug::igraphics {

// How a window layer draws the popup menus it shows. The plug-in gives its editor's look;
// the defaults are a plain light menu.
struct IMenuStyle {
    IColor background{255, 255, 255, 255};
    IColor hover{255, 210, 210, 210};
    IColor separator{60, 0, 0, 0};
    IColor text{255, 0, 0, 0};
    IColor title{255, 110, 110, 110};  // titles cannot be chosen
    std::string fontFamily = "Sans";
    float textSize = 13;
};

class IGraphics {
public:
    IGraphics(int width, int height, int fps);
    virtual ~IGraphics();
    IGraphics(const IGraphics&) = delete;
    IGraphics& operator=(const IGraphics&) = delete;

    // The design size: what controls are laid out in, at 96 DPI.
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int FPS() const { return mFPS; }

    // Design pixels to device pixels: the host's content scale times the user's zoom.
    // Back-ends draw through it (shapes, fonts, pictures), so controls never see it; the
    // surface is PixelWidth() x PixelHeight().
    float GetDrawScale() const { return mDrawScale; }
    int PixelWidth() const { return mPixelWidth; }
    int PixelHeight() const { return mPixelHeight; }
    // A new scale makes a new surface and redraws every control on the next frame. The
    // surface is the design size scaled, or the pixel size given (a host's window size,
    // which may round differently). A surface larger than the scaled size by more than a
    // pixel (a host that kept a size out of proportion) gets the drawing centred, the rest
    // in the background colour. Refused (false, nothing changes) outside
    // kMinDrawScale..kMaxDrawScale, for a pixel size more than a pixel short of the scaled
    // one, or when the back-end cannot make the surface.
    bool SetDrawScale(float scale, int pixelWidth = 0, int pixelHeight = 0);
    // Where the drawing starts on the surface (device pixels): 0 but in a larger surface.
    float OriginX() const { return mOriginX; }
    float OriginY() const { return mOriginY; }
    // A surface point (device pixels) in design pixels, for the window layers' pointer.
    float DesignX(float deviceX) const { return (deviceX - mOriginX) / mDrawScale; }
    float DesignY(float deviceY) const { return (deviceY - mOriginY) / mDrawScale; }
    // What fills a surface around the drawing; the editor sets its window colour.
    void SetBackgroundColor(const IColor& color) { mBackground = color; }
    const IColor& BackgroundColor() const { return mBackground; }
    static constexpr float kMinDrawScale = 0.25f, kMaxDrawScale = 8.f;
    static int ScaledSide(int side, float scale);

    // Drawing operations. Coordinates are design pixels; nothing takes a blend mode.
    virtual void FillRect(const IColor& color, const IRECT& bounds) = 0;
    virtual void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, float thickness = 1.f) = 0;
    // Angles in degrees, 0 at twelve o'clock, growing clockwise. The arc runs from a1 to a2;
    // when a2 < a1 it runs back anticlockwise, so a rounding slip never draws a full circle.
    virtual void DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2,
                         float thickness = 1.f) = 0;
    virtual void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3) = 0;
    // `str` is UTF-8; invalid sequences are shown as U+FFFD.
    virtual void DrawText(const IText& text, const char* str, const IRECT& bounds) = 0;
    // Advance width of `str` in design pixels, as DrawText places it.
    virtual float MeasureText(const IText& text, const char* str) = 0;

    // A path of one or more closed polygons, filled with the non-zero winding rule.
    // PathFill consumes the path.
    virtual void PathClear() = 0;
    virtual void PathMoveTo(float x, float y) = 0;
    virtual void PathLineTo(float x, float y) = 0;
    virtual void PathClose() = 0;
    virtual void PathFill(const IColor& color) = 0;

    // Reads an SVG document from memory (the subset svg_picture.h lists); an invalid handle
    // when it cannot be read. Only "px" units are known; `dpi` converts physical units inside
    // the document.
    virtual ISVG LoadSVG(const char* name, const void* data, int dataSize, const char* units = "px", float dpi = 72.f);
    // Draws the picture scaled into `bounds`, its proportions kept, centred, nothing outside
    // `bounds`. Drawn with the path operations, so it ends any path being built.
    virtual void DrawSVG(const ISVG& svg, const IRECT& bounds);

    // Opens the address in the system browser. Quiet: no dialogue, no error text; returns
    // whether the browser launcher was started.
    virtual bool OpenURL(const char* url);

    // Asks for `menu` to be shown for `control`. The result goes to the control's
    // OnPopupMenuSelection once a window layer calls CompletePopupMenu.
    virtual void CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int initialIdx = 0);

    // A one-line text field over `bounds` for `control`, drawn on top of every control.
    // Typing goes to it (the window layer takes the keyboard focus while it is open and
    // gives it back after): Enter hands the text to the control's OnTextEntryCompletion,
    // Escape closes it and changes nothing. One field at a time. It opens with its text
    // selected, so that typing replaces it.
    void CreateTextEntry(IControl& control, const IText& style, const IRECT& bounds, const std::string& text);
    bool IsTextEntryOpen() const { return mTextEntry.has_value(); }
    const std::string& GetTextEntryText() const;
    bool IsTextEntrySelected() const { return mTextEntry && mTextEntry->selected; }
    // From OnTextEntryCompletion, before it refuses the text: why, shown with the field
    // until the next key.
    void RefuseTextEntry(const std::string& why);
    const std::string& GetTextEntryRefusal() const;
    enum class EKey { kText, kBackspace, kEnter, kEscape, kSelectAll };
    // A key from the window layer or the host; `utf8` for kText. Whether the field took it.
    bool OnTextEntryKey(EKey key, const std::string& utf8 = {});
    void CloseTextEntry();

    const IMenuStyle& GetMenuStyle() const { return mMenuStyle; }
    void SetMenuStyle(const IMenuStyle& style) { mMenuStyle = style; }

    // Makes `fontID` usable in IText: `family` resolved through the system's font matching.
    // Returns whether a face was found.
    virtual bool LoadFont(const char* fontID, const char* family, bool bold) = 0;

    // Takes ownership. Controls are drawn in attachment order, so later ones are on top.
    IControl* AttachControl(IControl* control);
    int NControls() const { return static_cast<int>(mControls.size()); }
    IControl* GetControl(int index) const { return mControls[index].get(); }

    // One frame: draws every attached control that answers dirty (all of them after a
    // change of scale). Returns whether any drew.
    bool Draw();

    // Pointer events from the window layer, in design pixels (device pixels divided by the
    // draw scale). A press captures the control under it, which
    // then receives the drags and the release even when the pointer leaves its bounds.
    void OnMouseDown(float x, float y, const IMouseMod& mod);
    void OnMouseDblClick(float x, float y, const IMouseMod& mod);
    void OnMouseUp(float x, float y, const IMouseMod& mod);
    void OnMouseDrag(float x, float y, const IMouseMod& mod);
    void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
    // The topmost control containing the point, or nullptr.
    IControl* GetControlAt(float x, float y) const;

    // A menu asked for and not yet answered.
    struct PopupMenuRequest {
        IControl* control = nullptr;
        IPopupMenu* menu = nullptr;
        IRECT bounds;
        int initialIdx = 0;
    };
    const std::optional<PopupMenuRequest>& GetPendingPopupMenu() const { return mPendingMenu; }
    // Answers the pending request: a choosable index sets the menu's choice and hands the
    // menu over; anything else (-1 for dismissal) hands over nullptr and -1.
    void CompletePopupMenu(int chosenIdx);

protected:
    // The back-end's surface for the new scale, its drawing moved by the origin (device
    // pixels); false leaves the old one in place.
    virtual bool ResizeSurface(int /*pixelWidth*/, int /*pixelHeight*/, float /*scale*/, float /*originX*/,
                               float /*originY*/) {
        return true;
    }

private:
    int mWidth, mHeight, mFPS;
    int mPixelWidth, mPixelHeight;
    float mDrawScale = 1.f;
    float mOriginX = 0, mOriginY = 0;
    IColor mBackground{255, 0, 0, 0};
    bool mRedrawAll = false;
    std::vector<std::unique_ptr<IControl>> mControls;
    IControl* mCaptured = nullptr;
    float mLastX = 0, mLastY = 0;
    std::optional<PopupMenuRequest> mPendingMenu;
    struct TextEntry {
        IControl* control;
        IText style;
        IRECT bounds;
        std::string text;
        bool selected = true;  // the whole text: the next character replaces it
        std::string refusal;   // why the text was refused, until the next key
        int flashFrames = 0;   // a refused text shows in the warning colour for a few frames
    };
    std::optional<TextEntry> mTextEntry;
    void DrawTextEntry();
    IMenuStyle mMenuStyle;
};

}  // namespace iplug::igraphics
