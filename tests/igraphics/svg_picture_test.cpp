// The SVG reader: which documents it accepts, what outlines it makes of them, and where
// a picture lands in a rectangle. The pixels are checked on Cairo (cairo_backend_test).
#include "framework/igraphics/svg_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/igraphics/igraphics_recorder.h"

namespace {

using namespace iplug::igraphics;

// Lengths in physical units scale with dpi / 72. At the default a point is one unit and an inch is
// 72; at 144 a width of 20pt reads as 40.
std::optional<SvgPicture> Read(const std::string& doc, float dpi = 72) { return SvgPicture::Read(doc, dpi); }

// The fixed viewBox gives every body a valid root and a size, so a refusal comes from the body
// itself.
std::string Doc(const std::string& body) { return "<svg viewBox='0 0 100 100'>" + body + "</svg>"; }

TEST(SvgReader, AcceptsOurSubsetAndRefusesWhatIsMalformed) {
    const struct {
        std::string doc;
        bool valid;
        // Compared for accepted documents alone, so the refused rows leave it at its default.
        size_t shapes = 0;
    } cases[] = {
        {"<svg viewBox='0 0 10 5'/>", true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<!-- a < b -->\n<svg xmlns='http://www.w3.org/2000/svg'>"
         "<title>t &amp; &#x41;</title><![CDATA[ <x> ]]></svg>\n<!-- after -->\n",
         true},
        // Not drawn: unknown containers and their content, hidden and transformed elements.
        {Doc("<defs><rect width='5' height='5'/></defs><rect width='5' height='5' display='none'/>"
             "<g transform='scale(2)'><rect width='5' height='5'/></g><text>hi</text>"),
         true, 0},
        {Doc("<g fill='red'><rect width='5' height='5'/><g><circle r='3' stroke='#00f'/></g></g>"), true, 3},
        {Doc("<path d=''/><path/><rect width='0' height='5'/><circle r='0'/>"), true, 0},
        {Doc("<line x2='5' stroke='black'/><polyline points='0,0 5,5 5,0' fill='none' stroke='#000'/>"
             "<polygon points='0 0 5 5 5 0'/><ellipse rx='2' ry='3' fill='rgb(10, 20%, 30)'/>"),
         true, 4},
        {Doc("<rect width='5' height='5' style='fill: none ; stroke:#abc;stroke-width:2px'/>"), true, 1},
        {Doc("<rect width='5' height='5' fill='url(#gradient)'/>"), true, 0},  // gradients are not drawn

        {"", false},
        {"garbage", false},
        {"<svg", false},
        {"<svg viewBox='0 0 1 1'>", false},  // never closed
        {"<svg></g>", false},
        {"<svg/><svg/>", false},
        {"<html/>", false},
        {"text<svg/>", false},
        {"<!-- open <svg/>", false},
        {"<svg width=3/>", false},
        {"<svg width='3' width='4'/>", false},
        {"<svg id='a'id='b'/>", false},
        {"<!DOCTYPE svg [<!ENTITY e 'x'>]><svg/>", false},
        {"<svg><g id='&e;'/></svg>", false},
        {"<svg width='-3' height='2'/>", false},
        {"<svg width='3em'/>", false},
        {"<svg viewBox='0 0 10'/>", false},
        {"<svg viewBox='0 0 0 10'/>", false},
        {"<svg viewBox='0 0 1e-300 1e-300'/>", false},
        {Doc("<path d='M 0 0 L 1'/>"), false},
        {Doc("<path d='L 1 1'/>"), false},
        {Doc("<path d='M0,0 L1,1 Z 2,2'/>"), false},
        {Doc("<path d='M0,0 X1,1'/>"), false},
        {Doc("<path d='M0,0 A1,1 0 2 0 5,5'/>"), false},
        {Doc("<path d='M0,0 L1e999,1'/>"), false},
        {Doc("<path d='M0,0 L1e8,1'/>"), false},
        {Doc("<path d='M0,0 Lnan,1'/>"), false},
        {Doc("<path d='M0,0 Linf,1'/>"), false},
        {Doc("<path d='M0,0 L1e,1'/>"), false},
        {Doc("<polygon points='0 0 5 5 5'/>"), false},
        {Doc("<rect width='-5' height='5'/>"), false},
        {Doc("<rect width='50%' height='5'/>"), false},
        {Doc("<rect width='5' height='5' stroke-width='x'/>"), false},
        {Doc("<rect width='5' height='5' stroke='#000' stroke-dasharray='1 -1'/>"), false},
        // Millions of dashes or points: refused rather than built.
        {Doc("<path d='M0,0 H9000000' stroke='#000' stroke-dasharray='0.01'/>"), false},
        {Doc([] {  // nested too deep
             // The lambda runs while the table is built. Each pass wraps the string so far in one
             // more group, giving 70 nested groups inside the root element that Doc adds.
             std::string nested;
             for (int i = 0; i < 70; ++i) nested = "<g>" + nested + "</g>";
             return nested;
         }()),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        const auto picture = Read(c.doc);
        // A wrong verdict ends the whole test, so the rows after it do not run; the trace names
        // the document that failed.
        ASSERT_EQ(picture.has_value(), c.valid);
        if (picture) {
            // A fill and a stroke count as separate shapes. In the nested group row the rectangle
            // gives one fill, and the circle an inherited fill and its own stroke: three. In the
            // row of four, the line and the unfilled polyline give a stroke each, the polygon and
            // the ellipse a fill each.
            EXPECT_EQ(picture->Shapes().size(), c.shapes);
        }
    }
}

TEST(SvgReader, SizeComesFromWidthAndHeightThenTheViewBox) {
    const struct {
        std::string root;
        // dpi is input; w and h are the expected size, and content is compared when box is true.
        float dpi, w, h;
        bool box;
        SvgBox content;
    } cases[] = {
        {"width='437.06' height='152.31' viewBox='0 0 437.06 152.31'",
         72,
         437.06f,
         152.31f,
         true,
         {0, 0, 437.06, 152.31}},
        {"width='20pt' height='1in'", 144, 40, 144, true, {0, 0, 40, 144}},
        {"width='100%' height='100%' viewBox='-5 2 10 4'", 72, 10, 4, true, {-5, 2, 10, 4}},
        {"viewBox='0,0,8,6'", 72, 8, 6, true, {0, 0, 8, 6}},
        {"", 72, 0, 0, false, {}},                                         // no size at all: drawn unscaled
        {"width='30px'", 72, 0, 0, false, {}},                             // half a size is none
        {"width='2in' height='1in'", -1, 144, 72, true, {0, 0, 144, 72}},  // a useless dpi means 72
    };
    // Worked through for the second row: 20pt at 144 dpi is 20 * 144 / 72 = 40, and one inch is
    // 144. Without a viewBox the content box is that size from the origin. In the third row the
    // percentages give no size of their own, so the 10 by 4 of the viewBox counts, and its origin
    // (-5, 2) stays in the content box.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        const auto picture = Read("<svg " + c.root + "/>", c.dpi);
        ASSERT_TRUE(picture);
        EXPECT_NEAR(picture->Width(), c.w, 1e-3);
        EXPECT_NEAR(picture->Height(), c.h, 1e-3);
        ASSERT_EQ(picture->ContentBox().has_value(), c.box);
        // With no box there is nothing to dereference below.
        if (!c.box) continue;
        EXPECT_DOUBLE_EQ(picture->ContentBox()->x, c.content.x);
        EXPECT_DOUBLE_EQ(picture->ContentBox()->y, c.content.y);
        // The tolerance is tighter than a float can meet: 437.06 stored as a float is about 2e-6
        // off. The content box must therefore keep double precision, while Width and Height above
        // are held to 1e-3.
        EXPECT_NEAR(picture->ContentBox()->w, c.content.w, 1e-9);
        EXPECT_NEAR(picture->ContentBox()->h, c.content.h, 1e-9);
    }
}

// The outlines of a path's fill. The path has the default black fill and no stroke, so the first
// shape is the fill. A refused document and one that yields no shape both come back as an empty
// list. The text lands between single quotes and must not contain one.
std::vector<std::vector<SvgPoint>> FillOf(const std::string& d) {
    const auto picture = Read(Doc("<path d='" + d + "'/>"));
    if (!picture || picture->Shapes().empty()) return {};
    return picture->Shapes()[0].polygons;
}

// Closing a subpath is expected to add no copy of its first point, so the lists hold just the
// corners named in the path.
TEST(SvgReader, PathCommandsInEveryNumberForm) {
    using P = std::vector<std::vector<SvgPoint>>;
    const struct {
        const char* d;
        P polygons;
    } cases[] = {
        {"M1,2 L3,4 5,6z", {{{1, 2}, {3, 4}, {5, 6}}}},
        {"m1 2 l2 2 h3 v-1 H0 V2 z", {{{1, 2}, {3, 4}, {6, 4}, {6, 3}, {0, 3}, {0, 2}}}},
        {"M.5.5 1-1 2e0,3E-0 +4.,-.5e1", {{{.5f, .5f}, {1, -1}, {2, 3}, {4, -5}}}},
        // After Z the next line starts where the subpath did.
        {"M0,0 H10 V10 Z L5,-5 L8,-5 M20,20 l1,0 0,1",
         {{{0, 0}, {10, 0}, {10, 10}}, {{0, 0}, {5, -5}, {8, -5}}, {{20, 20}, {21, 20}, {21, 21}}}},
        {"M0 0 L1 1", {}},  // two points enclose nothing
    };
    // The relative row runs (1,2), then l to (3,4), h to (6,4), v to (6,3), and the absolute H0
    // and V2 to (0,3) and (0,2). In the row of odd numbers a second dot or a sign starts a new
    // number: ".5.5" is two of them and "1-1" is 1 and -1. Pairs that follow a move without a new
    // letter are lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        const P got = FillOf(c.d);
        // The sizes are asserted before indexing, at both levels, so a short result ends the test
        // instead of reading past the end.
        ASSERT_EQ(got.size(), c.polygons.size());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].size(), c.polygons[i].size()) << i;
            for (size_t j = 0; j < got[i].size(); ++j) {
                EXPECT_FLOAT_EQ(got[i][j].x, c.polygons[i][j].x) << i << "," << j;
                EXPECT_FLOAT_EQ(got[i][j].y, c.polygons[i][j].y) << i << "," << j;
            }
        }
    }
}

