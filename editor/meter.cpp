// The gain-reduction meter: one bar of history on the musical grid, scrolled smoothly
// between audio blocks by predicting the engine's write position from the tempo.
#include <algorithm>
#include <cmath>

#include "dsp/shared_fields.h"
#include "editor/orvel_view.h"
#include "editor/value_texts.h"

namespace orvel {

using iplug::igraphics::EAlign;

namespace {

// How many whole steps lie from `first` to `last`, counted so that a loop over them ends for
// any position: above 2^53 a double counter stops moving (k + 1 == k), and NaN never compares.
// At most one bar of slots; -1 (nothing to visit) when the span is empty or not a number.
int StepsBetween(double first, double last) {
    const double span = last - first;
    // Written as a negated comparison so that NaN is caught together with negative spans.
    if (!(span >= 0)) return -1;
    // Limited before the conversion, because casting a double beyond the range of int is
    // undefined. Callers loop up to and including the result: 10 to 13 gives 3, which is four
    // visits.
    return static_cast<int>(std::min(span, static_cast<double>(kHistorySize)));
}

}  // namespace

// Returns the value stored for a slot, or -1 where there is none. Callers must treat a negative
// result as a gap and not as a reading.
double OrvelView::SlotValue(const double* ring, double slot) const {
    // A remainder by floor stays positive for negative slots too: slot -1 maps to the last entry,
    // kHistorySize - 1, where fmod would give -1.
    const double index = slot - std::floor(slot / kHistorySize) * kHistorySize;
    if (!(index >= 0 && index < kHistorySize)) return -1;  // a position too large (or NaN) to place
    const int i = static_cast<int>(index);
    // An entry tagged with another slot was overwritten (or never written) for this one.
    return LoadShared(engine->grHistorySlot[i]) == slot ? LoadShared(ring[i]) : -1;
}

// Sets the time position first, then the visible span and the scale. The overlay, history and text
// methods read these from meter, so they can only run afterwards.
void OrvelView::DrawMeter(double x0, double y0, double w, double h) {
    const CompressorEngine& e = *engine;
    DrawPanelBox(x0, y0, w, h);

    const double beats = e.BeatsPerBar();
    // A bar is never wider than the ring, since older slots would already have been overwritten.
    const double slotsPerBar = std::min<double>(std::floor(beats * kHistorySlotsPerBeat), kHistorySize);

    // Frame clock: a long pause (or a clock step back) counts as no time at all.
    const double now = clockSeconds();
    double step = now - meter.prevFrameTime;
    meter.prevFrameTime = meter.frameTime = now;
    if (step < 0 || step > 0.25) step = 0;
    meter.frameStep = step;

    // The audio thread moves these while we draw: one read each.
    const double rate = LoadShared(e.sampleRate), lastSlot = LoadShared(e.historyLastSlot);
    meter.slotRate = LoadShared(e.beatsPerSample) * rate * kHistorySlotsPerBeat;
    // One and a half audio blocks, expressed in slots. With 512 samples at 48 kHz that is 16 ms,
    // or 0.032 beats at 120 bpm. A rate of zero would divide, so it gives no margin.
    const double blockSlots = rate > 0 ? LoadShared(e.blockLength) * 1.5 / rate * meter.slotRate : 0;
    // The display aims behind the engine's position by two slots plus that margin, and no further
    // than the last slot written.
    meter.target = std::min(lastSlot, LoadShared(e.ppq) * kHistorySlotsPerBeat - 2 - blockSlots);
    // The position runs on at the tempo and takes 8 % of the remaining error per frame, so an
    // error of 10 slots is corrected by 0.8 without a visible jerk. Beyond a quarter bar, as after
    // a jump in the song, it goes straight to the target.
    const double predicted = meter.position + meter.slotRate * step;
    if (std::fabs(meter.target - predicted) <= slotsPerBar * 0.25)
        meter.position = predicted + (meter.target - predicted) * 0.08;
    else
        meter.position = meter.target;
    // The prediction may run past what has been written, so it is held at the last slot.
    meter.position = std::min(meter.position, lastSlot);

    meter.x0 = x0;
    meter.y0 = y0;
    meter.w = w;
    meter.innerH = h - 4;
    meter.slotsPerBar = slotsPerBar;
    meter.leftEdge = meter.position - slotsPerBar;
    // The outermost whole slots inside the window. For position 100.4 and 64 slots per bar the
    // left edge is 36.4, and slots 37 to 100 are visited.
    meter.firstSlot = std::ceil(meter.leftEdge);
    meter.lastSlot = std::floor(meter.position);

    const MsMode matrix = ModeOf<MsMode>(e.msMode);
    const bool mainShown = matrix != MsMode::kSideOnly;
    const bool sideShown = matrix == MsMode::kMidSide || matrix == MsMode::kSideOnly;
    // Starting at 0 also makes the -1 of an empty slot harmless in the maximum.
    double peak = 0;
    const int slots = StepsBetween(meter.firstSlot, meter.lastSlot);
    for (int n = 0; n <= slots; ++n) {
        const double k = meter.firstSlot + n;
        if (mainShown) peak = std::max(peak, SlotValue(e.grHistory, k));
        if (sideShown) peak = std::max(peak, SlotValue(e.grHistoryCh1, k));
    }
    // The scale grows at once and shrinks one step per frame.
    double& range = meter.range;
    // Growing and shrinking have different limits so that the scale does not flicker. A peak of 9
    // on a range of 24 is below 9.6 and halves it to 12; there it stays, as 9 is neither above 12
    // nor below 4.8. The last branch gives an unset range its minimum of 6.
    if (peak > range)
        range = peak <= 5.5 ? 6 : peak <= 11 ? 12 : peak <= 23 ? 24 : 48;
    else if (peak < 0.4 * range && range > 6)
        range /= 2;
    else if (range < 6)
        range = 6;

    // Grid lines stand 64 slots apart. Line j is brighter when j / beats is whole, such as j = 6
    // with 3 beats; the small tolerance absorbs rounding in the division.
    const double firstLine = std::ceil(meter.leftEdge / 64);
    const int lines = StepsBetween(firstLine, std::floor(meter.position / 64));
    for (int n = 0; n <= lines; ++n) {
        const double j = firstLine + n;
        const double x = x0 + (64 * j - meter.leftEdge) / slotsPerBar * w;
        const double bar = j / beats;
        SetPen(1, 1, 1, std::fabs(bar - std::round(bar)) <= 0.001 ? 0.38 : 0.12);
        Line(x, y0, x, y0 + h);
    }
    SetPen(1, 1, 1, 0.06);
    Line(x0, y0 + h / 3, x0 + w, y0 + h / 3);
    Line(x0, y0 + 2 * h / 3, x0 + w, y0 + 2 * h / 3);

    DrawSidechainOverlay();

    if (matrix == MsMode::kLeftRight) {
        DrawHistory(e.grHistory, TypeAccent(ShownModel()), 0.22);
    } else {
        // Two histories overlap, so each is filled more faintly than one alone.
        const double alpha = mainShown && sideShown ? 0.16 : 0.22;
        if (mainShown) DrawHistory(e.grHistory, kMid, alpha);
        if (sideShown) DrawHistory(e.grHistoryCh1, kSide, alpha);
    }
    DrawMeterTexts();
}

void OrvelView::DrawSidechainOverlay() {
    const double x0 = meter.x0, y0 = meter.y0, w = meter.w, h = meter.innerH + 4;
    const double f = GetControlValue(kCtlSidechainHpf);
    // The control counts from 0 and the order from 1: a value of 1 means order 2, shown as 12
    // dB/oct.
    const int order = static_cast<int>(GetControlValue(kCtlSidechainSlope)) + 1;
    std::string label;
    if (f >= 20) {
        // Attenuation of an order-n high-pass on a 20 Hz .. 2 kHz axis, hanging from the top.
        const int n = static_cast<int>(std::floor(w / 2));
        double px = 0, py = 0;
        for (int i = 0; i <= n; ++i) {
            const double x = x0 + static_cast<double>(i) / n * w;
            // A logarithmic axis over two decades: the middle of the width is 200 Hz.
            const double freq = 20 * std::pow(100.0, static_cast<double>(i) / n);
            // At the cutoff this gives 3 dB for any order. One octave below, order 2 gives 10 *
            // log10(17), about 12.3 dB, and 36 dB or more reaches the full depth.
            const double a = 10 * std::log10(1 + std::pow(f / freq, 2 * order));
            const double y = std::min(a / 36, 1.0) * (h - 6) + y0 + 3;
            SetPen(1, 1, 1, 0.07);
            Line(x, y0 + 3, x, y);
            if (i > 0) {
                SetPen(1, 1, 1, 0.5);
                Line(px, py, x, y);
            }
            px = x;
            py = y;
        }
        // The inverse of the frequency axis above: a cutoff of 200 Hz puts the dashed marker in
        // the middle.
        const double mx = x0 + std::log(f / 20) / std::log(100.0) * w;
        SetPen(1, 1, 1, 0.3);
        for (int j = 0; j < static_cast<int>(std::floor(h / 6)); ++j) Line(mx, y0 + 6 * j, mx, y0 + 6 * j + 3);
        label = Format("SC HPF %d Hz · %d dB/oct", Whole(f), 6 * order);
    } else {
        label = Format("SC HPF off · %d dB/oct", 6 * order);
    }
    textStyle = 4;
    SetPen(1, 1, 1, 0.7);
    Text(label, x0 + 4, y0 + 2, 140, 12, EAlign::Near);
    // Registered in both cases, so the slope can be changed while the filter is off.
    AddHitRect(kCtlSidechainSlope, x0 + 2, y0 + 1, 140, 14);
}

void OrvelView::DrawHistory(const double* ring, const Rgb& colour, double alpha) {
    const double x0 = meter.x0, y0 = meter.y0, w = meter.w, innerH = meter.innerH, range = meter.range;
    const double slotsPerBar = meter.slotsPerBar, left = meter.leftEdge;
    // Gain reduction hangs from the top, 2 units inside the box, and values beyond the range stop
    // at its lower edge.
    auto mapped = [&](double g) { return std::min(g / range, 1.0) * innerH + y0 + 2; };
    meter.historyColour = colour;

    SetPen(colour, alpha);
    const double top = std::floor(layout.originY + layout.scale * y0) + 1;
    const int endColumn = static_cast<int>(std::floor(DeviceX(x0 + w))) - 1;
    // The fill goes by device pixel columns and not by slots. Each column is painted once, so the
    // translucent colour doesn't build up where neighbouring slots would overlap.
    for (int c = static_cast<int>(std::ceil(DeviceX(x0))) + 1; c < endColumn; ++c) {
        // Turns the centre of the column back into a fractional slot position; the height is then
        // interpolated between the slots on either side.
        const double l = ((c + 0.5 - layout.originX) / layout.scale - x0) / w * slotsPerBar + left;
        const double k = std::floor(l);
        // The interpolation needs slot k + 1 as well, so the last visible slot can't start a
        // column.
        if (k < meter.firstSlot || k >= meter.lastSlot) continue;
        const double a = SlotValue(ring, k), b = SlotValue(ring, k + 1);
        if (a < 0 || b < 0) continue;
        const double deviceY = mapped(a + (b - a) * (l - k)) * layout.scale + layout.originY;
        if (deviceY > top) FillDeviceRect(c, top, 1, deviceY - top);
    }

    SetPen(colour, 1);
    bool previousValid = false;
    double px = 0, py = 0;
    const int slots = StepsBetween(meter.firstSlot, meter.lastSlot);
    for (int n = 0; n <= slots; ++n) {
        const double k = meter.firstSlot + n;
        const double v = SlotValue(ring, k);
        if (v < 0) {
            // A missing slot breaks the line, so that it doesn't bridge a gap with values that
            // were never recorded.
            previousValid = false;
            continue;
        }
        const double x = x0 + (k - left) / slotsPerBar * w, y = mapped(v);
        if (previousValid) Line(px, py, x, y);
        px = x;
        py = y;
        previousValid = true;
    }
}

void OrvelView::DrawMeterTexts() {
    const CompressorEngine& e = *engine;
    const double x0 = meter.x0, y0 = meter.y0, w = meter.w, h = meter.innerH + 4;
    textStyle = 4;
    SetPen(kLabelGrey);
    Text(Format("-%d dB", static_cast<int>(meter.range)), x0 + 4, y0 + h - 13, 40, 12, EAlign::Near);
    Text("GR · 1 bar", x0 + w - 84, y0 + h - 13, 80, 12, EAlign::Far);
    if (LoadShared(e.clipIndicator) > 0) {
        SetPen(kClip);
        Text("SOFT CLIP", x0 + w / 2 - 40, y0 + h - 13, 80, 12);
    }
    const MsMode matrix = ModeOf<MsMode>(e.msMode);
    // In M/S the two readings sit side by side: Mid ends at w - 88, 4 units before Side begins. A
    // solo matrix has one reading and gives it a wider box.
    if (matrix == MsMode::kLeftRight) {
        SetAccentPen(ShownModel());
        Text(Format("GR %.1f dB", Shown(LoadShared(e.grPeakMeter), 1)), x0 + w - 84, y0 + 2, 80, 12, EAlign::Far);
    } else if (matrix == MsMode::kMidSide) {
        SetPen(kSide);
        Text(Format("S %.1f dB", Shown(LoadShared(e.grPeakMeterSide), 1)), x0 + w - 84, y0 + 2, 80, 12, EAlign::Far);
        SetPen(kMid);
        Text(Format("GR  M %.1f", Shown(LoadShared(e.grPeakMeterMid), 1)), x0 + w - 170, y0 + 2, 82, 12, EAlign::Far);
    } else if (matrix == MsMode::kMidOnly) {
        SetPen(kMid);
        Text(Format("Mid GR %.1f dB", Shown(LoadShared(e.grPeakMeterMid), 1)), x0 + w - 124, y0 + 2, 120, 12,
             EAlign::Far);
    } else {
        SetPen(kSide);
        Text(Format("Side GR %.1f dB", Shown(LoadShared(e.grPeakMeterSide), 1)), x0 + w - 124, y0 + 2, 120, 12,
             EAlign::Far);
    }
}

}  // namespace orvel
