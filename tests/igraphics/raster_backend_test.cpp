// The platform's drawing back-end (Cairo on Linux, Direct2D on Windows), judged by the
// pixels it leaves: fills, arcs, winding, text measuring and placement, robustness
// against bad input, the pixel buffer and PNG output. The checks are structural (regions,
// colours, extents within a pixel or two), as Direct2D under wine does not antialias
// shapes and real Windows does.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/igraphics/png_reader.h"

#ifdef _WIN32
#include "framework/igraphics/igraphics_d2d.h"
#else
#include "framework/igraphics/igraphics_cairo.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace iplug::igraphics;

#ifdef _WIN32
using Backends = testing::Types<IGraphicsD2D>;
#else
using Backends = testing::Types<IGraphicsCairo>;
#endif

const IColor kWhite(255, 255, 255, 255);
const IColor kRed(255, 220, 30, 40);

struct InkBox {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool Empty() const { return maxX < 0; }
    float CentreX() const { return (minX + maxX + 1) / 2.f; }
    float CentreY() const { return (minY + maxY + 1) / 2.f; }
};

// Bounding box of every pixel with any coverage inside [x0, x1) x [y0, y1).
template <typename G>
InkBox Ink(G& g, int x0 = 0, int y0 = 0, int x1 = 1 << 30, int y1 = 1 << 30) {
    InkBox box;
    for (int y = y0; y < std::min(y1, g.PixelHeight()); ++y)
        for (int x = x0; x < std::min(x1, g.PixelWidth()); ++x)
            if (g.GetPixel(x, y).A > 0) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
    return box;
}

// A fresh surface of the back-end under test; fails the test when it cannot draw.
template <typename G>
class Raster : public testing::Test {
protected:
    static std::unique_ptr<G> Make(int w, int h) {
        auto g = std::make_unique<G>(w, h);
#ifdef _WIN32
        EXPECT_TRUE(g->Ready()) << "Direct2D set-up failed: 0x" << std::hex << g->LastError()
                                << " (under wine it needs DISPLAY)";
#endif
        return g;
    }
};
TYPED_TEST_SUITE(Raster, Backends);

TYPED_TEST(Raster, FillRectCoversExactlyItsArea) {
    auto g = this->Make(20, 20);
    g->FillRect(kRed, IRECT(5, 5, 15, 15));
    EXPECT_EQ(g->GetPixel(5, 5), kRed);
    EXPECT_EQ(g->GetPixel(14, 14), kRed);
    EXPECT_EQ(g->GetPixel(4, 5).A, 0);
    EXPECT_EQ(g->GetPixel(15, 14).A, 0);
    EXPECT_EQ(g->GetPixel(14, 15).A, 0);

    // The colour's own alpha, blended over what is there.
    g->FillRect(IColor(128, 0, 0, 255), IRECT(0, 0, 20, 20));
    const IColor over = g->GetPixel(10, 10);
    EXPECT_EQ(over.A, 255);
    EXPECT_NEAR(over.R, 220 * 127 / 255, 1);
    EXPECT_NEAR(over.B, 40 * 127 / 255 + 128, 1);
    const IColor alone = g->GetPixel(1, 1);
    EXPECT_NEAR(alone.A, 128, 1);
    EXPECT_NEAR(alone.B, 255, 2);
}