TEST(SvgReader, CurvesAndArcsAreFlattenedOntoTheirShape) {
    // Arcs: a half circle of radius 50 round (50, 50); the sweep flag picks the upper half.
    for (const char* d : {"M0,50 A50,50 0 0,1 100,50 Z", "M0,50 a50 50 0 0 1 100 0z", "M0,50 A10,10 0 0 1 100,50Z"}) {
        // The third path asks for radius 10, which cannot span the 100 units between its ends.
        // Such a radius grows until it just fits, here to 50, so the same circle is expected from
        // all three.
        SCOPED_TRACE(d);
        const auto polygons = FillOf(d);
        ASSERT_EQ(polygons.size(), 1u);
        // Enough points to rule out a coarse polygon, whose few corners could lie on the circle as
        // well.
        ASSERT_GT(polygons[0].size(), 16u);
        float top = 100;
        for (const SvgPoint& p : polygons[0]) {
            EXPECT_NEAR(std::hypot(p.x - 50, p.y - 50), 50, 0.05);
            top = std::min(top, p.y);
        }
        // y grows downwards, so the upper half reaches y = 0. Swept the other way, the arc would
        // have its least y at its ends, 50.
        EXPECT_NEAR(top, 0, 0.05);
        EXPECT_FLOAT_EQ(polygons[0].back().x, 100);
    }
    // A quadratic and its smooth continuation, and the cubic of the same curve: the same points.
    const auto quad = FillOf("M0,0 Q50,100 100,0 T200,0 Z");
    // A quadratic with control point Q is the cubic whose control points lie two thirds of the way
    // from each end to Q. From (0,0) to (50,100) that is (33.333, 66.667), and from (100,0) it is
    // (66.667, 66.667). T mirrors Q to (150,-100), which gives (166.667, -66.667) for S in the
    // same way.
    const auto cubic = FillOf("M0,0 C33.333,66.667 66.667,66.667 100,0 S166.667,-66.667 200,0 Z");
    ASSERT_EQ(quad.size(), 1u);
    ASSERT_EQ(cubic.size(), 1u);
    EXPECT_GT(quad[0].size(), 10u);
    for (const auto& poly : {quad[0], cubic[0]}) {
        for (const SvgPoint& p : poly) {  // y = 2x(100-x)/100 - ... on the first half: the parabola
            if (p.x > 100) continue;
            // At x = 50 this gives 50 * 50 / 50 = 50, the top of the curve and half the height of
            // its control point. The tolerance leaves room for the control points rounded to three
            // decimals.
            EXPECT_NEAR(p.y, p.x * (100 - p.x) / 50, 0.1) << p.x;
        }
        EXPECT_FLOAT_EQ(poly.back().x, 200);
        EXPECT_FLOAT_EQ(poly.back().y, 0);
    }
}

