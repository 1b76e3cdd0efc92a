// Windows has no editor window yet: the controller offers no view there.
#include "framework/editor_window.h"

#include "framework/igraphics/igraphics_d2d.h"

namespace iplug {

bool EditorWindow::Available() { return false; }

igraphics::IGraphics* EditorWindow::MakeGraphics(int width, int height, int fps) {
    return new igraphics::IGraphicsD2D(width, height, fps);
}

std::unique_ptr<EditorWindow> EditorWindow::Create(void*, igraphics::IGraphics&, vst3::Linux::IRunLoop*) {
    return nullptr;
}

}  // namespace iplug
