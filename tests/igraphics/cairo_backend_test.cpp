// The Cairo back-end's SVG pictures. What every drawing back-end does is in
// raster_backend_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/igraphics/igraphics_cairo.h"

namespace {

using namespace iplug::igraphics;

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

}  // namespace
