// The platform window an open editor draws into: the one seam between the view and the
// windowing system. On Linux an X11 child of the host's window, embedded by XEmbed,
// driven by the host's run loop. Windows has none yet: its views cannot be attached.
#pragma once

#include <memory>

#include "framework/igraphics/igraphics.h"
#include "vst3/linux_runloop.h"

namespace iplug {

class EditorWindow {
public:
    virtual ~EditorWindow() = default;

    // Creates the window inside `parent` for `graphics` (not owned), redraws it at the
    // graphics' frame rate and feeds it the pointer, all through `runLoop`.
    // Null when the window system cannot be reached.
    static std::unique_ptr<EditorWindow> Create(void* parent, igraphics::IGraphics& graphics,
                                                vst3::Linux::IRunLoop* runLoop);
    // The drawing back-end this platform's window shows (Cairo on Linux); null where the
    // platform has no editor window yet.
    static igraphics::IGraphics* MakeGraphics(int width, int height, int fps);
    // Whether this platform has an editor window at all; without, there is no view.
    static bool Available();

    // The native handle (an X11 window id on Linux).
    virtual unsigned long NativeHandle() const = 0;
};

}  // namespace iplug
