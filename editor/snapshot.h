// One frame of the editor drawn off screen with the Cairo back-end: for PNG shots of the
// panel without a window or a host.
#pragma once

#include <memory>
#include <string>

#include "dsp/compressor_engine.h"
#include "framework/igraphics/igraphics_cairo.h"
#include "framework/iplug_base.h"

namespace orvel {

struct SnapshotOptions {
    int width = 560;
    int height = 588;
    bool extendedEditor = false;
    float scale = 1;  // the picture is the size scaled; the view is laid out at the size
};

// Sets up the fonts, attaches a view on `engine` and draws one frame. `delegate` may be null:
// parameter values then come from the engine's copies (Setup should have run on them).
// Null when the scale is refused.
std::unique_ptr<iplug::igraphics::IGraphicsCairo> DrawEditorFrame(CompressorEngine& engine,
                                                                  iplug::IEditorDelegate* delegate,
                                                                  const SnapshotOptions& options = {});

// The same frame written as PNG; false when the file could not be written.
bool WriteEditorSnapshot(const std::string& path, CompressorEngine& engine, iplug::IEditorDelegate* delegate,
                         const SnapshotOptions& options = {});

}  // namespace orvel
