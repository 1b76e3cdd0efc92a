// The recording back-end: every call kept in order with what editor tests ask about.
#include <gtest/gtest.h>

#include <string>

#include "framework/igraphics/igraphics_recorder.h"

namespace {

using namespace iplug::igraphics;

const IColor kGrey(255, 136, 135, 128);

// A control that draws nothing; the menu test needs just an object whose address it can find again
// in the record.
class Dummy : public IControl {
public:
    using IControl::IControl;
    void Draw(IGraphics&) override {}
};

TEST(Recorder, KeepsEveryCallInOrderWithItsArguments) {
    IGraphicsRecorder g(560, 588);
    const IText label(9.03f, kGrey, "Arial", EAlign::Far);
    g.LoadFont("Arial-Bold", "Arial", true);
    g.FillRect(kGrey, IRECT(1, 2, 3, 4));
    g.DrawLine(kGrey, 1, 2, 3, 4);
    g.DrawArc(kGrey, 10, 20, 5, -135, 45);
    g.FillTriangle(kGrey, 1, 2, 3, 4, 5, 6);
    g.DrawText(label, "GR · 1 bar", IRECT(10, 20, 90, 32));
    g.PathMoveTo(0, 0);
    g.PathLineTo(1, 0);
    g.PathLineTo(1, 1);
    g.PathClose();
    g.PathFill(kGrey);

    const auto& r = g.Records();
    // Eleven calls leave seven records: the move, the two lines and the close build up the path,
    // and it arrives as a single PathFill record. The assertion also guards the fixed indexes
    // below.
    ASSERT_EQ(r.size(), 7u);
    const ERecordKind order[] = {ERecordKind::LoadFont, ERecordKind::FillRect,     ERecordKind::DrawLine,
                                 ERecordKind::DrawArc,  ERecordKind::FillTriangle, ERecordKind::DrawText,
                                 ERecordKind::PathFill};
    for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].kind, order[i]) << i;

    EXPECT_EQ(r[0].text, "Arial-Bold");
    EXPECT_EQ(r[0].family, "Arial");
    EXPECT_TRUE(r[0].bold);
    EXPECT_EQ(r[1].rect, IRECT(1, 2, 3, 4));
    EXPECT_EQ(r[1].color, kGrey);
    EXPECT_EQ(r[2].points, (std::vector<IVec2>{{1, 2}, {3, 4}}));
    // The call gave no thickness, so this is the default.
    EXPECT_EQ(r[2].thickness, 1);
    // An arc keeps its centre as its one point; radius and angles have fields of their own.
    EXPECT_EQ(r[3].points, (std::vector<IVec2>{{10, 20}}));
    EXPECT_EQ(r[3].radius, 5);
    EXPECT_EQ(r[3].angle1, -135);
    EXPECT_EQ(r[3].angle2, 45);
    EXPECT_EQ(r[4].points.size(), 3u);
    EXPECT_EQ(r[5].text, "GR · 1 bar");
    EXPECT_EQ(r[5].style, label);
    EXPECT_EQ(r[5].rect, IRECT(10, 20, 90, 32));
    EXPECT_EQ(r[6].points.size(), 3u);
    EXPECT_EQ(r[6].subpaths, 1);
}

TEST(Recorder, PathFillTakesTheWholePathAndConsumesIt) {
    IGraphicsRecorder g(100, 100);
    g.PathClear();
    g.PathMoveTo(0, 0);
    g.PathLineTo(10, 0);
    g.PathLineTo(10, 10);
    g.PathClose();
    g.PathMoveTo(20, 20);
    g.PathLineTo(30, 20);
    g.PathLineTo(30, 30);
    g.PathLineTo(20, 30);
    g.PathFill(kGrey);
    // The second fill finds the path already consumed, yet it must still leave a record, with no
    // points in it.
    g.PathFill(kGrey);

    const auto fills = g.OfKind(ERecordKind::PathFill);
    ASSERT_EQ(fills.size(), 2u);
    // Three points of the closed triangle plus four of the open square: closing adds no point. The
    // square therefore starts at index 3, and the count of subpaths tells that two outlines share
    // the list.
    EXPECT_EQ(fills[0].points.size(), 7u);
    EXPECT_EQ(fills[0].subpaths, 2);
    EXPECT_EQ(fills[0].points[3], (IVec2{20, 20}));
    EXPECT_TRUE(fills[1].points.empty());

    // A path dropped with PathClear never reaches a fill.
    g.PathMoveTo(5, 5);
    g.PathLineTo(6, 6);
    g.PathClear();
    g.PathFill(kGrey);
    EXPECT_TRUE(g.OfKind(ERecordKind::PathFill).back().points.empty());
}

