// The platform window an open editor draws into: the one seam between the view and the
// windowing system. On Linux an X11 child of the host's window, embedded by XEmbed,
// driven by the host's run loop; on Windows a child of the host's HWND, driven by the
// messages of the host's UI thread.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/igraphics/igraphics.h"
#include "vst3/linux_runloop.h"

namespace iplug {

class EditorWindow {
public:
    virtual ~EditorWindow() = default;

    // Creates the window inside `parent` for `graphics` (not owned), redraws it at the
    // graphics' frame rate and feeds it the pointer: on Linux through `runLoop`, on Windows
    // through the window's own messages (`runLoop` unused).
    // Null when the window system cannot be reached.
    static std::unique_ptr<EditorWindow> Create(void* parent, igraphics::IGraphics& graphics,
                                                vst3::Linux::IRunLoop* runLoop);
    // The drawing back-end this platform's window shows (Cairo on Linux, Direct2D on Windows).
    static igraphics::IGraphics* MakeGraphics(int width, int height, int fps);
    // Whether this platform has an editor window at all; without, there is no view.
    static bool Available();

    // The native handle (an X11 window id on Linux, an HWND on Windows).
    virtual uintptr_t NativeHandle() const = 0;
};

}  // namespace iplug
