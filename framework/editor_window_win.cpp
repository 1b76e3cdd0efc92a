// Windows has no editor window yet: the controller offers no view there.
#include "framework/editor_window.h"

namespace iplug {

bool EditorWindow::Available() { return false; }

igraphics::IGraphics* EditorWindow::MakeGraphics(int, int, int) { return nullptr; }

std::unique_ptr<EditorWindow> EditorWindow::Create(void*, igraphics::IGraphics&, vst3::Linux::IRunLoop*) {
    return nullptr;
}

}  // namespace iplug
