#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>

#include "editor/artwork.h"
#include "editor/orvel_view.h"
#include "editor/snapshot.h"
#include "plugin/identity.h"
#include "tests/editor/view_fixture.h"

namespace orvel {
namespace {

// An engine as after a few bars of a loop at 120 bpm: set up, tempo known, history written.
void PlayedEngine(CompressorEngine& e) {
    e.Reset();
    e.tempoValid = 1;
    e.syncActive = 1;
    e.hostTempo = 120;
    e.beatsPerSample = 120.0 / 60 / e.sampleRate;
    e.blockLength = 256;
    e.ppq = 16.5;
    const double lastSlot = std::floor(e.ppq * kHistorySlotsPerBeat);
    for (double k = lastSlot - 300; k <= lastSlot; ++k) {
        const int i = static_cast<int>(k) % kHistorySize;
        const double beat = std::fmod(k / kHistorySlotsPerBeat, 1.0);
        e.grHistory[i] = 4.5 * std::exp(-beat * 4) + 0.8;  // a hit on every beat, then release
        e.grHistoryCh1[i] = 2.0 * std::exp(-beat * 3);
        e.grHistorySlot[i] = k;
    }
    e.historyLastSlot = lastSlot;
    e.grPeakMeter = 5.3;
}

class Snapshot : public ::testing::TestWithParam<bool> {};

TEST_P(Snapshot, WritesThePanelAsPngAtTheWindowSize) {
    const bool extended = GetParam();
    CompressorEngine engine;
    PlayedEngine(engine);
    RecordingDelegate plugin;
    std::filesystem::create_directories(ORVEL_SNAPSHOT_DIR);
    const std::string path = std::string(ORVEL_SNAPSHOT_DIR) + (extended ? "/extended.png" : "/default.png");
    SnapshotOptions options;
    options.extendedEditor = extended;
    ASSERT_TRUE(WriteEditorSnapshot(path, engine, &plugin, options));

    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 560);
    EXPECT_EQ(cairo_image_surface_get_height(png), 588);
    cairo_surface_destroy(png);

    // The window colour shows in the corners (the extended canvas leaves margins at the sides).
    auto frame = DrawEditorFrame(engine, &plugin, options);
    EXPECT_EQ(frame->GetPixel(0, 0), Rgba(0.114, 0.114, 0.11));
    EXPECT_EQ(frame->GetPixel(559, 587), Rgba(0.114, 0.114, 0.11));
}

INSTANTIATE_TEST_SUITE_P(BothForms, Snapshot, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Extended" : "Default"; });

// How far a 2x picture averaged down over 2 x 2 blocks is from the 1x one: the mean channel
// difference (of 255) and the share of pixels off by more than a quarter.
struct HalvedDifference {
    double mean, worseShare;
};
HalvedDifference CompareHalved(iplug::igraphics::IGraphicsCairo& one, iplug::igraphics::IGraphicsCairo& two, int w,
                               int h) {
    double sum = 0;
    int worse = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto a = one.GetPixel(x, y);
            const iplug::igraphics::IColor q[4] = {two.GetPixel(2 * x, 2 * y), two.GetPixel(2 * x + 1, 2 * y),
                                                   two.GetPixel(2 * x, 2 * y + 1), two.GetPixel(2 * x + 1, 2 * y + 1)};
            const double r = (q[0].R + q[1].R + q[2].R + q[3].R) / 4.0, g = (q[0].G + q[1].G + q[2].G + q[3].G) / 4.0,
                         b = (q[0].B + q[1].B + q[2].B + q[3].B) / 4.0;
            const double d = (std::fabs(a.R - r) + std::fabs(a.G - g) + std::fabs(a.B - b)) / 3;
            sum += d;
            worse += d > 64;
        }
    const double pixels = double(w) * h;
    return {sum / pixels, worse / pixels};
}

// At any scale the same layout: the pictures differ only in how many pixels they use, so a
// 2x picture averaged down over 2 x 2 blocks is the 1x picture up to anti-aliasing.
TEST(ScaledSnapshot, TwiceTheSizeAveragedDownIsTheSamePicture) {
    CompressorEngine engine;
    PlayedEngine(engine);
    RecordingDelegate plugin;
    for (const auto& [scale, w, h] : {std::tuple{0.75f, 420, 441}, {1.5f, 840, 882}, {2.f, 1120, 1176}}) {
        SnapshotOptions options;
        options.scale = scale;
        auto frame = DrawEditorFrame(engine, &plugin, options);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->PixelWidth(), w);
        EXPECT_EQ(frame->PixelHeight(), h);
        EXPECT_EQ(frame->GetPixel(w - 1, h - 1), Rgba(0.114, 0.114, 0.11)) << scale;
    }
    SnapshotOptions twice;
    twice.scale = 2;
    auto one = DrawEditorFrame(engine, &plugin);
    auto two = DrawEditorFrame(engine, &plugin, twice);
    ASSERT_TRUE(two);
    // Glyphs and curves are anti-aliased differently at the two sizes (measured: a mean of
    // 1.5 of 255, 0.7 % of pixels off by more than a quarter). The same picture moved by
    // one pixel measures 3.9 and 2.6 %.
    const HalvedDifference d = CompareHalved(*one, *two, 560, 588);
    EXPECT_LT(d.mean, 2.0);
    EXPECT_LT(d.worseShare, 0.015);
}