// Opacity ends up in the alpha alone; red, green and blue stay unmultiplied, as in the last row
// with its 1, 2, 3.
TEST(SvgReader, ColoursAndOpacities) {
    const struct {
        const char* attributes;
        IColor colour;
    } cases[] = {
        {"", IColor(255, 0, 0, 0)},  // black by default
        {"fill='#e19245'", IColor(255, 0xe1, 0x92, 0x45)},
        {"fill='#8aC'", IColor(255, 0x88, 0xaa, 0xcc)},
        {"fill='&#x23;8aC'", IColor(255, 0x88, 0xaa, 0xcc)},  // a character reference
        {"fill='rgb(255, 0, 100%)'", IColor(255, 255, 0, 255)},
        {"fill='Grey' fill-opacity='0.5'", IColor(128, 128, 128, 128)},
        {"fill='white' opacity='2' fill-opacity='-1'", IColor(0, 255, 255, 255)},
        {"fill='#zzz'", IColor(255, 0, 0, 0)},  // an unknown colour leaves the one inherited
        {"style='fill:#010203;opacity:.5'", IColor(128, 1, 2, 3)},
    };
    // A short colour doubles each digit, so 8aC is 88 aa cc. An opacity of 0.5 gives 127.5,
    // expected as 128. Values out of range are clamped: 2 becomes 1 and -1 becomes 0, which leaves
    // alpha 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const auto picture = Read(Doc(std::string("<rect width='5' height='5' ") + c.attributes + "/>"));
        ASSERT_TRUE(picture);
        // A fully transparent fill makes no shape, so there is no colour to compare.
        if (c.colour.A == 0) {
            EXPECT_TRUE(picture->Shapes().empty());
            continue;
        }
        ASSERT_EQ(picture->Shapes().size(), 1u);
        EXPECT_EQ(picture->Shapes()[0].color, c.colour);
    }
}

