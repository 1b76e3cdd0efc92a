/*
 * Draws a gain-reduction bar along the bottom of a small surface and, if there is room above it,
 * the static curve with a dot at the working point. StripHeight chooses the height and DrawStrip
 * decides from that height alone whether the curve fits, so both rest on kBarHeight. The dot's
 * input level is not among the figures: LevelFor recovers it by searching the curve for the
 * current reduction. Nothing is kept between calls.
 */
#include "editor/strip.h"

#include <algorithm>
#include <cmath>

#include "framework/number_text.h"

namespace orvel {

using namespace iplug::igraphics;

namespace {

const IColor kPanel(255, 38, 38, 36);
const IColor kTrack(255, 64, 63, 60);
const IColor kGrid(255, 84, 82, 78);
const IColor kCurve(255, 204, 204, 204);
const IColor kReduction(255, 225, 146, 69);
const IColor kText(255, 241, 239, 232);

constexpr float kBarHeight = 14;
constexpr double kBarRangeDb = 20;                     // the bar's full length
constexpr double kCurveLowDb = -60, kCurveHighDb = 6;  // both axes of the curve

// The input level (dB) at which the curve reduces by `grDb`, or NaN where it never does in
// the curve's range. The curve's reduction grows with the level.
double LevelFor(const CurveShape& shape, double grDb) {
    double lo = kCurveLowDb, hi = kCurveHighDb;
    // The negated comparison also turns NaN away. If even the top of the range reduces by less
    // than grDb there is no answer, and the search below would just settle on `hi`.
    if (!(grDb > 0.05) || StaticCurve(shape, hi) < grDb) return NAN;
    // Bisection keeps the answer between `lo` and `hi`; 40 halvings of the 66 dB span leave far
    // less than a pixel.
    for (int i = 0; i < 40; ++i) {
        const double mid = 0.5 * (lo + hi);
        (StaticCurve(shape, mid) < grDb ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

void DrawBar(IGraphics& g, const IRECT& r, double grDb) {
    g.FillRect(kTrack, r);
    const float share = static_cast<float>(std::clamp(grDb / kBarRangeDb, 0.0, 1.0));
    if (share > 0) g.FillRect(kReduction, IRECT(r.L, r.T, r.L + share * r.W(), r.B));
    if (r.W() >= 48) {
        std::string text = "0 dB";
        // Up to 0.05 the text stays "0 dB", so 0.04 does not read "-0.0 dB".
        if (grDb > 0.05) text.assign("-").append(iplug::FixedText(grDb, 1)).append(" dB");
        g.DrawText(IText(10, kText, "Arial", EAlign::Far), text.c_str(), IRECT(r.L, r.T, r.R - 3, r.B));
    }
}

void DrawCurve(IGraphics& g, const IRECT& r, const StripFigures& f) {
    g.FillRect(kTrack, r);
    const auto x = [&](double db) {
        return r.L + static_cast<float>((db - kCurveLowDb) / (kCurveHighDb - kCurveLowDb)) * r.W();
    };
    // Clamped, unlike x: the output can fall below the axis when the reduction is large, while the
    // levels passed to x stay in range.
    const auto y = [&](double db) {
        return r.B - static_cast<float>((std::clamp(db, kCurveLowDb, kCurveHighDb) - kCurveLowDb) /
                                        (kCurveHighDb - kCurveLowDb)) *
                         r.H();
    };
    for (double db = -48; db <= 0; db += 12) {
        g.DrawLine(kGrid, x(db), r.T, x(db), r.B);
        g.DrawLine(kGrid, r.L, y(db), r.R, y(db));
    }
    // About one segment per pixel column, and never fewer than two.
    const int steps = std::max(2, static_cast<int>(r.W()));
    for (int i = 0; i < steps; ++i) {
        const double a = kCurveLowDb + (kCurveHighDb - kCurveLowDb) * i / steps;
        const double b = kCurveLowDb + (kCurveHighDb - kCurveLowDb) * (i + 1) / steps;
        // Output is input minus reduction: a level of -10 dB reduced by 4 is drawn at -14.
        g.DrawLine(kCurve, x(a), y(a - StaticCurve(f.shape, a)), x(b), y(b - StaticCurve(f.shape, b)), 1.5f);
    }
    const double level = LevelFor(f.shape, f.grDb);
    if (std::isfinite(level)) {
        const float rad = 3.5f;  // the dot stays whole at the curve's edges
        const float cx = std::clamp(x(level), r.L + rad, r.R - rad),
                    cy = std::clamp(y(level - f.grDb), r.T + rad, r.B - rad);
        g.PathClear();
        for (int i = 0; i < 12; ++i) {
            const float a = static_cast<float>(i * 2 * M_PI / 12);
            const float px = cx + rad * std::cos(a), py = cy + rad * std::sin(a);
            i == 0 ? g.PathMoveTo(px, py) : g.PathLineTo(px, py);
        }
        g.PathClose();
        g.PathFill(kReduction);
    }
}

}  // namespace

int StripHeight(int width, int maxHeight) {
    const int bar = static_cast<int>(kBarHeight) + 2;
    // The curve needs at least half the width above the bar and gets at most a square: a width of
    // 120 needs 76 pixels and takes up to 136. Otherwise the bar's 16 are enough, or less if the
    // host offers less.
    if (width >= kStripCurveWidth && maxHeight >= width / 2 + bar) return std::min(maxHeight, width + bar);
    return std::clamp(maxHeight, 0, bar);
}

void DrawStrip(IGraphics& g, int width, int height, const StripFigures& f) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    g.FillRect(kPanel, IRECT(0, 0, w, h));
    // At the bar-only height of 16 barTop is 1, so no curve is drawn; at 66, the least StripHeight
    // gives with a curve, it is 51 and passes the test against 28.
    const float barTop = std::max(1.f, h - kBarHeight - 1);
    if (barTop > 2 * kBarHeight) DrawCurve(g, IRECT(1, 1, w - 1, barTop - 1), f);
    DrawBar(g, IRECT(1, barTop, w - 1, h - 1), f.grDb);
}

}  // namespace orvel
