// A reader for the small part of SVG our artwork uses, turning a document into filled
// polygons that any back-end draws with its non-zero path fill.
//
// Read: the <svg> root (width, height, viewBox), <g>, <path> (every command), <rect> (with
// rx/ry), <circle>, <ellipse>, <line>, <polyline>, <polygon>; fill, stroke, stroke-width,
// stroke-linejoin, stroke-linecap, stroke-miterlimit, stroke-dasharray, stroke-dashoffset,
// opacity, fill-opacity, stroke-opacity and display, as attributes or in `style`. Colours are
// none, #rgb, #rrggbb, rgb(...) and a few names. Unknown elements are not drawn, nor is
// anything inside them; elements with a transform are not drawn either. Fills use the
// non-zero rule whatever fill-rule says. Malformed XML, path data or numbers give no picture.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "framework/igraphics/igraphics_types.h"

namespace iplug::igraphics {

struct SvgPoint {
    float x = 0, y = 0;
};

// One paint operation: closed polygons filled together with the non-zero rule, in user units.
struct SvgShape {
    IColor color;
    std::vector<std::vector<SvgPoint>> polygons;
};

struct SvgBox {
    double x = 0, y = 0, w = 0, h = 0;
};

class SvgPicture {
public:
    // `dpi` converts physical units (pt, mm, in, ...) to pixels.
    static std::optional<SvgPicture> Read(std::string_view document, float dpi = 72.f);

    // The stated size in pixels; 0 when the document gives none in absolute units.
    float Width() const { return mWidth; }
    float Height() const { return mHeight; }
    // What is fitted into a rectangle: the viewBox, else 0 0 width height; nullopt when
    // the document states neither, and it is then drawn unscaled.
    const std::optional<SvgBox>& ContentBox() const { return mBox; }
    // In painting order.
    const std::vector<SvgShape>& Shapes() const { return mShapes; }

private:
    float mWidth = 0, mHeight = 0;
    std::optional<SvgBox> mBox;
    std::vector<SvgShape> mShapes;

    friend class SvgReader;
};

// How a picture is placed into `bounds`: scaled to fit with its proportions kept, centred.
// Device point = user point * scale + (dx, dy).
struct SvgPlacement {
    double scale = 1, dx = 0, dy = 0;
};
SvgPlacement PlaceSvg(const SvgPicture& picture, const IRECT& bounds);

// Keeps the part of a polygon inside `clip` (Sutherland-Hodgman). A closed polygon clipped
// alone keeps its winding number at every point inside, so a non-zero fill is unchanged there.
std::vector<SvgPoint> ClipPolygon(const std::vector<SvgPoint>& polygon, const IRECT& clip);

}  // namespace iplug::igraphics