TEST(SvgPlacement, FitsTheContentBoxKeepingProportionsCentred) {
    const auto band = Read("<svg viewBox='-10 0 20 10'/>");
    const auto unsized = Read("<svg/>");
    // Both must hold a picture before the table dereferences them.
    ASSERT_TRUE(band && unsized);
    const struct {
        // A reference, so band and unsized have to outlive the table.
        const SvgPicture& picture;
        IRECT bounds;
        double scale, dx, dy;
    } cases[] = {
        {*band, IRECT(10, 20, 110, 70), 5, 60, 20},  // same proportions
        {*band, IRECT(0, 0, 100, 100), 5, 50, 25},   // taller: centred vertically
        {*band, IRECT(0, 0, 400, 10), 1, 200, 0},    // wider: centred across
        {*unsized, IRECT(7, 8, 9, 10), 1, 7, 8},     // nothing to fit: unscaled at the corner
    };
    // A point p lands at p * scale + d, and the scale is the smaller of the two ratios. The band
    // is 20 by 10 with its left edge at -10. In 100 by 50 at (10, 20) the scale is 5 and dx is 10
    // + 10 * 5 = 60. In 400 by 10 the scale is 1, the spare width 380 is halved to 190, and the
    // left edge adds 10: dx is 200.
    for (const auto& c : cases) {
        const SvgPlacement at = PlaceSvg(c.picture, c.bounds);
        EXPECT_DOUBLE_EQ(at.scale, c.scale);
        EXPECT_DOUBLE_EQ(at.dx, c.dx);
        EXPECT_DOUBLE_EQ(at.dy, c.dy);
    }
}

