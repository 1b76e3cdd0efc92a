// The Cairo back-end, judged by the pixels it leaves: fills, arcs, winding, text
// placement, robustness against bad input, and PNG output.
#include <gtest/gtest.h>

#include <cairo.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/igraphics/igraphics_cairo.h"

namespace {

using namespace iplug::igraphics;

const IColor kWhite(255, 255, 255, 255);
const IColor kRed(255, 220, 30, 40);

struct InkBox {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool Empty() const { return maxX < 0; }
    float CentreX() const { return (minX + maxX + 1) / 2.f; }
    float CentreY() const { return (minY + maxY + 1) / 2.f; }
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

TEST(Cairo, FillRectCoversExactlyItsArea) {
    IGraphicsCairo g(20, 20);
    g.FillRect(kRed, IRECT(5, 5, 15, 15));
    EXPECT_EQ(g.GetPixel(5, 5), kRed);
    EXPECT_EQ(g.GetPixel(14, 14), kRed);
    EXPECT_EQ(g.GetPixel(4, 5).A, 0);
    EXPECT_EQ(g.GetPixel(15, 14).A, 0);
    EXPECT_EQ(g.GetPixel(14, 15).A, 0);

    // The colour's own alpha, blended over what is there.
    g.FillRect(IColor(128, 0, 0, 255), IRECT(0, 0, 20, 20));
    const IColor over = g.GetPixel(10, 10);
    EXPECT_EQ(over.A, 255);
    EXPECT_NEAR(over.R, 220 * 127 / 255, 1);
    EXPECT_NEAR(over.B, 40 * 127 / 255 + 128, 1);
    const IColor alone = g.GetPixel(1, 1);
    EXPECT_NEAR(alone.A, 128, 1);
    EXPECT_NEAR(alone.B, 255, 2);
}

TEST(Cairo, ArcStartsAtTwelveAndRunsClockwise) {
    const float cx = 50, cy = 50, r = 30;
    const struct {
        float a1, a2;
        bool right, below;  // the quadrant the whole arc lies in
    } cases[] = {
        {0, 90, true, false},   {90, 180, true, true}, {180, 270, false, true}, {270, 360, false, false},
        {-90, 0, false, false}, {90, 0, true, false},  // backwards: the same quarter, not the other three
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a1 << " to " << c.a2);
        IGraphicsCairo g(100, 100);
        g.DrawArc(kWhite, cx, cy, r, c.a1, c.a2);
        const InkBox ink = Ink(g);
        ASSERT_FALSE(ink.Empty());
        // Within the quadrant (a pixel of anti-aliasing across the axes) and reaching
        // both of its ends on the circle.
        if (c.right) {
            EXPECT_GE(ink.minX, cx - 1);
            EXPECT_NEAR(ink.maxX, cx + r, 1.5);
        } else {
            EXPECT_LE(ink.maxX, cx + 1);
            EXPECT_NEAR(ink.minX, cx - r, 1.5);
        }
        if (c.below) {
            EXPECT_GE(ink.minY, cy - 1);
            EXPECT_NEAR(ink.maxY, cy + r, 1.5);
        } else {
            EXPECT_LE(ink.maxY, cy + 1);
            EXPECT_NEAR(ink.minY, cy - r, 1.5);
        }
    }
}

TEST(Cairo, ThinLinesAndTrianglesLandWhereAsked) {
    IGraphicsCairo g(40, 40);
    g.DrawLine(kWhite, 5, 10.5f, 35, 10.5f);  // centred on a pixel row: one row, fully covered
    EXPECT_EQ(g.GetPixel(20, 10), kWhite);
    EXPECT_EQ(g.GetPixel(20, 9).A, 0);
    EXPECT_EQ(g.GetPixel(20, 11).A, 0);

    g.FillTriangle(kRed, 10, 20, 30, 20, 20, 38);
    EXPECT_EQ(g.GetPixel(20, 25), kRed);
    EXPECT_EQ(g.GetPixel(11, 36).A, 0);  // beside the tip
}

// A square as a path, clockwise or anticlockwise on screen.
void Square(IGraphics& g, float l, float t, float size, bool clockwise) {
    const float r = l + size, b = t + size;
    g.PathMoveTo(l, t);
    if (clockwise) {
        g.PathLineTo(r, t);
        g.PathLineTo(r, b);
        g.PathLineTo(l, b);
    } else {
        g.PathLineTo(l, b);
        g.PathLineTo(r, b);
        g.PathLineTo(r, t);
    }
    g.PathClose();
}

TEST(Cairo, PathsFillWithNonZeroWinding) {
    IGraphicsCairo g(100, 100);

    // A pentagram overlaps itself: its centre is wound twice and stays filled.
    g.PathClear();
    for (int i = 0; i < 5; ++i) {
        const double a = (i * 2 % 5) * 2 * M_PI / 5 - M_PI / 2;
        const float x = 50 + 40 * static_cast<float>(std::cos(a)), y = 50 + 40 * static_cast<float>(std::sin(a));
        i == 0 ? g.PathMoveTo(x, y) : g.PathLineTo(x, y);
    }
    g.PathClose();
    g.PathFill(kRed);
    EXPECT_EQ(g.GetPixel(50, 50), kRed);
    EXPECT_EQ(g.GetPixel(50, 14), kRed);  // a point of the star
    EXPECT_EQ(g.GetPixel(20, 80).A, 0);   // between two points

    // Same-direction squares overlap filled; an opposite inner square is a hole.
    IGraphicsCairo h(100, 100);
    Square(h, 10, 10, 30, true);
    Square(h, 25, 25, 30, true);
    h.PathFill(kWhite);
    EXPECT_EQ(h.GetPixel(32, 32), kWhite);
    Square(h, 60, 60, 35, true);
    Square(h, 70, 70, 15, false);
    h.PathFill(kWhite);
    EXPECT_EQ(h.GetPixel(62, 62), kWhite);
    EXPECT_EQ(h.GetPixel(77, 77).A, 0);

    // The path is gone after a fill.
    h.PathFill(kRed);
    EXPECT_EQ(h.GetPixel(32, 32), kWhite);
}

class CairoText : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.LoadFont("Arial", "Arial", false));
        ASSERT_TRUE(g.LoadFont("Arial-Bold", "Arial", true));
    }
    IGraphicsCairo g{240, 60};
    IText style{20, kWhite, "Arial", EAlign::Center};
};

