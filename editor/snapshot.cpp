/*
 * Draws one editor frame into an off-screen Cairo surface by attaching a fresh OrvelView to it,
 * and can write the result as PNG. The view reads the engine during Draw, so the engine has to
 * outlive that call.
 */
#include "editor/snapshot.h"

#include "editor/orvel_view.h"

namespace orvel {

using iplug::igraphics::IGraphicsCairo;
using iplug::igraphics::IRECT;

std::unique_ptr<IGraphicsCairo> DrawEditorFrame(CompressorEngine& engine, iplug::IEditorDelegate* delegate,
                                                const SnapshotOptions& options) {
    auto g = std::make_unique<IGraphicsCairo>(options.width, options.height);
    if (!g->SetDrawScale(options.scale)) return nullptr;
    g->LoadFont("Arial", "Arial", false);
    g->LoadFont("Arial-Bold", "Arial", true);
    const IRECT bounds(0, 0, static_cast<float>(g->Width()), static_cast<float>(g->Height()));
    g->AttachControl(new OrvelView(bounds, &engine, delegate, options.extendedEditor));
    g->Draw();
    return g;
}

bool WriteEditorSnapshot(const std::string& path, CompressorEngine& engine, iplug::IEditorDelegate* delegate,
                         const SnapshotOptions& options) {
    const auto frame = DrawEditorFrame(engine, delegate, options);
    // A refused scale leaves the frame null, and the test keeps WritePNG from being called on it.
    return frame && frame->WritePNG(path);
}

}  // namespace orvel
