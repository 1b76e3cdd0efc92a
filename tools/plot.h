// Pictures of what the plug-in does, drawn with the editor's own drawing layer
// and written as PNG or SVG: the static transfer curve and a render's levels over time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/igraphics/igraphics_cairo.h"
#include "tools/levels.h"

namespace orvel::tool {

struct PlotSize {
    int width = 900, height = 520;
};
// WxH from 200x150 to 8192x8192; usage failure naming `option` otherwise.
PlotSize ParsePlotSize(const std::string& text, const std::string& option);

struct CurvePoint {
    double inDb, outDb;
};
struct CurvePlot {
    std::vector<CurvePoint> points;  // rising input
    double thresholdDb = 0, kneeDb = 0;
    std::string caption;  // the settings, under the title
};
// I/O failure if the file cannot be written.
void WriteCurvePlot(const std::string& path, const PlotSize& size, const CurvePlot& plot);

// The time axis in bars when `barSeconds` is given (bar 1 at the start), else in seconds.
void WriteLevelPlot(const std::string& path, const PlotSize& size, const std::vector<LevelPoint>& series,
                    std::optional<double> barSeconds, const std::string& caption);

// The surface for the picture format `path` names: .png or .svg, any case. Usage failure
// naming `what` and the accepted extensions otherwise.
iplug::igraphics::ECairoSurface CheckPictureName(const std::string& path, const std::string& what);

// Writes `g` in the format of its surface; false when the file could not be written.
bool WritePicture(iplug::igraphics::IGraphicsCairo& g, const std::string& path);
// I/O failure with the reason if it cannot be written.
void WritePictureOrFail(iplug::igraphics::IGraphicsCairo& g, const std::string& path);

// `orvel plot curve OUT.png [options]`.
int PlotCommand(const std::vector<std::string>& args);

}  // namespace orvel::tool