TEST_F(CairoText, WidthGrowsWithTheStringAndTheWeight) {
    const float one = g.MeasureText(style, "Thr"), two = g.MeasureText(style, "Threshold");
    EXPECT_GT(one, 0);
    EXPECT_GT(two, one);
    EXPECT_EQ(g.MeasureText(style, ""), 0);
    EXPECT_NEAR(g.MeasureText(IText(40, kWhite, "Arial", EAlign::Near), "Threshold"), 2 * two, 0.01);
    IText bold = style;
    bold.mFont = "Arial-Bold";
    EXPECT_GT(g.MeasureText(bold, "Threshold"), two);
}

TEST_F(CairoText, AlignmentPlacesTheInkInTheRectangle) {
    const IRECT rect(20, 10, 220, 50);
    const float width = g.MeasureText(style, "Threshold");
    for (EAlign align : {EAlign::Near, EAlign::Center, EAlign::Far}) {
        SCOPED_TRACE(static_cast<int>(align));
        IGraphicsCairo fresh(240, 60);
        fresh.LoadFont("Arial", "Arial", false);
        style.mAlign = align;
        fresh.DrawText(style, "Threshold", rect);
        const InkBox ink = Ink(fresh);
        ASSERT_FALSE(ink.Empty());
        // Ink a little narrower than the advance (side bearings), never wider.
        EXPECT_LE(ink.maxX + 1 - ink.minX, width + 1);
        EXPECT_GT(ink.maxX + 1 - ink.minX, 0.8 * width);
        switch (align) {
            case EAlign::Near: EXPECT_NEAR(ink.minX, rect.L, 2.5); break;
            case EAlign::Center: EXPECT_NEAR(ink.CentreX(), (rect.L + rect.R) / 2, 1.5); break;
            case EAlign::Far: EXPECT_NEAR(ink.maxX + 1, rect.R, 2.5); break;
        }
        // Vertically centred on the font's line, so the cap-height ink sits close to the middle.
        EXPECT_NEAR(ink.CentreY(), (rect.T + rect.B) / 2, 0.1 * style.mSize + 1);
    }
}