// The Pro class's editor with its advanced parameters away from their defaults, written at
// 1x, 1.5x and 2x for a person to look at (snapshots/pro_*.png), and compared as above.
TEST(ProSnapshot, TheExtendedFormOverTheProParametersAtEachScale) {
    CompressorEngine engine;
    PlayedEngine(engine);
    RecordingDelegate plugin(Edition::kPro);
    const std::pair<EParam, double> settings[] = {
        {kType, 1},     {kTypeOption, 1}, {kAnalogAmount, 30}, {kGroove, 1},   {kSwing, 62},
        {kAccent, 2.5}, {kMsMode, 1},     {kMidGain, 1.5},     {kSoftClip, 0}, {kAnalogUnit, 7}};
    for (const auto& [param, value] : settings) plugin.GetParam(param)->Set(value);
    std::filesystem::create_directories(ORVEL_SNAPSHOT_DIR);
    for (const auto& [scale, name, w, h] :
         {std::tuple{1.f, "pro_1x", 560, 866}, {1.5f, "pro_1.5x", 840, 1299}, {2.f, "pro_2x", 1120, 1732}}) {
        SnapshotOptions options;
        options.extendedEditor = true;
        options.height = 866;
        options.scale = scale;
        const std::string path = std::string(ORVEL_SNAPSHOT_DIR) + "/" + name + ".png";
        ASSERT_TRUE(WriteEditorSnapshot(path, engine, &plugin, options));
        cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(png), w) << name;
        EXPECT_EQ(cairo_image_surface_get_height(png), h) << name;
        cairo_surface_destroy(png);
    }
    SnapshotOptions one, two;
    one.extendedEditor = two.extendedEditor = true;
    one.height = two.height = 866;
    two.scale = 2;
    auto a = DrawEditorFrame(engine, &plugin, one);
    auto b = DrawEditorFrame(engine, &plugin, two);
    ASSERT_TRUE(a && b);
    // More text than the narrow panel, so a little more anti-aliasing: measured 2.0 and 0.95 %.
    const HalvedDifference d = CompareHalved(*a, *b, 560, 866);
    EXPECT_LT(d.mean, 2.5);
    EXPECT_LT(d.worseShare, 0.015);

    // What the panel shows is the parameters' values (the groove's own text waits for a set-up).
    iplug::igraphics::IGraphicsRecorder g(560, 866);
    g.AttachControl(new OrvelView(iplug::igraphics::IRECT(0, 0, 560, 866), &engine, &plugin, true));
    g.Draw();
    for (const char* text : {"PRO", "30 %", "#7", "+2.5 dB", "+1.5", "Soft Clip off", "own settings M / S"})
        EXPECT_FALSE(g.FindText(text).empty()) << text;

    // With a listen mode on (snapshots/pro_listen_1x.png): the mark in the header, the frames.
    plugin.GetParam(kDeltaListen)->Set(1);
    SnapshotOptions listen = one;
    ASSERT_TRUE(WriteEditorSnapshot(std::string(ORVEL_SNAPSHOT_DIR) + "/pro_listen_1x.png", engine, &plugin, listen));
    auto marked = DrawEditorFrame(engine, &plugin, listen);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->GetPixel(280, 16), Rgba(0.95, 0.38, 0.30)) << "the header's mark";
}

TEST(ReadOnlyView, DrawsWithoutAPlugInFromTheEnginesParameterCopies) {
    CompressorEngine engine;
    engine.threshold = -31.4;
    iplug::igraphics::IGraphicsRecorder g(560, 588);
    g.AttachControl(new OrvelView(iplug::igraphics::IRECT(0, 0, 560, 588), &engine, nullptr, false));
    g.Draw();
    EXPECT_FALSE(g.FindText("-31.4 dB").empty());
}