TYPED_TEST(Raster, ArcStartsAtTwelveAndRunsClockwise) {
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
        auto g = this->Make(100, 100);
        g->DrawArc(kWhite, cx, cy, r, c.a1, c.a2);
        const InkBox ink = Ink(*g);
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

// The knob's ring: three quarters in one stroke, either way round, leave the bottom
// quarter empty.
TYPED_TEST(Raster, ThreeQuarterRingLeavesItsGap) {
    const float cx = 50, cy = 50, r = 30;
    for (const auto& [a1, a2] : {std::pair{-135.f, 135.f}, std::pair{135.f, -135.f}}) {
        SCOPED_TRACE(testing::Message() << a1 << " to " << a2);
        auto g = this->Make(100, 100);
        g->DrawArc(kRed, cx, cy, r, a1, a2, 4);
        // On the ring at nine, twelve and three o'clock, at the stroke's full colour.
        EXPECT_EQ(g->GetPixel(20, 50), kRed);
        EXPECT_EQ(g->GetPixel(50, 20), kRed);
        EXPECT_EQ(g->GetPixel(80, 50), kRed);
        // Nothing around six o'clock, and nothing inside the ring.
        EXPECT_TRUE(Ink(*g, 38, 53, 63, 100).Empty());
        EXPECT_TRUE(Ink(*g, 40, 40, 60, 60).Empty());
        // Close to both ends (120 and 240 degrees; they are at 135 and 225).
        EXPECT_EQ(g->GetPixel(75, 65), kRed);
        EXPECT_EQ(g->GetPixel(24, 65), kRed);
    }
}

TYPED_TEST(Raster, ThinLinesAndTrianglesLandWhereAsked) {
    auto g = this->Make(40, 40);
    g->DrawLine(kWhite, 5, 10.5f, 35, 10.5f);  // centred on a pixel row: one row, fully covered
    EXPECT_EQ(g->GetPixel(20, 10), kWhite);
    EXPECT_EQ(g->GetPixel(20, 9).A, 0);
    EXPECT_EQ(g->GetPixel(20, 11).A, 0);

    g->FillTriangle(kRed, 10, 20, 30, 20, 20, 38);
    EXPECT_EQ(g->GetPixel(20, 25), kRed);
    EXPECT_EQ(g->GetPixel(11, 36).A, 0);  // beside the tip
    const InkBox ink = Ink(*g, 0, 15, 40, 40);
    EXPECT_NEAR(ink.minX, 10, 1);
    EXPECT_NEAR(ink.maxX + 1, 30, 1);
    EXPECT_NEAR(ink.minY, 20, 1);
    EXPECT_NEAR(ink.maxY + 1, 38, 1.5);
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

TYPED_TEST(Raster, PathsFillWithNonZeroWinding) {
    auto g = this->Make(100, 100);

    // A pentagram overlaps itself: its centre is wound twice and stays filled.
    g->PathClear();
    for (int i = 0; i < 5; ++i) {
        const double a = (i * 2 % 5) * 2 * M_PI / 5 - M_PI / 2;
        const float x = 50 + 40 * static_cast<float>(std::cos(a)), y = 50 + 40 * static_cast<float>(std::sin(a));
        i == 0 ? g->PathMoveTo(x, y) : g->PathLineTo(x, y);
    }
    g->PathClose();
    g->PathFill(kRed);
    EXPECT_EQ(g->GetPixel(50, 50), kRed);
    EXPECT_EQ(g->GetPixel(50, 14), kRed);  // a point of the star
    EXPECT_EQ(g->GetPixel(20, 80).A, 0);   // between two points

    // Same-direction squares overlap filled; an opposite inner square is a hole.
    auto h = this->Make(100, 100);
    Square(*h, 10, 10, 30, true);
    Square(*h, 25, 25, 30, true);
    h->PathFill(kWhite);
    EXPECT_EQ(h->GetPixel(32, 32), kWhite);
    Square(*h, 60, 60, 35, true);
    Square(*h, 70, 70, 15, false);
    h->PathFill(kWhite);
    EXPECT_EQ(h->GetPixel(62, 62), kWhite);
    EXPECT_EQ(h->GetPixel(77, 77).A, 0);
    EXPECT_EQ(h->GetPixel(85, 77), kWhite);  // just right of the hole

    // The path is gone after a fill.
    h->PathFill(kRed);
    EXPECT_EQ(h->GetPixel(32, 32), kWhite);
}

// Every call blends on its own, however the back-end groups them: translucent shapes
// that overlap are blended twice where they do, once elsewhere.
TYPED_TEST(Raster, OverlapsBlendOncePerCall) {
    auto g = this->Make(40, 30);
    const IColor half(128, 0, 0, 255);
    g->FillRect(half, IRECT(0, 0, 10, 10));
    g->FillRect(half, IRECT(10, 0, 20, 10));  // beside: no overlap
    g->FillRect(half, IRECT(15, 5, 25, 15));  // over the second
    g->FillRect(half, IRECT(30, 10, 25, 0));  // corners given the other way round
    EXPECT_NEAR(g->GetPixel(5, 5).A, 128, 1);
    EXPECT_NEAR(g->GetPixel(12, 5).A, 128, 1);
    EXPECT_NEAR(g->GetPixel(17, 7).A, 191, 1);
    EXPECT_NEAR(g->GetPixel(22, 12).A, 128, 1);
    EXPECT_NEAR(g->GetPixel(27, 5).A, 128, 1);
    EXPECT_EQ(g->GetPixel(22, 2).A, 0);

    // Two translucent lines crossing, and an opaque one drawn over both.
    g->DrawLine(half, 0, 20.5f, 40, 20.5f, 1);
    g->DrawLine(half, 5.5f, 16, 5.5f, 26, 1);
    EXPECT_NEAR(g->GetPixel(5, 20).A, 191, 1);
    EXPECT_NEAR(g->GetPixel(30, 20).A, 128, 1);
    g->DrawLine(kRed, 0, 20.5f, 20, 20.5f, 1);
    g->DrawLine(kRed, 20, 20.5f, 35, 20.5f, 1);
    EXPECT_EQ(g->GetPixel(5, 20), kRed);
    EXPECT_EQ(g->GetPixel(30, 20), kRed);
    EXPECT_NEAR(g->GetPixel(37, 20).A, 128, 1);
}

// Reading the pixels ends a frame's drawing, never the surface: what was drawn before
// stays, as windows redraw only the controls that changed.
// A draw scale makes the surface larger and draws everything through it: the same design
// coordinates cover the scaled pixels, texts measure the same in design pixels.
TYPED_TEST(Raster, DrawScaleScalesShapesAndTextsAlike) {
    auto g = this->Make(100, 30);
    g->LoadFont("Arial", "Arial", false);
    const IText text(14, kWhite, "Arial", EAlign::Near);
    const float width = g->MeasureText(text, "-18.0 dB");
    for (float bad : {0.f, -1.f, 100.f, std::nanf("")}) EXPECT_FALSE(g->SetDrawScale(bad)) << bad;
    EXPECT_FALSE(g->SetDrawScale(2, 190, 60)) << "a pixel size short of the scaled one";
    EXPECT_EQ(g->PixelWidth(), 100);
    ASSERT_TRUE(g->SetDrawScale(2));
    EXPECT_EQ(g->Width(), 100);
    EXPECT_EQ(g->PixelWidth(), 200);
    EXPECT_EQ(g->PixelHeight(), 60);
    EXPECT_EQ(g->GetPixel(199, 59).A, 0) << "a new surface starts transparent";
    g->FillRect(kRed, IRECT(5, 5, 15, 15));
    const InkBox box = Ink(*g);
    EXPECT_EQ(box.minX, 10);
    EXPECT_EQ(box.minY, 10);
    EXPECT_EQ(box.maxX, 29);
    EXPECT_EQ(box.maxY, 29);
    EXPECT_EQ(g->GetPixel(20, 20), kRed);
    EXPECT_NEAR(g->MeasureText(text, "-18.0 dB"), width, 0.5);
    ASSERT_TRUE(g->SetDrawScale(1.5f, 151, 45));  // a host's size, rounded its own way
    EXPECT_EQ(g->PixelWidth(), 151);
    EXPECT_EQ(g->PixelHeight(), 45);
    g->DrawText(text, "-18.0 dB", IRECT(0, 0, 100, 30));
    const InkBox ink = Ink(*g);
    ASSERT_FALSE(ink.Empty());
    EXPECT_NEAR(ink.maxX - ink.minX + 1, width * 1.5, 4) << "text at the scaled size";
}

// A surface larger than the scaled drawing (a host's window out of the editor's proportion):
// the drawing centred on whole pixels, the margins in the background colour, and pointer
// positions mapped back through the same origin.
TYPED_TEST(Raster, ALargerSurfaceCentresTheDrawing) {
    auto g = this->Make(40, 20);
    const IColor background(255, 29, 29, 28);
    g->SetBackgroundColor(background);
    ASSERT_TRUE(g->SetDrawScale(2, 200, 40));  // 80 x 40 drawn in 200 x 40
    EXPECT_EQ(g->OriginX(), 60);
    EXPECT_EQ(g->OriginY(), 0);
    g->Draw();  // a whole frame: the margins first
    g->FillRect(kRed, IRECT(0, 0, 40, 20));
    EXPECT_EQ(g->GetPixel(0, 20), background);
    EXPECT_EQ(g->GetPixel(59, 20), background);
    EXPECT_EQ(g->GetPixel(60, 20), kRed);
    EXPECT_EQ(g->GetPixel(139, 39), kRed);
    EXPECT_EQ(g->GetPixel(140, 20), background);
    EXPECT_EQ(g->GetPixel(199, 0), background);
    EXPECT_EQ(g->DesignX(60), 0);
    EXPECT_EQ(g->DesignX(100), 20);
    EXPECT_EQ(g->DesignY(40), 20);
    ASSERT_TRUE(g->SetDrawScale(2));  // back in proportion: no margin
    EXPECT_EQ(g->OriginX(), 0);
    EXPECT_EQ(g->PixelWidth(), 80);
}

TYPED_TEST(Raster, PixelsStayBetweenReads) {
    auto g = this->Make(30, 10);
    g->FillRect(kRed, IRECT(0, 0, 10, 10));
    EXPECT_EQ(g->GetPixel(5, 5), kRed);
    g->FillRect(kWhite, IRECT(20, 0, 30, 10));
    EXPECT_EQ(g->GetPixel(25, 5), kWhite);
    EXPECT_EQ(g->GetPixel(5, 5), kRed);
    EXPECT_EQ(g->GetPixel(15, 5).A, 0);
}

TYPED_TEST(Raster, PixelBufferIsPremultipliedArgb) {
    auto g = this->Make(4, 3);
    g->FillRect(IColor(128, 255, 0, 0), IRECT(1, 1, 2, 2));
    ASSERT_GE(g->Stride(), 4 * 4);
    const auto* row = reinterpret_cast<const uint32_t*>(g->Data() + g->Stride());
    EXPECT_EQ(row[0], 0u);
    EXPECT_EQ(row[1] >> 24, 128u);
    EXPECT_EQ((row[1] >> 16) & 0xff, 128u);  // red scaled by alpha
}

template <typename G>
class RasterText : public Raster<G> {
protected:
    void SetUp() override {
        ASSERT_TRUE(g->LoadFont("Arial", "Arial", false));
        ASSERT_TRUE(g->LoadFont("Arial-Bold", "Arial", true));
    }
    std::unique_ptr<G> g = this->Make(240, 60);
    IText style{20, kWhite, "Arial", EAlign::Center};
};
TYPED_TEST_SUITE(RasterText, Backends);

TYPED_TEST(RasterText, WidthGrowsWithTheStringAndTheWeight) {
    auto& g = *this->g;
    const IText& style = this->style;
    const float one = g.MeasureText(style, "Thr"), two = g.MeasureText(style, "Threshold");
    EXPECT_GT(one, 0);
    EXPECT_GT(two, one);
    EXPECT_EQ(g.MeasureText(style, ""), 0);
    EXPECT_EQ(g.MeasureText(style, nullptr), 0);
    EXPECT_NEAR(g.MeasureText(IText(40, kWhite, "Arial", EAlign::Near), "Threshold"), 2 * two, 0.01);
    IText bold = style;
    bold.mFont = "Arial-Bold";
    EXPECT_GT(g.MeasureText(bold, "Threshold"), two);
    // A trailing space is part of the advance.
    EXPECT_GT(g.MeasureText(style, "Thr "), one);
}

// Arial's metrics (or a metric-compatible face): both platforms lay the editor's value
// texts out alike.
TYPED_TEST(RasterText, ValueTextHasArialsWidth) {
    const char* minus18 =
        "\xE2\x88\x92"
        "18.0 dB";
    EXPECT_NEAR(this->g->MeasureText(IText(28, kWhite, "Arial", EAlign::Near), minus18), 112.88, 1);
    EXPECT_NEAR(this->g->MeasureText(IText(14, kWhite, "Arial", EAlign::Near), minus18), 56.44, 0.5);
}

TYPED_TEST(RasterText, AlignmentPlacesTheInkInTheRectangle) {
    const IRECT rect(20, 10, 220, 50);
    IText style = this->style;
    const float width = this->g->MeasureText(style, "Threshold");
    for (EAlign align : {EAlign::Near, EAlign::Center, EAlign::Far}) {
        SCOPED_TRACE(static_cast<int>(align));
        auto fresh = this->Make(240, 60);
        fresh->LoadFont("Arial", "Arial", false);
        style.mAlign = align;
        fresh->DrawText(style, "Threshold", rect);
        const InkBox ink = Ink(*fresh);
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

TYPED_TEST(RasterText, UnknownFontIdStillDraws) {
    this->g->DrawText(IText(14, kWhite, "no such id", EAlign::Near), "Mix", IRECT(0, 0, 100, 30));
    EXPECT_FALSE(Ink(*this->g).Empty());
    EXPECT_GT(this->g->MeasureText(IText(14, kWhite, "no such id", EAlign::Near), "Mix"), 0);
}

// Bad arguments are skipped (or, for text, repaired) and never leave the back-end unable
// to draw what follows.
TYPED_TEST(RasterText, BadInputDoesNotSpoilLaterDrawing) {
    auto& g = *this->g;
    const IText& style = this->style;
    const float nan = std::nanf(""), inf = INFINITY;
    g.DrawText(style, "\xff\xfe broken \xc3", IRECT(0, 0, 240, 60));
    const float replacement = g.MeasureText(style, "\xEF\xBF\xBD");
    EXPECT_GT(replacement, 0);
    EXPECT_FLOAT_EQ(g.MeasureText(style, "\xff"), replacement);
    EXPECT_FLOAT_EQ(g.MeasureText(style, "\xe2\x88"), replacement);            // cut off: one replacement
    EXPECT_NEAR(g.MeasureText(style, "\xed\xa0\x80"), 3 * replacement, 0.01);  // an encoded surrogate
    g.DrawText(IText(0, kWhite, "Arial", EAlign::Near), "zero size", IRECT(0, 0, 100, 20));
    g.DrawText(IText(nan, kWhite, "Arial", EAlign::Near), "nan size", IRECT(0, 0, 100, 20));
    EXPECT_EQ(g.MeasureText(IText(nan, kWhite, "Arial", EAlign::Near), "nan size"), 0);
    EXPECT_EQ(g.MeasureText(IText(-3, kWhite, "Arial", EAlign::Near), "negative"), 0);
    g.DrawText(style, nullptr, IRECT(0, 0, 100, 20));
    g.FillRect(kWhite, IRECT(nan, 0, 10, 10));
    g.DrawArc(kWhite, 10, 10, -3, 0, 90);
    g.DrawArc(kWhite, 10, 10, 5, 0, inf);
    g.DrawLine(kWhite, 0, 0, nan, 5);
    g.FillTriangle(kWhite, 0, 0, 10, inf, 5, 5);
    g.PathMoveTo(0, 0);
    g.PathLineTo(nan, 3);
    g.PathFill(kWhite);
    g.DrawSVG(ISVG(), IRECT(0, 0, 10, 10));
    g.DrawSVG(ISVG(std::make_shared<int>(0), "another back-end's", 10, 10), IRECT(0, 0, 10, 10));
    EXPECT_TRUE(Ink(g, 0, 0, 20, 20).Empty());

    g.FillRect(kRed, IRECT(200, 40, 210, 50));
    EXPECT_EQ(g.GetPixel(205, 45), kRed);
}

template <typename G>
class RasterPng : public Raster<G> {
protected:
    void SetUp() override {
        dir = fs::path(testing::TempDir()) / ("igraphics_png_" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(fs::create_directories(dir));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path dir;
};
TYPED_TEST_SUITE(RasterPng, Backends);

TYPED_TEST(RasterPng, WrittenFileHasTheSurfacesSizeAndPixels) {
    auto g = this->Make(56, 38);
    g->FillRect(kRed, IRECT(0, 0, 56, 38));
    const std::string path = (this->dir / "shot.png").string();
    ASSERT_TRUE(g->WritePNG(path));
    EXPECT_EQ(this->Entries(), std::vector<std::string>{"shot.png"});

    PngImage png;
    ASSERT_TRUE(ReadPNG(path, png));
    EXPECT_EQ(png.width, 56);
    EXPECT_EQ(png.height, 38);
    EXPECT_EQ(png.At(0, 0), 0xffdc1e28u);
    EXPECT_EQ(png.At(55, 37), 0xffdc1e28u);

    // Writing again replaces the file.
    g->FillRect(kWhite, IRECT(0, 0, 56, 38));
    ASSERT_TRUE(g->WritePNG(path));
    ASSERT_TRUE(ReadPNG(path, png));
    EXPECT_EQ(png.At(0, 0), 0xffffffffu);
    EXPECT_EQ(this->Entries(), std::vector<std::string>{"shot.png"});
}

TYPED_TEST(RasterPng, TranslucentPixelsKeepTheirColour) {
    auto g = this->Make(2, 1);
    g->FillRect(IColor(128, 0, 0, 255), IRECT(0, 0, 1, 1));
    const std::string path = (this->dir / "translucent.png").string();
    ASSERT_TRUE(g->WritePNG(path));
    PngImage png;
    ASSERT_TRUE(ReadPNG(path, png));
    // The reader premultiplies again: alpha 128, blue 128 of 255.
    EXPECT_NEAR(png.At(0, 0) >> 24, 128, 1);
    EXPECT_NEAR(png.At(0, 0) & 0xff, 128, 1);
    EXPECT_EQ(png.At(1, 0), 0u);
}

TYPED_TEST(RasterPng, FailedWriteReturnsFalseAndLeavesNothing) {
    auto g = this->Make(8, 8);
    EXPECT_FALSE(g->WritePNG((this->dir / "missing" / "shot.png").string()));
    EXPECT_TRUE(this->Entries().empty());

    // The target is a folder: the image is written, the final rename fails, and the
    // half-way file must not stay behind.
    ASSERT_TRUE(fs::create_directory(this->dir / "taken"));
    EXPECT_FALSE(g->WritePNG((this->dir / "taken").string()));
    EXPECT_EQ(this->Entries(), std::vector<std::string>{"taken"});
}

}  // namespace