TEST_F(CairoText, UnknownFontIdStillDraws) {
    g.DrawText(IText(14, kWhite, "no such id", EAlign::Near), "Mix", IRECT(0, 0, 100, 30));
    EXPECT_FALSE(Ink(g).Empty());
}

// Bad arguments are skipped (or, for text, repaired) and never leave the back-end unable
// to draw what follows.
TEST_F(CairoText, BadInputDoesNotSpoilLaterDrawing) {
    const float nan = std::nanf("");
    g.DrawText(style, "\xff\xfe broken \xc3", IRECT(0, 0, 240, 60));
    EXPECT_FLOAT_EQ(g.MeasureText(style, "\xff"), g.MeasureText(style, "\xEF\xBF\xBD"));
    g.DrawText(IText(0, kWhite, "Arial", EAlign::Near), "zero size", IRECT(0, 0, 100, 20));
    g.DrawText(IText(nan, kWhite, "Arial", EAlign::Near), "nan size", IRECT(0, 0, 100, 20));
    g.DrawText(style, nullptr, IRECT(0, 0, 100, 20));
    g.FillRect(kWhite, IRECT(nan, 0, 10, 10));
    g.DrawArc(kWhite, 10, 10, -3, 0, 90);
    g.DrawLine(kWhite, 0, 0, nan, 5);
    g.PathMoveTo(0, 0);
    g.PathLineTo(nan, 3);
    g.PathFill(kWhite);
    g.DrawSVG(ISVG(), IRECT(0, 0, 10, 10));
    g.DrawSVG(ISVG(std::make_shared<int>(0), "another back-end's", 10, 10), IRECT(0, 0, 10, 10));

    g.FillRect(kRed, IRECT(200, 40, 210, 50));
    EXPECT_EQ(g.GetPixel(205, 45), kRed);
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

class CairoPng : public testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = testing::TempDir() + "igraphics_png_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    std::string dir;
};

TEST_F(CairoPng, WrittenFileHasTheSurfacesSizeAndPixels) {
    IGraphicsCairo g(56, 38);
    g.FillRect(kRed, IRECT(0, 0, 56, 38));
    const std::string path = dir + "/shot.png";
    ASSERT_TRUE(g.WritePNG(path));
    EXPECT_EQ(Entries(), std::vector<std::string>{"shot.png"});

    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 56);
    EXPECT_EQ(cairo_image_surface_get_height(png), 38);
    const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png));
    EXPECT_EQ(px[0], 0xffdc1e28u);
    cairo_surface_destroy(png);

    // Writing again replaces the file.
    g.FillRect(kWhite, IRECT(0, 0, 56, 38));
    ASSERT_TRUE(g.WritePNG(path));
    png = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png))[0], 0xffffffffu);
    cairo_surface_destroy(png);
}

TEST_F(CairoPng, FailedWriteReturnsFalseAndLeavesNothing) {
    IGraphicsCairo g(8, 8);
    EXPECT_FALSE(g.WritePNG(dir + "/missing/shot.png"));
    EXPECT_TRUE(Entries().empty());

    // The target is a folder: the image is written, the final rename fails, and the
    // half-way file must not stay behind.
    ASSERT_EQ(mkdir((dir + "/taken").c_str(), 0755), 0);
    EXPECT_FALSE(g.WritePNG(dir + "/taken"));
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken"});
}

TEST(Cairo, PixelBufferIsPremultipliedArgb) {
    IGraphicsCairo g(4, 3);
    g.FillRect(IColor(128, 255, 0, 0), IRECT(1, 1, 2, 2));
    ASSERT_GE(g.Stride(), 4 * 4);
    const auto* row = reinterpret_cast<const uint32_t*>(g.Data() + g.Stride());
    EXPECT_EQ(row[0], 0u);
    EXPECT_EQ(row[1] >> 24, 128u);
    EXPECT_EQ((row[1] >> 16) & 0xff, 128u);  // red scaled by alpha
}

}  // namespace