TEST(SvgPlacement, ClippingKeepsOnlyWhatIsInside) {
    const IRECT clip(0, 0, 10, 10);
    // Surrounds the clip without a corner inside it, so every point of the result has to come from
    // cutting edges.
    const std::vector<SvgPoint> big{{-5, -5}, {15, -5}, {15, 15}, {-5, 15}};
    const auto all = ClipPolygon(big, clip);
    ASSERT_EQ(all.size(), 4u);
    for (const SvgPoint& p : all) {
        EXPECT_TRUE(p.x == 0 || p.x == 10);
        EXPECT_TRUE(p.y == 0 || p.y == 10);
    }
    EXPECT_TRUE(ClipPolygon({{20, 20}, {30, 20}, {30, 30}}, clip).empty());
    // The slanted side runs along x + y = 25, beyond the clip's corner at 10 + 10 = 20, so it is
    // cut away completely.
    const auto corner = ClipPolygon({{5, 5}, {20, 5}, {5, 20}}, clip);
    for (const SvgPoint& p : corner) EXPECT_TRUE(p.x >= 0 && p.x <= 10 && p.y >= 0 && p.y <= 10);
}

TEST(SvgHandle, LoadSvgKeepsTheNameAndSizeAndRefusesEmptyData) {
    // The recorder answers LoadSVG itself; the base's own reading is reached through a
    // back-end that does not override it.
    struct Plain : IGraphics {
        Plain() : IGraphics(10, 10, 60) {}
        void FillRect(const IColor&, const IRECT&) override {}
        void DrawLine(const IColor&, float, float, float, float, float) override {}
        void DrawArc(const IColor&, float, float, float, float, float, float) override {}
        void FillTriangle(const IColor&, float, float, float, float, float, float) override {}
        void DrawText(const IText&, const char*, const IRECT&) override {}
        float MeasureText(const IText&, const char*) override { return 0; }
        void PathClear() override { path.clear(); }
        void PathMoveTo(float x, float y) override { path.push_back({x, y}); }
        void PathLineTo(float x, float y) override { path.push_back({x, y}); }
        void PathClose() override {}
        // Gathers the points of successive fills, so one look at filled covers a whole drawing.
        // Clearing the path keeps one fill's points from being counted again in the next.
        void PathFill(const IColor&) override {
            filled.insert(filled.end(), path.begin(), path.end());
            path.clear();
        }
        bool LoadFont(const char*, const char*, bool) override { return true; }
        std::vector<SvgPoint> path, filled;
    } g;
    // The picture is 20 wide, but the rectangle runs from -5 to 25 and so sticks out on both
    // sides.
    const std::string doc = "<svg width='20' height='10'><rect x='-5' width='30' height='10'/></svg>";
    const ISVG svg = g.LoadSVG("band.svg", doc.data(), static_cast<int>(doc.size()));
    ASSERT_TRUE(svg.IsValid());
    EXPECT_EQ(svg.Name(), "band.svg");
    EXPECT_FLOAT_EQ(svg.W(), 20);
    EXPECT_FLOAT_EQ(svg.H(), 10);
    // The same document was accepted above, so here the size or the pointer alone must cause the
    // refusal.
    EXPECT_FALSE(g.LoadSVG("x.svg", doc.data(), 0).IsValid());
    EXPECT_FALSE(g.LoadSVG("x.svg", nullptr, 100).IsValid());
    EXPECT_FALSE(g.LoadSVG("x.svg", doc.data(), -1).IsValid());

    // The rectangle reaches past the picture's box; nothing lands outside the bounds.
    g.DrawSVG(svg, IRECT(100, 100, 140, 120));
    ASSERT_FALSE(g.filled.empty());
    for (const SvgPoint& p : g.filled) {
        EXPECT_TRUE(p.x >= 100 && p.x <= 140) << p.x;
        EXPECT_TRUE(p.y >= 100 && p.y <= 120) << p.y;
    }
    // Handles the base did not make, or empty or non-finite bounds, draw nothing.
    g.filled.clear();
    IGraphicsRecorder recorder(10, 10);
    // The bounds are valid here, so the foreign handle is the one reason to draw nothing.
    g.DrawSVG(recorder.LoadSVG("r.svg", doc.data(), static_cast<int>(doc.size())), IRECT(0, 0, 10, 10));
    g.DrawSVG(svg, IRECT(0, 0, 0, 10));
    // Comparisons with NaN are false, so a check for right <= left would not catch this one.
    g.DrawSVG(svg, IRECT(0, 0, NAN, 10));
    EXPECT_TRUE(g.filled.empty());
}

}  // namespace
