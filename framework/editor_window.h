// The platform window an open editor draws into: the one seam between the view and the
// windowing system. On Linux an X11 child of the host's window, embedded by XEmbed,
// driven by the host's run loop; on Windows a child of the host's HWND, driven by the
// messages of the host's UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "framework/igraphics/igraphics.h"
#include "framework/run_loop.h"

namespace iplug {

class EditorWindow {
public:
    virtual ~EditorWindow() = default;

    // Creates the window inside `parent` for `graphics` (not owned), redraws it at the
    // graphics' frame rate and feeds it the pointer: on Linux through `runLoop`, on Windows
    // through the window's own messages (`runLoop` unused).
    // Null when the window system cannot be reached.
    static std::unique_ptr<EditorWindow> Create(void* parent, igraphics::IGraphics& graphics, IRunLoop* runLoop);
    // The drawing back-end this platform's window shows (Cairo on Linux, Direct2D on Windows).
    static igraphics::IGraphics* MakeGraphics(int width, int height, int fps);
    // Whether this platform has an editor window at all; without, there is no view.
    static bool Available();

    // The native handle (an X11 window id on Linux, an HWND on Windows).
    virtual uintptr_t NativeHandle() const = 0;

    // Follows the graphics' surface after a change of scale: the window takes its pixel size.
    virtual void FitToGraphics() = 0;

    // Shown (the default) or hidden by a host that maps and unmaps the editor itself; a hidden
    // window keeps everything but draws nothing.
    virtual void SetVisible(bool visible) = 0;

    // The factor the screen asks for where a host may send none: on Windows the DPI of the
    // window (or, before there is one, of the system) over 96; on Linux the desktop's
    // (GDK_SCALE, else the X server's Xft.dpi over 96). 0 where nothing says.
    static float SystemScale();
    // The pixels one unit of the host's toolkit covers where the toolkit scales its widgets
    // itself (GTK under GDK_SCALE): a host that reserves room in its units for an embedded
    // window is told sizes in them. 1 elsewhere.
    static int ToolkitScale();
    virtual float ScreenScale() const { return 0; }
    // Called when the screen's factor changes under an open window (Windows: the host's
    // window moved to a screen of another DPI).
    void OnScreenScaleChanged(std::function<void(float)> listener) { mScreenScaleListener = std::move(listener); }

protected:
    std::function<void(float)> mScreenScaleListener;
};

// The Xft.dpi resource of an X server's resource string, over 96; 0 without one (X11).
float XftDpiScale(std::string_view resources);

}  // namespace iplug
