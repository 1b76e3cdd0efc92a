// The Cairo back-end's SVG pictures. What every drawing back-end does is in
// raster_backend_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/igraphics/igraphics_cairo.h"

namespace {

using namespace iplug::igraphics;

const IColor kRed(255, 220, 30, 40);

struct InkBox {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};

// Bounding box of every pixel with any coverage.
InkBox Ink(IGraphicsCairo& g) {
    InkBox box;
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x)
            if (g.GetPixel(x, y).A > 0) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
    return box;
}

// A small picture: a red 20 x 10 band, given in points so that the 72 dpi matters.
const std::string kBand =
    "<svg xmlns='http://www.w3.org/2000/svg' width='20pt' height='10pt' viewBox='0 0 20 10'>"
    "<rect width='20' height='10' fill='#dc1e28'/></svg>";

TEST(CairoSvg, PictureIsScaledIntoItsRectangle) {
    IGraphicsCairo g(120, 80);
    const ISVG svg = g.LoadSVG("band.svg", kBand.data(), static_cast<int>(kBand.size()));
    ASSERT_TRUE(svg.IsValid());
    EXPECT_EQ(svg.Name(), "band.svg");
    EXPECT_FLOAT_EQ(svg.W(), 20);  // 20 pt at 72 dpi
    EXPECT_FLOAT_EQ(svg.H(), 10);

    const IRECT rect(10, 20, 110, 70);  // same proportions, five times the size
    g.DrawSVG(svg, rect);
    const InkBox ink = Ink(g);
    EXPECT_EQ(ink.minX, 10);
    EXPECT_EQ(ink.minY, 20);
    EXPECT_EQ(ink.maxX, 109);
    EXPECT_EQ(ink.maxY, 69);
    EXPECT_EQ(g.GetPixel(60, 45), IColor(255, 0xdc, 0x1e, 0x28));
}

TEST(CairoSvg, UnparsableDataGivesAnInvalidHandle) {
    IGraphicsCairo g(10, 10);
    const std::string truncated = kBand.substr(0, kBand.size() / 2);
    for (const std::string& data : {std::string("garbage"), std::string("<svg"), truncated, std::string()}) {
        SCOPED_TRACE(data);
        EXPECT_FALSE(g.LoadSVG("x.svg", data.data(), static_cast<int>(data.size())).IsValid());
    }
    EXPECT_FALSE(g.LoadSVG("x.svg", nullptr, 100).IsValid());
}

// Strokes become convex pieces filled together: no seam may show inside a stroke.
TEST(CairoSvg, StrokesAreSeamlessAndFollowTheirStyle) {
    const std::string doc =
        "<svg viewBox='0 0 100 60'>"
        "<path d='M10,10 L30,40 L50,10 L70,40 L90,10' fill='none' stroke='#dc1e28' stroke-width='6'/>"
        "<path d='M10,50 L30,56 L50,50' fill='none' stroke='#dc1e28' stroke-width='4' stroke-linejoin='round' "
        "stroke-linecap='round'/>"
        "<path d='M60,52 H100' stroke='#fff' stroke-width='2' stroke-dasharray='5,5' stroke-dashoffset='5'/></svg>";
    IGraphicsCairo g(100, 60);
    const ISVG svg = g.LoadSVG("zigzag.svg", doc.data(), static_cast<int>(doc.size()));
    ASSERT_TRUE(svg.IsValid());
    g.DrawSVG(svg, IRECT(0, 0, 100, 60));

    // Along the centre lines, over segments and joins alike: full coverage, the exact colour.
    const float zig[][2] = {{10, 10}, {30, 40}, {50, 10}, {70, 40}, {90, 10}};
    for (int s = 0; s < 4; ++s)
        for (int i = 1; i <= (s < 3 ? 10 : 9); ++i) {
            const float t = i / 10.f;
            const int x = static_cast<int>(zig[s][0] + (zig[s + 1][0] - zig[s][0]) * t);
            const int y = static_cast<int>(zig[s][1] + (zig[s + 1][1] - zig[s][1]) * t);
            EXPECT_EQ(g.GetPixel(x, y), kRed) << x << "," << y;
        }
    // Miter joins reach past the corner (3 / sin(33.7 deg) = 5.4 units; a bevel 1.7); butt
    // ends do not.
    EXPECT_EQ(g.GetPixel(29, 42), kRed);
    EXPECT_EQ(g.GetPixel(29, 46).A, 0);
    EXPECT_EQ(g.GetPixel(8, 6).A, 0);
    // Round caps and joins: half a width past the ends, and round at the corner.
    EXPECT_EQ(g.GetPixel(9, 49), kRed);
    EXPECT_EQ(g.GetPixel(6, 50).A, 0);
    EXPECT_GT(g.GetPixel(30, 57).A, 0);
    EXPECT_EQ(g.GetPixel(30, 59).A, 0);
    // Dashes, the pattern shifted by its offset: gaps first.
    for (int x = 60; x < 100; ++x) EXPECT_EQ(g.GetPixel(x, 52).A, (x - 60) % 10 >= 5 ? 255 : 0) << x;
}

}  // namespace
