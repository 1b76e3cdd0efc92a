// The plug-in's picture in a host's mixer strip: the gain reduction as a bar and, where the
// strip is wide enough, the transfer curve with the point it works at now.
#pragma once

#include "dsp/stages.h"
#include "framework/igraphics/igraphics.h"

namespace orvel {

struct StripFigures {
    double grDb = 0;     // the gain reduction now, 0 or more
    CurveShape shape{};  // the static curve the detector's level meets
};

// Below this width the strip shows the bar only.
inline constexpr int kStripCurveWidth = 100;

// The height the picture takes of at most `maxHeight` at `width` pixels.
int StripHeight(int width, int maxHeight);

// Draws the picture into `g` (a surface of `width` x StripHeight(width, ...) pixels, fonts
// "Arial" loaded).
void DrawStrip(iplug::igraphics::IGraphics& g, int width, int height, const StripFigures& f);

}  // namespace orvel
