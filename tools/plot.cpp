/*
 * Draws two pictures, a static transfer curve and a level history, and runs the command that makes
 * the first of them. Both writers build a Canvas whose surface follows the file extension, map
 * values to pixels through Axis objects, paint back to front and write the file as their last
 * step. PlotCommand settles the arguments and the output name before it creates a plug-in, then
 * samples the engine's static curve into a CurvePlot and passes it to WriteCurvePlot. Bad
 * arguments end in UsageError and failed writes in IoError, so the drawing code has no error
 * results to pass back.
 */
#include "tools/plot.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "framework/igraphics/igraphics_cairo.h"
#include "plugin/orvel_comp.h"
#include "tools/command_line.h"
#include "tools/failure.h"
#include "tools/file_plan.h"
#include "tools/in_process.h"

namespace orvel::tool {

using iplug::igraphics::EAlign;
using iplug::igraphics::ECairoSurface;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphicsCairo;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

PlotSize ParsePlotSize(const std::string& text, const std::string& option) {
    int w = 0, h = 0;
    char tail = 0;
    // The trailing %c catches leftovers: "900x520" converts two fields and passes, while
    // "900x520px" converts three and is refused. The range tests run only after both numbers were
    // read.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 200 || h < 150 || w > 8192 || h > 8192)
        UsageError(option + " takes WxH between 200x150 and 8192x8192, got " + Quoted(text));
    return {w, h};
}

// The name alone decides; the file is not opened. A name such as ".png" counts as having no
// extension under std::filesystem and is refused. The function ends in UsageError without a return
// value, so that call must not come back.
ECairoSurface CheckPictureName(const std::string& path, const std::string& what) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values, which bytes outside ASCII can be.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".png") return ECairoSurface::Pixels;
    if (extension == ".svg") return ECairoSurface::SVG;
    UsageError("cannot draw " + what + " " + path + " as " +
               (extension.empty() ? std::string("a file without an extension") : Quoted(extension)) +
               "; accepted: .png, .svg");
}

// The writer is picked from the extension of `path`, not by asking `g`, so `g` must have been
// built with the surface of the same extension. Canvas does this when its constructor and Write
// get the same path.
bool WritePicture(IGraphicsCairo& g, const std::string& path) {
    return CheckPictureName(path, "the picture") == ECairoSurface::SVG ? g.WriteSVG(path) : g.WritePNG(path);
}

