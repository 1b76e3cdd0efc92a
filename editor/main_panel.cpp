// The main panel from top to bottom; the meter, the time sections and the advanced panel
// are drawn by their own files at the places named here.
#include <algorithm>
#include <cmath>

#include "dsp/shared_fields.h"
#include "editor/orvel_view.h"
#include "editor/value_texts.h"

namespace orvel {

using iplug::igraphics::EAlign;
using iplug::igraphics::IColor;
using iplug::igraphics::IRECT;

namespace {

// DrawTypeRow indexes this by the numeric value of Model, so the order and the number of names
// must follow that enum.
const char* const kTypeNames[] = {"Opto", "FET", "Vari-Mu", "VCA", "Diode", "Stress"};

// The default branch also catches a value outside the named models, so the caller gets a string in
// every case.
const char* TypeDescription(Model type) {
    switch (type) {
        case Model::kOpto: return "Silky, slow, two-stage release · Vocals, Bass (DI)";
        case Model::kFet: return "Bite, sheen, odd harmonics · Guitar bus, Snare";
        case Model::kVariMu: return "Glue, soft knee, tube density · Mix bus, Master, Drum bus";
        case Model::kVca: return "Punch, hard knee, precise · Bass, Drum bus (punch)";
        case Model::kDiode: return "Thick, round, mid-forward · Keys, Synths, Brass";
        default: return "Aggressive, fast, in-your-face · Parallel drums, Room mics, Edgy vocals";  // Stress
    }
}

const char* OnOff(double v) { return On(v) ? "on" : "off"; }

}  // namespace

// Parts are painted back to front, and the same order fills the hit list, where a later rectangle
// wins over an earlier one. The listen marker has to follow the meter because it draws a frame
// around the meter's own rectangle.
void OrvelView::DrawMainPanel() {
    SetPen(kWindow);
    // The background uses the control's full rectangle in device pixels, since the view can be
    // larger than the scaled canvas; the panel after it is in design units.
    const IRECT& b = GetRECT();
    graphics->FillRect(PenColour(), b);
    SetPen(kPanel);
    FillRect(4, 4, 432, CanvasHeight() - 8);

    DrawLogo();
    DrawHeader();
    DrawTypeRow();
    DrawMeter(12, 94, 416, 92);
    if (extendedEditor) DrawListenMarker();
    DrawControlRows();
    if (extendedEditor) DrawAdvancedPanel();
    DrawFooter();
    DrawBadge();
}

void OrvelView::DrawLogo() {
    // Rounding the origin down to a whole pixel keeps the small shapes from shifting by fractions
    // of a pixel as the window is resized.
    const double ox = std::floor(layout.originX + layout.scale * 12);
    const double oy = std::floor(layout.originY + layout.scale * 9);
    // Maps kLogoOutlineHeight outline units to 16 design units, whatever the outline's own
    // resolution.
    const double k = layout.scale * 16 / kLogoOutlineHeight;
    auto fill = [&](const LogoOutline& o, const IColor& c) {
        // Points are a flat list of x and y, so six numbers make three points, the fewest that
        // enclose an area.
        if (o.points.size() < 6) return;
        graphics->PathClear();
        for (size_t i = 0; i + 1 < o.points.size(); i += 2) {
            const float x = static_cast<float>(ox + o.points[i] * k), y = static_cast<float>(oy + o.points[i + 1] * k);
            if (i == 0)
                graphics->PathMoveTo(x, y);
            else
                graphics->PathLineTo(x, y);
        }
        graphics->PathClose();
        graphics->PathFill(c);
    };
    for (const LogoOutline& o : logoOutlines)
        if (!o.hole) fill(o, o.kind == 0 ? IColor(255, 204, 204, 204) : IColor(255, 225, 146, 69));
    // Holes are painted over the shapes in a flat colour, not cut out, so they need a second pass
    // after every solid outline is down.
    for (const LogoOutline& o : logoOutlines)
        if (o.hole) fill(o, IColor(255, 38, 38, 36));
}

void OrvelView::DrawHeader() {
    if (extendedEditor) {
        SetPen(kBadge);
        FrameRect(124, 12, 30, 12);
        textStyle = 4;
        Text("PRO", 124, 12, 30, 12);
    }
    textStyle = 4;
    SetPen(kTextGrey);
    Text("maybe the last comp you'll ever need  ·  by Brennwald", 12, 28, 260, 14, EAlign::Near);

    // Tempo box: a press switches between Sync and ms while the host gives a tempo.
    SetPen(1, 1, 1, 0.12);
    FrameRect(300, 9, 128, 18);
    textStyle = 2;
    if (On(LoadShared(engine->syncActive)))
        SetAccentPen(ShownModel());
    else
        SetPen(kTextGrey);
    // A valid tempo and active sync are separate states: with a tempo of 120 the box reads "120.0
    // bpm · Sync" or "120.0 bpm · ms", and without one it shows ms whatever syncActive says.
    const std::string tempo = On(LoadShared(engine->tempoValid))
                                  ? Format("%.1f bpm · %s", Shown(LoadShared(engine->hostTempo), 1),
                                           On(LoadShared(engine->syncActive)) ? "Sync" : "ms")
                                  : std::string("no tempo · ms");
    Text(tempo, 300, 9, 128, 18);
    AddHitRect(kBtnTempo, 300, 9, 128, 18);

    SetPen(1, 1, 1, 0.12);
    FrameRect(340, 29, 88, 15);
    textStyle = 4;
    SetPen(kTextGrey);
    Text("Presets", 340, 29, 80, 15);
    const double h = 3;
    // FillTriangle takes device pixels, unlike the view's own helpers, so each corner is
    // converted. In design units the arrow spans 403 to 409 across and 34.7 down to 38.6.
    graphics->FillTriangle(PenColour(), DeviceX(406 - h), DeviceY(36.5 - 0.6 * h), DeviceX(406 + h),
                           DeviceY(36.5 - 0.6 * h), DeviceX(406), DeviceY(36.5 + 0.7 * h));
    AddHitRect(kBtnPresets, 340, 29, 88, 15);
}

// While the output is not the compressor's, the header says what it is and the meter is framed,
// so that nobody mixes on with a listen mode left on. A press on the mark turns it off.
void OrvelView::DrawListenMarker() {
    const bool key = On(GetControlValue(kCtlKeyListen));
    // Key listen takes precedence when both modes are on; once it is turned off, the next frame
    // shows the mark for delta listen.
    if (!key && !On(GetControlValue(kCtlDeltaListen))) return;
    SetPen(kClip);
    FillRect(162, 10, 130, 15);
    FrameRect(12, 94, 416, 92);
    textStyle = 4;
    SetPen(kWindow);
    Text(key ? "KEY LISTEN" : "DELTA LISTEN", 162, 10, 130, 15);
    // The mark carries the id of the control it stands for, so OnMouseDown needs no branch of its
    // own for it.
    AddHitRect(key ? kCtlKeyListen : kCtlDeltaListen, 162, 10, 130, 15);
}

void OrvelView::DrawTypeRow() {
    textStyle = 2;
    const int count = extendedEditor ? 6 : 2;
    for (int k = 0; k < count; ++k) {
        // The extended row covers the models in numeric order, while the narrow row picks its two
        // from kNarrowTypes. The hit id counts buttons, not models, in both.
        const Model type = extendedEditor ? Model{k} : kNarrowTypes[k];
        // Both layouts end at 428: six boxes of 66 at a pitch of 70 (362 + 66), or two of 206 at a
        // pitch of 210 (222 + 206).
        const double x = extendedEditor ? 12 + 70 * k : 12 + 210 * k;
        const double w = extendedEditor ? 66 : 206;
        const bool selected = ShownModel() == type;
        if (selected) {
            SetAccentPen(type, 0.28);
            FillRect(x, 50, w, 24);
            SetAccentPen(type);
        } else {
            SetPen(1, 1, 1, 0.22);
        }
        FrameRect(x, 50, w, 24);
        SetPen(selected ? kBright : kTextGrey);
        Text(kTypeNames[static_cast<int>(type)], x, 50, w, 24);
        AddHitRect(kBtnType + k, x, 50, w, 24);
    }

    textStyle = 4;
    SetPen(kTextGrey);
    const MsMode matrix = ShownMsMode();
    // The description gives up width on the right whenever the edit buttons or the "editing" note
    // share its line.
    Text(TypeDescription(ShownModel()), 12, 77, matrix != MsMode::kLeftRight ? 300 : 416, 14, EAlign::Near);

    // Buttons appear only when both channels can be edited; in a solo matrix the channel is fixed,
    // so plain text names it.
    if (matrix == MsMode::kMidSide) {
        SetPen(kLabelGrey);
        Text("edit", 300, 77, 30, 14, EAlign::Far);
        DrawButton(334, 77, 45, 13, "Mid", !On(editSideShown), kBtnEditMid, true);
        DrawButton(383, 77, 45, 13, "Side", On(editSideShown), kBtnEditSide, true);
    } else if (matrix == MsMode::kMidOnly || matrix == MsMode::kSideOnly) {
        const bool side = matrix == MsMode::kSideOnly;
        SetPen(MsColour(side));
        Text(side ? "editing Side" : "editing Mid", 300, 77, 128, 14, EAlign::Far);
    }
}

void OrvelView::DrawControlRows() {
    // Values read through Addressed follow the edited side by themselves, but the engine's channel
    // record has to be picked by hand.
    const int side = editSideActive ? 1 : 0;
    const ChannelState& ch = engine->channel[side];

    const double threshold = DisplayValue(Addressed(kCtlThreshold));
    DrawKnobWidget(12, 194, 205, 52, kCtlThreshold, "Threshold", Format("%.1f dB", Shown(threshold, 1)), "");

    // Learn line and button inside the Threshold box.
    textStyle = 4;
    const LearnState learnState = ModeOf<LearnState>(LoadShared(engine->learnState));
    const double target = GetControlValue(kCtlLearnTarget);
    std::string learn;
    if (learnState == LearnState::kListening) {
        // The duration is raised to at least 1 so that a zero cannot divide. An elapsed 1.5 out of
        // 4 gives 37.5 and shows as 37.
        const double percent =
            std::floor(LoadShared(engine->learnElapsed) * 100 / std::max(LoadShared(engine->learnDuration), 1.0));
        // Capped at 99, so the text does not claim completion while the engine still reports
        // listening.
        learn = Format("listening %d %%", static_cast<int>(std::min(99.0, percent)));
    } else if (learnState == LearnState::kThresholdSet && LoadShared(engine->learnMessageCountdown) > 0) {
        // The result messages last only while the engine's countdown is above zero; after that the
        // line falls back to the learn target although learnState is unchanged.
        learn = Format("set for %g dB GR", target);
    } else if (learnState == LearnState::kNoSignal && LoadShared(engine->learnMessageCountdown) > 0) {
        learn = "no signal – press play";
    } else {
        learn = Format("Learn target %g dB GR", target);
    }
    const bool listening = learnState == LearnState::kListening;
    if (listening)
        SetAccentPen(ShownModel());
    else
        SetPen(kTextGrey);
    Text(learn, 56, 230, 104, 12);
    // The button keeps one id in both looks; OnMouseDown decides between start and cancel from the
    // engine's state.
    DrawButton(165, 229, 46, 15, listening ? "…" : "Learn", listening, kBtnLearn, true);

    // Ratio: Vari-Mu sets its own, so the box is shown dimmed and takes no presses.
    if (ShownModel() == Model::kVariMu) {
        DrawDimKnobWidget(223, 194, 205, 52, "Ratio", "auto", "rises with level to 20:1");
    } else {
        std::string value = RatioText(static_cast<int>(DisplayValue(Addressed(kCtlRatio))));
        std::string sub;
        if (ShownModel() == Model::kFet) {
            // The line under the ratio shows the step the engine reports for the edited channel,
            // which can differ from the value set on the knob.
            sub = On(LoadShared(engine->fetAllButton))
                      ? "All-Button ≈ 20:1"
                      : Format("FET steps: %d:1", static_cast<int>(LoadShared(ch.ratioValue)));
        } else if (ShownModel() == Model::kVca) {
            sub = "hard knee";
        } else if (On(LoadShared(engine->stressNuke))) {
            // Replaces the knob's own ratio text, so this test must come before the knee branch,
            // which takes whatever is left.
            value = "∞:1";
            sub = "NUKE · brickwall";
        } else {
            sub = Format("knee %d dB", Whole(LoadShared(engine->kneeDb)));
        }
        DrawKnobWidget(223, 194, 205, 52, kCtlRatio, "Ratio", value, sub);
    }

    DrawTimeSection(12, 252, 205, 72, true);
    DrawTimeSection(223, 252, 205, 72, false);

    DrawKnobWidget(12, 330, 205, 56, kCtlColor, "Color", Format("%d %%", Whole(DisplayValue(Addressed(kCtlColor)))),
                   "");
    // With no drive in the engine the harmonics and oversampling buttons are passed as not
    // enabled.
    const bool colourActive = LoadShared(engine->maxDrive) > 0;
    textStyle = 4;
    const char* const harmonics[] = {"type", "H2", "H3"};
    // The loop compares with Harmonics{i} and adds i to the first button id, so the labels, the
    // enum and the ids must share one order.
    const Harmonics harmonicsShown = ControlMode<Harmonics>(kCtlHarmonics);
    for (int i = 0; i < 3; ++i)
        DrawButton(64 + 44 * i, 367, 40, 13, harmonics[i], harmonicsShown == Harmonics{i}, kBtnHarmonics + i,
                   colourActive);
    const bool fourTimes = ControlMode<Oversampling>(kCtlOversampling) == Oversampling::k4x;
    // Both buttons carry the same id, so a press on either acts on the one oversampling control
    // and cannot tell which half was hit.
    DrawButton(165, 334, 22, 14, "2×", !fourTimes, kCtlOversampling, colourActive);
    DrawButton(189, 334, 22, 14, "4×", fourTimes, kCtlOversampling, colourActive);

    const double mix = DisplayValue(Addressed(kCtlMix));
    DrawKnobWidget(223, 330, 205, 56, kCtlMix, "Mix", Format("%d %%", Whole(mix)), mix < 100 ? "parallel" : "full");

    // Two frames one unit apart make a thicker line around all the control rows. It is drawn after
    // the boxes so that it stays on top of them.
    if (ShownMsMode() != MsMode::kLeftRight) {
        SetPen(MsColour(editSideActive));
        FrameRect(9, 191, 422, 198);
        FrameRect(10, 192, 420, 196);
        SetPen(kBox);
        // Blanks a piece of the frame's top edge, which runs at 191 and 192, so the channel name
        // is not struck through.
        FillRect(372, 186, 52, 11);
        SetPen(MsColour(editSideActive));
        textStyle = 4;
        Text(editSideActive ? "SIDE" : "MID", 372, 185, 52, 12);
    }
}

void OrvelView::DrawFooter() {
    const double hpf = GetControlValue(kCtlSidechainHpf);
    // Any setting below 20 reads as off: 19 shows "off" and 20 shows "20 Hz".
    DrawFooterBox(12, 66, kCtlSidechainHpf, "SC-HPF", hpf >= 20 ? Format("%d Hz", Whole(hpf)) : "off", true);
    const bool external = ControlMode<SidechainSource>(kCtlSidechainSource) == SidechainSource::kExternal;
    DrawFooterBox(82, 66, kCtlSidechainSource, "SC Source", external ? "ext. 3/4" : "internal", true);
    DrawFooterBox(152, 66, kCtlAutoGain, "Auto Gain", OnOff(GetControlValue(kCtlAutoGain)), true);
    DrawFooterBox(222, 66, kCtlOutput, "Output", Format("%+.1f dB", Shown(GetControlValue(kCtlOutput), 1)), true);
    const bool linked = ShownMsMode() == MsMode::kLeftRight;  // M/S channels are never linked
    DrawFooterBox(292, 66, kCtlStereoLink, "Stereo Link",
                  linked ? Format("%d %%", Whole(GetControlValue(kCtlStereoLink))) : "off (M/S)", linked);
    // The last box changes with the type. FET and Stress share kCtlTypeOption under different
    // labels, VCA shows its own control, and the other types get a disabled box with kCtlNone.
    if (ShownModel() == Model::kFet)
        DrawFooterBox(362, 66, kCtlTypeOption, "All-Button", OnOff(GetControlValue(kCtlTypeOption)), true);
    else if (ShownModel() == Model::kVca)
        DrawFooterBox(362, 66, kCtlAutoRelease, "Auto Release", OnOff(GetControlValue(kCtlAutoRelease)), true);
    else if (ShownModel() == Model::kStress)
        DrawFooterBox(362, 66, kCtlTypeOption, "Nuke", OnOff(GetControlValue(kCtlTypeOption)), true);
    else
        DrawFooterBox(362, 66, kCtlNone, "Type option", "—", false);

    textStyle = 4;
    SetPen(kLabelGrey);
    Text(kMakerAddressText, 12, footerY + 40, 120, 12, EAlign::Near);
    AddHitRect(kBtnMakerLink, 12, footerY + 38, 70, 16);
}

void OrvelView::DrawBadge() {
    // Loading waits for the first frame because the graphics pointer is set only while Draw runs;
    // after that the member is reused.
    if (!badge.IsValid()) {
        const std::string_view svg = BadgeSvg();
        badge = graphics->LoadSVG(kBadgeSvgName, svg.data(), static_cast<int>(svg.size()), "px", 72.f);
        if (!badge.IsValid()) return;  // tried again on the next frame
    }
    // The badge is 14 high and keeps the ratio 437.06 to 152.31, so it is about 40.2 wide and
    // starts near 387.8, with its right edge on the panel's 428 line.
    const double left = 428 - 14 * 437.06 / 152.31;
    graphics->DrawSVG(badge, IRECT(DeviceX(left), DeviceY(footerY + 39), DeviceX(428), DeviceY(footerY + 53)));
}

}  // namespace orvel