TEST(Recorder, MeasuresHalfTheSizePerCodePoint) {
    IGraphicsRecorder g(100, 100);
    const struct {
        const char* text;
        float width;
    } cases[] = {
        {"", 0},
        {nullptr, 0},
        {"Mix", 18},
        {"∞:1", 18},  // three code points, five bytes
        {"2×", 12},
        {"\xff\xfe", 12},      // each malformed byte counts as one replacement
        {"\xe2\x88", 6},       // a cut-off sequence is one replacement, not two
        {"\xed\xa0\x80", 18},  // an encoded surrogate is three bad bytes
    };
    // At size 12 a code point is 6 wide, so the three of "Mix" make 18 however many bytes they
    // take.
    const IText style(12, kGrey, "Arial", EAlign::Near);
    for (const auto& c : cases) EXPECT_FLOAT_EQ(g.MeasureText(style, c.text), c.width) << (c.text ? c.text : "null");
}

TEST(Recorder, FindsTextsByWholeStringOrPart) {
    IGraphicsRecorder g(100, 100);
    const IText style(12, kGrey, "Arial", EAlign::Center);
    g.DrawText(style, "Threshold", IRECT(0, 0, 10, 10));
    g.DrawText(style, "-18.0 dB", IRECT(0, 10, 10, 20));
    // A record without text between the matches: the searches have to pass over it, and the second
    // "Threshold" is match 1 although it is record 3.
    g.FillRect(kGrey, IRECT());
    g.DrawText(style, "Threshold", IRECT(0, 20, 10, 30));

    const auto exact = g.FindText("Threshold");
    ASSERT_EQ(exact.size(), 2u);
    EXPECT_EQ(exact[1].rect, IRECT(0, 20, 10, 30));
    EXPECT_TRUE(g.FindText("Thresh").empty());
    EXPECT_EQ(g.FindTextContaining("dB").size(), 1u);

    g.ClearRecords();
    EXPECT_TRUE(g.Records().empty());
}

TEST(Recorder, AcceptsOnlyDataThatLooksLikeSvg) {
    IGraphicsRecorder g(100, 100);
    const struct {
        const char* data;
        bool valid;
    } cases[] = {
        {"<?xml version='1.0'?><svg viewBox='0 0 1 1'/>", true},
        {"<svg", true},
        {"", false},
        {"garbage", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        // The null row claims 8 bytes, so that the refusal has to come from the pointer and not
        // from a size of zero.
        const int size = c.data ? static_cast<int>(std::string(c.data).size()) : 8;
        const ISVG svg = g.LoadSVG("vstlogo.svg", c.data, size);
        EXPECT_EQ(svg.IsValid(), c.valid) << (c.data ? c.data : "null");
        EXPECT_EQ(g.Records().back().valid, c.valid);
        g.DrawSVG(svg, IRECT(1, 2, 3, 4));
        // Drawing with a refused handle is allowed; the last record then has an empty name.
        EXPECT_EQ(g.Records().back().text, c.valid ? "vstlogo.svg" : "");
    }
}

TEST(Recorder, RecordsUrlsAndMenusWithoutShowingAnything) {
    IGraphicsRecorder g(100, 100);
    EXPECT_TRUE(g.OpenURL("https://example.org/"));
    EXPECT_FALSE(g.OpenURL("--help"));
    const auto urls = g.OfKind(ERecordKind::OpenURL);
    // The refused address is recorded too: the return value tells the two apart, not the number of
    // records.
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0].text, "https://example.org/");

    // The control comes back typed as the base class, hence the cast; the record is compared with
    // this same pointer.
    auto* control = static_cast<Dummy*>(g.AttachControl(new Dummy(IRECT(0, 0, 100, 100))));
    IPopupMenu menu;
    g.CreatePopupMenu(*control, menu, IRECT(40, 50, 40, 50));
    const DrawRecord& r = g.Records().back();
    EXPECT_EQ(r.kind, ERecordKind::PopupMenu);
    EXPECT_EQ(r.control, control);
    // The record holds the address of the caller's menu, so menu has to live as long as the record
    // is looked at.
    EXPECT_EQ(r.menu, &menu);
    EXPECT_EQ(r.rect, IRECT(40, 50, 40, 50));
    ASSERT_TRUE(g.GetPendingPopupMenu().has_value());
    EXPECT_EQ(g.GetPendingPopupMenu()->menu, &menu);
}

}  // namespace