TEST(Artwork, LogoAndBadgeHaveTheirStatedShape) {
    const auto outlines = ParseLogoOutlines();
    ASSERT_EQ(outlines.size(), 11u);
    int kinds[2] = {}, holes[2] = {};
    for (const auto& o : outlines) {
        ++kinds[o.kind];
        holes[o.kind] += o.hole;
        EXPECT_GE(o.points.size(), 6u);
        for (size_t i = 1; i < o.points.size(); i += 2) {  // inside the 65.72-unit box
            EXPECT_GE(o.points[i], 0);
            EXPECT_LE(o.points[i], kLogoOutlineHeight);
        }
    }
    EXPECT_EQ(kinds[0], 5);
    EXPECT_EQ(holes[0], 1);
    EXPECT_EQ(kinds[1], 6);
    EXPECT_EQ(holes[1], 2);

    EXPECT_EQ(BadgeSvg().size(), 2200u);
    EXPECT_NE(BadgeSvg().find("viewBox=\"0 0 437.06 152.31\""), std::string_view::npos);
    iplug::igraphics::IGraphicsCairo cairo(10, 10);
    const auto svg = cairo.LoadSVG(kBadgeSvgName, BadgeSvg().data(), 2200);
    EXPECT_TRUE(svg.IsValid());
}

// At its own size every stroke is wider than a pixel, so its middle shows the exact colour.
TEST(Artwork, BadgeDrawsFrameThresholdLinesAndWaveformInsideItsRectangle) {
    using iplug::igraphics::IColor;
    iplug::igraphics::IGraphicsCairo g(460, 170);
    const float left = 10, top = 8;
    const iplug::igraphics::IRECT rect(left, top, left + 437.06f, top + 152.31f);
    g.DrawSVG(g.LoadSVG(kBadgeSvgName, BadgeSvg().data(), 2200), rect);
    auto at = [&](double x, double y) { return g.GetPixel(static_cast<int>(left + x), static_cast<int>(top + y)); };
    const IColor frame(255, 0x8a, 0x87, 0x80), line(255, 0xe1, 0x92, 0x45), wave(255, 0xcc, 0xcc, 0xcc);
    EXPECT_EQ(at(5.5, 76), frame);  // the frame's sides, top and bottom, and a rounded corner
    EXPECT_EQ(at(430.5, 76), frame);
    EXPECT_EQ(at(200, 5.5), frame);
    EXPECT_EQ(at(200, 145.8), frame);
    EXPECT_EQ(at(13.2, 13.2), frame);
    EXPECT_EQ(at(3, 3).A, 0);         // outside the rounded corner
    EXPECT_EQ(at(46.5, 39.6), line);  // the first dash of each threshold line, then its first gap
    EXPECT_EQ(at(46.5, 111.6), line);
    EXPECT_EQ(at(58.5, 39.6).A, 0);
    EXPECT_EQ(at(218, 40.2), wave);  // the waveform: a crest, a trough, a slope
    EXPECT_EQ(at(179.3, 110.8), wave);
    EXPECT_EQ(at(76.7, 68.7), wave);
    EXPECT_EQ(at(20, 76).A, 0);  // inside the frame, beside the waveform
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x)
            if (!rect.Contains(x + 0.5f, y + 0.5f)) {
                ASSERT_EQ(g.GetPixel(x, y).A, 0) << x << "," << y;
            }
}

// In the editor the badge sits in the footer's right corner, 14 units tall.
TEST(Artwork, EditorShowsTheBadgeInTheFooterCorner) {
    CompressorEngine engine;
    RecordingDelegate plugin;
    auto frame = DrawEditorFrame(engine, &plugin);
    const double scale = 560.0 / 440, footerY = 396;
    const int x0 = static_cast<int>((428 - 14 * 437.06 / 152.31) * scale), x1 = static_cast<int>(428 * scale);
    const int y0 = static_cast<int>((footerY + 39) * scale), y1 = static_cast<int>((footerY + 53) * scale);
    int frameGrey = 0, orange = 0, light = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const auto c = frame->GetPixel(x, y);
            frameGrey += std::abs(c.R - 0x8a) < 24 && std::abs(c.G - 0x87) < 24 && std::abs(c.B - 0x80) < 24;
            orange += c.R - c.B > 40;
            light += c.R > 150 && std::abs(c.R - c.B) < 12;
        }
    EXPECT_GT(frameGrey, 60);  // the frame's perimeter is about 130 pixels
    EXPECT_GT(orange, 20);
    EXPECT_GT(light, 20);
}

TEST(Artwork, OutlinePointsAreReadUntilNoNumberFollows) {
    EXPECT_EQ(ParseOutlinePoints("1,2 3.5,4\n5,6 x 7,8"), (std::vector<float>{1, 2, 3.5f, 4, 5, 6}));
    EXPECT_EQ(ParseOutlinePoints("1,2 3"), (std::vector<float>{1, 2}));
    EXPECT_TRUE(ParseOutlinePoints("").empty());
}

TEST(Artwork, LinkShowsTheMakersAddress) {
    EXPECT_STREQ(kMakerAddress, kMfrUrl);
    EXPECT_NE(std::string(kMakerAddress).find(kMakerAddressText), std::string::npos);
}

}  // namespace
}  // namespace orvel