void WritePictureOrFail(IGraphicsCairo& g, const std::string& path) {
    // The drawing's writer returns only true or false; errno still holds the call that failed.
    errno = 0;
    // With errno still 0 the message ends after the file name, so no unrelated reason is printed.
    if (!WritePicture(g, path))
        IoError("cannot write " + Quoted(path) + (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
}

namespace {

const IColor kBackground(255, 24, 26, 30);
const IColor kPanel(255, 32, 35, 41);
const IColor kGrid(255, 60, 64, 72);
const IColor kAxisText(255, 170, 175, 185);
const IColor kTitle(255, 230, 232, 236);
const IColor kInput(255, 120, 130, 145);
const IColor kOutput(255, 90, 200, 140);
const IColor kReduction(255, 240, 150, 60);
const IColor kThreshold(255, 230, 90, 90);
// The first component is alpha: at 60 of 255 the panel shows through the band, while the other
// colours are opaque.
const IColor kKnee(60, 230, 90, 90);

// Values within 1e-9 of zero print as "0", since ticks reached by repeated addition can miss zero
// slightly and would otherwise show as something like "-1e-15" or "-0".
std::string DbLabel(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", std::fabs(v) < 1e-9 ? 0.0 : v);
    return buf;
}

// A tick step of 1, 2 or 5 times a power of ten giving about `wanted` ticks over `span`.
double NiceStep(double span, int wanted) {
    // A span of 60 with 8 wanted gives raw 7.5 and power 1; 1, 2 and 5 are too small, so the step
    // is 10. The step is rounded up, which keeps the ticks few rather than crowded. The span must
    // be above zero: a zero step would keep the callers' tick loops from advancing.
    const double raw = span / std::max(1, wanted);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    // Reached if rounding in the logarithm leaves `raw` just above the largest candidate.
    return 10 * power;
}

// A linear mapping of values onto a span of pixels.
struct Axis {
    // `from` belongs to `lo` and `to` to `hi`, and `from` may be the larger pixel: vertical axes
    // pass the bottom edge first so that values grow upwards. With -60..0 on pixels 500..100, -30
    // lands on 300. `lo` and `hi` must differ, and values outside them are extrapolated, not
    // clamped, so callers limit what they draw.
    double lo, hi;
    float from, to;
    float operator()(double v) const { return from + float((v - lo) / (hi - lo)) * (to - from); }
};

// Holds the drawing for one picture, with the background already painted and both fonts loaded
// under the names that Text uses. Nothing reaches the disk until Write.
class Canvas {
public:
    // The surface is chosen in the initializer, so an unusable extension fails before anything is
    // drawn.
    Canvas(const PlotSize& size, const std::string& path)
        : g_(size.width, size.height, 60, CheckPictureName(path, "the picture")) {
        g_.LoadFont("Arial", "Arial", false);
        g_.LoadFont("Arial-Bold", "Arial", true);
        g_.FillRect(kBackground, IRECT(0, 0, float(size.width), float(size.height)));
    }
    IGraphicsCairo& g() { return g_; }
    void Text(const std::string& s, const IRECT& r, EAlign align, const IColor& c = kAxisText, float size = 12,
              const char* font = "Arial") {
        g_.DrawText(IText(size, c, font, align), s.c_str(), r);
    }
    void Write(const std::string& path) { WritePictureOrFail(g_, path); }

private:
    IGraphicsCairo g_;
};

// Horizontal grid lines with dB labels on the left of `area`.
void DbGrid(Canvas& c, const IRECT& area, const Axis& y, double step) {
    // The first multiple of `step` inside the axis, so labels are round numbers even if the axis
    // starts between them: from -64 with step 10 the first line is at -60.
    const double first = std::ceil(std::min(y.lo, y.hi) / step) * step;
    // The 1e-9 allowance keeps the line at the upper end when the summed steps overshoot it by a
    // rounding error.
    for (double v = first; v <= std::max(y.lo, y.hi) + 1e-9; v += step) {
        const float py = y(v);
        c.g().DrawLine(kGrid, area.L, py, area.R, py);
        c.Text(DbLabel(v), IRECT(area.L - 46, py - 8, area.L - 6, py + 8), EAlign::Far);
    }
}

// Fewer than two points draw nothing, so an empty series needs no special case in the callers.
void Polyline(IGraphicsCairo& g, const std::vector<std::pair<float, float>>& pts, const IColor& color, float width) {
    for (std::size_t i = 1; i < pts.size(); ++i)
        g.DrawLine(color, pts[i - 1].first, pts[i - 1].second, pts[i].first, pts[i].second, width);
}

}  // namespace

// `plot.points` must hold at least two different inputs in rising order: the first and last set
// the horizontal axis, and an empty list would make front() and back() undefined.
void WriteCurvePlot(const std::string& path, const PlotSize& size, const CurvePlot& plot) {
    Canvas c(size, path);
    const float w = float(size.width), h = float(size.height);
    const IRECT area(64, 52, w - 24, h - 48);
    c.Text("Static transfer curve", IRECT(area.L, 6, area.R, 26), EAlign::Near, kTitle, 15, "Arial-Bold");
    c.Text(plot.caption, IRECT(area.L, 26, area.R, 44), EAlign::Near);
    c.g().FillRect(kPanel, area);

    const double inLo = plot.points.front().inDb, inHi = plot.points.back().inDb;
    double outLo = inLo, outHi = inHi;
    for (const CurvePoint& p : plot.points) outHi = std::max(outHi, p.outDb);
    // The top goes up to the next multiple of 6 dB, so a highest output of 7.3 gives 12. It starts
    // from the highest input, so the unity line fits as well.
    outHi = std::ceil(outHi / 6) * 6;
    const Axis x{inLo, inHi, area.L, area.R}, y{outLo, outHi, area.B, area.T};

    // The knee as a band, the threshold as a line.
    const double kneeLo = std::max(inLo, plot.thresholdDb - plot.kneeDb / 2);
    // The knee lies half on each side of the threshold, cut to the drawn inputs: threshold -20
    // with knee 6 covers -23 to -17. A zero knee, or one wholly outside the range, leaves kneeHi
    // no greater than kneeLo and no band is drawn.
    const double kneeHi = std::min(inHi, plot.thresholdDb + plot.kneeDb / 2);
    if (kneeHi > kneeLo) c.g().FillRect(kKnee, IRECT(x(kneeLo), area.T, x(kneeHi), area.B));
    DbGrid(c, area, y, NiceStep(outHi - outLo, 8));
    const double xs = NiceStep(inHi - inLo, 8);
    for (double v = std::ceil(inLo / xs) * xs; v <= inHi + 1e-9; v += xs) {
        c.g().DrawLine(kGrid, x(v), area.T, x(v), area.B);
        c.Text(DbLabel(v), IRECT(x(v) - 20, area.B + 4, x(v) + 20, area.B + 20), EAlign::Center);
    }
    // Unity for reference.
    c.g().DrawLine(kInput, x(inLo), y(inLo), x(std::min(inHi, outHi)), y(std::min(inHi, outHi)), 1);
    // A threshold outside the drawn inputs gets neither line nor label, since Axis would place
    // them beyond the panel.
    if (plot.thresholdDb >= inLo && plot.thresholdDb <= inHi) {
        c.g().DrawLine(kThreshold, x(plot.thresholdDb), area.T, x(plot.thresholdDb), area.B, 1.5f);
        std::string label = "threshold " + DbLabel(plot.thresholdDb) + " dB";
        if (plot.kneeDb > 0) label += ", knee " + DbLabel(plot.kneeDb) + " dB";
        c.Text(label, IRECT(x(plot.thresholdDb) + 6, area.T + 4, area.R, area.T + 20), EAlign::Near, kThreshold);
    }
    std::vector<std::pair<float, float>> pts;
    // Outputs below the axis are held at its bottom edge. The top needs no limit because outHi was
    // taken from these same points.
    for (const CurvePoint& p : plot.points) pts.emplace_back(x(p.inDb), y(std::max(outLo, p.outDb)));
    Polyline(c.g(), pts, kOutput, 2.5f);

    c.Text("input (dBFS)", IRECT(area.L, h - 24, area.R, h - 6), EAlign::Center);
    c.Text("output (dBFS)", IRECT(area.L + 6, area.T + 4, area.L + 120, area.T + 20), EAlign::Near);
    c.Write(path);
}

// `series` must be in time order, since its last element sets the length of the time axis, and
// `barSeconds`, when given, must be positive. An empty series still yields a picture with grids
// and labels but no curves.
void WriteLevelPlot(const std::string& path, const PlotSize& size, const std::vector<LevelPoint>& series,
                    std::optional<double> barSeconds, const std::string& caption) {
    Canvas c(size, path);
    const float w = float(size.width), h = float(size.height);
    // The upper panel gets 64 percent of the height, and 8 pixels on each side of the split form
    // the gap. At height 520 the split is at 320.8, so the panels end and begin at 312.8 and
    // 328.8.
    const float top = 52, bottom = h - 48, split = top + (bottom - top) * 0.64f;
    const IRECT levels(64, top, w - 24, split - 8), reduction(64, split + 8, w - 24, bottom);
    c.Text("Level and gain reduction over time", IRECT(levels.L, 6, levels.R, 26), EAlign::Near, kTitle, 15,
           "Arial-Bold");
    c.Text(caption, IRECT(levels.L, 26, levels.R, 44), EAlign::Near);
    c.g().FillRect(kPanel, levels);
    c.g().FillRect(kPanel, reduction);

    // One window length is added to the last point's time so that the last window also has room on
    // the axis. The 1.0 for an empty series avoids dividing by zero.
    const double end = series.empty() ? 1.0 : series.back().seconds + kWindowSeconds;
    double largestGr = 0;
    for (const LevelPoint& p : series) largestGr = std::max(largestGr, p.grDb);
    const double grStep = NiceStep(std::max(6.0, largestGr), 4);
    // The range is a whole number of steps but at least 6 dB, so slight reduction does not look
    // dramatic. A largest reduction of 13 gives step 5 and range 15; one of 3 gives step 2 and
    // range 6.
    const double grRange = std::max(6.0, std::ceil(largestGr / grStep) * grStep);
    const Axis x{0, end, levels.L, levels.R};
    const Axis yLevel{-60, 0, levels.B, levels.T};
    // Zero sits at the top edge here, so more reduction pulls the curve down.
    const Axis yGr{0, grRange, reduction.T, reduction.B};
    DbGrid(c, levels, yLevel, 12);
    DbGrid(c, reduction, yGr, grStep);

    // Time ticks in seconds, or bars counted from 1.
    const double unit = barSeconds ? *barSeconds : 1.0;
    const double span = end / unit;
    // Bars advance by powers of two, at least one bar. With 2-second bars and 180 seconds the span
    // is 90 bars; 90 / 10 = 9 rounds up to 16, giving labels 1, 17, 33 and so on.
    const double step =
        barSeconds ? std::max(1.0, std::exp2(std::ceil(std::log2(std::max(1.0, span / 10))))) : NiceStep(span, 10);
    for (double v = 0; v <= span + 1e-9; v += step) {
        const float px = x(v * unit);
        c.g().DrawLine(kGrid, px, levels.T, px, levels.B);
        c.g().DrawLine(kGrid, px, reduction.T, px, reduction.B);
        c.Text(DbLabel(barSeconds ? v + 1 : v), IRECT(px - 24, reduction.B + 4, px + 24, reduction.B + 20),
               EAlign::Center);
    }

    // One column of pixels keeps the loudest window it covers, so peaks survive long files.
    const int columns = std::max(1, int(levels.W()));
    // The starting levels lie far below the drawn -60 dB, so any ordinary window replaces them.
    // `any` separates a column that no window fell into from one that is merely silent.
    struct Column {
        bool any = false;
        double in = -200, out = -200, gr = 0, seconds = 0;
    };
    std::vector<Column> cols(columns);
    for (const LevelPoint& p : series) {
        // The time fraction picks the column: 90 seconds of 180 with 812 columns gives 406. The
        // clamp keeps the index valid at the edges whatever the rounding.
        const int i = std::clamp(int((p.seconds / end) * columns), 0, columns - 1);
        Column& col = cols[i];
        if (!col.any) col.seconds = p.seconds;
        col.any = true;
        col.in = std::max(col.in, p.inDb);
        col.out = std::max(col.out, p.outDb);
        col.gr = std::max(col.gr, p.grDb);
    }
    std::vector<std::pair<float, float>> in, out, gr;
    for (int i = 0; i < columns; ++i) {
        // A short file has fewer windows than columns. Skipping the empty ones lets Polyline join
        // the neighbours directly instead of dropping to the floor between them.
        if (!cols[i].any) continue;
        const float px = levels.L + float(i) + 0.5f;
        // Levels outside -60..0 dB run along the panel's edge instead of leaving it.
        in.emplace_back(px, yLevel(std::clamp(cols[i].in, -60.0, 0.0)));
        out.emplace_back(px, yLevel(std::clamp(cols[i].out, -60.0, 0.0)));
        gr.emplace_back(px, yGr(std::min(cols[i].gr, grRange)));
    }
    Polyline(c.g(), in, kInput, 1.5f);
    Polyline(c.g(), out, kOutput, 1.5f);
    Polyline(c.g(), gr, kReduction, 1.5f);

    // The key sits in the caption row, where no line can cross it.
    c.Text("input", IRECT(levels.R - 260, 26, levels.R - 215, 44), EAlign::Far, kInput);
    c.Text("output", IRECT(levels.R - 210, 26, levels.R - 160, 44), EAlign::Far, kOutput);
    c.Text("gain reduction (dB)", IRECT(levels.R - 155, 26, levels.R, 44), EAlign::Far, kReduction);
    c.Text("level (dBFS RMS, 50 ms)", IRECT(levels.L + 8, levels.T + 4, levels.R, levels.T + 20), EAlign::Near);
    c.Text(barSeconds ? "bars" : "seconds", IRECT(levels.L, h - 24, levels.R, h - 6), EAlign::Center);
    c.Write(path);
}

// ---- orvel plot curve ---------------------------------------------------------

namespace {

const char* const kPlotDescription = R"(Draws the static transfer curve of the settings given: the output level a
steady input settles at, from -60 dBFS (or further below the threshold) to 0 dBFS,
with the threshold and the knee marked. The levels come from the plug-in's own
gain computer (with Auto Gain's make-up and the Output gain), run in the tool's
own copy of the plug-in, so --plugin is not offered here. The dry share of Mix, the detector's time behaviour and
the colour stages are not part of a static curve. --preset and --set apply in
command-line order with the grammar of orvel render.)";

}  // namespace

// Only the word "curve" is accepted as the first positional argument, and the second is the output
// file.
int PlotCommand(const std::vector<std::string>& args) {
    std::vector<std::string> sets, presets;
    std::string sizeText;
    CommandLine line("plot", "plot curve OUT.png|OUT.svg [options]", kPlotDescription);
    CLI::App& app = line.app();
    const CLI::Option* setOption =
        line.AddList("--set", sets, "a parameter (repeatable): its name and a value", "NAME=VALUE");
    line.AddList("--preset", presets, "a factory preset as the editor's menu applies it", "NAME");
    app.add_option("--size", sizeText, "picture size in pixels (default 900x520)")->type_name("WxH");
    bool overwrite = false;
    app.add_flag("-y,--overwrite", overwrite, "replace the picture if it exists");
    // False means there is nothing left to do, and the command ends successfully.
    if (!line.Parse(args)) return kExitOk;
    const std::vector<std::string>& files = line.positional();
    if (files.empty() || files[0] != "curve")
        UsageError("orvel plot draws: curve (orvel plot curve OUT.png|OUT.svg; see orvel plot --help)");
    if (files.size() != 2) UsageError("orvel plot curve needs one OUT.png or OUT.svg (see orvel plot --help)");
    const PlotSize size = sizeText.empty() ? PlotSize{} : ParsePlotSize(sizeText, "--size");
    // The name and the overwrite rule are checked before the plug-in is created, so a mistake
    // there costs no work. WriteCurvePlot checks the extension again through Canvas.
    CheckPictureName(files[1], "the curve");
    CheckFilePlan({}, {{files[1], "the picture"}}, overwrite);

    InProcessPlugin plugin;
    const NoteSink note = [](const std::string& text) { std::fprintf(stderr, "orvel: note: %s\n", text.c_str()); };
    ApplyInProcessSettings(plugin.get(), line, setOption, sets, presets, note);

    CompressorEngine& e = plugin.get().Engine();
    // The engine is prepared in order: sample rate, parameters, Reset, Setup. Threshold, knee and
    // gains are read only afterwards, so that they reflect the settings just applied.
    e.sampleRate = 48000;
    plugin.get().CopyParametersToEngine();
    e.Reset();
    e.Setup();
    const ChannelState& ch = e.channel[0];
    CurvePlot plot;
    plot.thresholdDb = ch.threshold;
    plot.kneeDb = e.kneeDb;
    // At least 24 dB below the threshold is shown, rounded down to a multiple of 6. A threshold of
    // -50 gives -74 and so -78; one of -20 gives -48, and the usual -60 stands.
    const double lo = std::min(-60.0, std::floor((ch.threshold - 24) / 6) * 6);
    // The two factors are linear, so their product is turned into decibels once: a product of 2
    // adds about 6.02 dB.
    const double gain = 20 * std::log10(ch.makeupGain * e.outputGain);
    // 601 points include both ends, which from -60 means one every 0.1 dB.
    for (int i = 0; i <= 600; ++i) {
        const double in = lo + (0 - lo) * i / 600.0;
        // StaticCurve's result is subtracted as a reduction in dB: input -10 with reduction 6 and
        // gain +3 gives -13.
        plot.points.push_back({in, in - StaticCurve(e, ch, in) + gain});
    }
    char caption[256];
    // A ratioValue of 0 stands for an infinite ratio and is shown as "inf". A text too long for
    // the buffer would be cut, not overrun it.
    std::snprintf(caption, sizeof caption, "ratio %s, threshold %s dB, knee %s dB, make-up and output %+.1f dB",
                  ch.ratioValue == 0 ? "inf" : (DbLabel(ch.ratioValue) + ":1").c_str(), DbLabel(ch.threshold).c_str(),
                  DbLabel(e.kneeDb).c_str(), gain);
    plot.caption = caption;
    WriteCurvePlot(files[1], size, plot);
    return kExitOk;
}

}  // namespace orvel::tool
