// The extended form's advanced panel: analog model, groove and accent, M/S matrix and
// the output stage with the listen modes. In the narrow class all of it edits engine
// settings; in the Pro class, its parameters.
#include <algorithm>
#include <cmath>

#include "dsp/shared_fields.h"
#include "editor/orvel_view.h"
#include "editor/value_texts.h"

namespace orvel {

using iplug::igraphics::EAlign;

// Rows share one grid in unscaled panel units: boxes 52 tall with a 6 unit gap start at y 410, 468
// and 526, and the 24 unit output strip at 584. Two columns span x 12 to 217 and 223 to 428.
// textStyle keeps its value between calls, so every row method sets it before its own first Text.
void OrvelView::DrawAdvancedPanel() {
    textStyle = 4;
    // The measured width is divided by the scale to get back to panel units. With a gap of 76 the
    // left rule runs from 12 to 182 and the right one from 258 to 428, leaving the heading centred
    // between them.
    const double gap = MeasureText("ADVANCED") / layout.scale + 16;
    SetAccentPen(ShownModel(), 0.45);
    FillRect(12, 398, (416 - gap) / 2, 1);
    FillRect(12 + (416 + gap) / 2, 398, (416 - gap) / 2, 1);
    SetAccentPen(ShownModel(), 0.9);
    Text("ADVANCED", 12, 391, 416, 14);

    DrawAdvancedRow1();
    DrawAdvancedRow2();
    DrawMatrixBox();
    DrawAdvancedRow3And4();
}

void OrvelView::DrawAdvancedRow1() {
    const double amount = GetControlValue(kCtlAnalogAmount);
    DrawKnobWidget(12, 410, 205, 52, kCtlAnalogAmount, "Analog", amount > 0 ? Format("%d %%", Whole(amount)) : "off",
                   "drift · tolerance · noise · hum");

    DrawBox(223, 410, 205, 52, kCtlAnalogUnit);
    DrawKnob(247, 436, 14, NormalisedPosition(kCtlAnalogUnit));
    textStyle = 4;
    SetPen(kLabelGrey);
    Text("Unit (component tolerances)", 267, 414, 157, 14);
    textStyle = 3;
    SetPen(amount > 0 ? kBright : kLabelGrey);
    Text(Format("#%d", Whole(GetControlValue(kCtlAnalogUnit))), 267, 427, 70, 20);
    textStyle = 4;
    const bool sixty = On(GetControlValue(kCtlMains60Hz));
    DrawButton(342, 430, 38, 15, "50 Hz", !sixty, kBtnMains, true);
    DrawButton(384, 430, 38, 15, "60 Hz", sixty, kBtnMains + 1, true);
    SetPen(kTextGrey);
    // The amount counts as a linear share of full noise, turned into dB and added to the engine's
    // floor. At 5 % that is -26 dB, so a floor of -90 reads -116. Adding 0.5 before floor rounds
    // to the nearest integer for negative numbers too, where the cast alone would cut towards
    // zero. The 0.01 limit keeps the logarithm at -40 dB or above.
    const std::string noise = amount > 0
                                  ? Format("noise %d dBFS · mains hum",
                                           static_cast<int>(std::floor(20 * std::log10(std::max(amount / 100, 0.01)) +
                                                                       LoadShared(engine->noiseFloorDb) + 0.5)))
                                  : std::string("inactive (Analog off)");
    Text(noise, 267, 448, 157, 12);
}

void OrvelView::DrawAdvancedRow2() {
    // The engine's state and the user's switch are read separately because they can differ: switch
    // on with the engine's groove off shows "needs Sync", both off shows "off".
    const bool grooveOn = On(LoadShared(engine->grooveOn));
    const bool grooveSwitch = On(GetControlValue(kCtlGroove));
    DrawBox(12, 468, 205, 52, kCtlSwing);
    DrawKnob(36, 494, 14, NormalisedPosition(kCtlSwing));
    textStyle = 4;
    SetPen(kLabelGrey);
    Text("Groove Release · Swing", 56, 472, 157, 14);
    const double swing = GetControlValue(kCtlSwing);
    std::string value;
    if (grooveOn)
        value = swing > 50 ? Format("swing %d %%", Whole(swing)) : "straight";
    else
        value = grooveSwitch ? "needs Sync" : "off";
    textStyle = 3;
    SetPen(grooveOn ? kBright : kLabelGrey);
    Text(value, 56, 485, 108, 20);
    textStyle = 4;
    DrawButton(168, 488, 42, 15, grooveSwitch ? "on" : "off", grooveSwitch, kCtlGroove, true);
    // Addressed picks the copy being edited, so the grid text follows the Side's release while the
    // Side is edited. The index runs opposite to NoteText's: release 2 asks for note 5.
    const int release = static_cast<int>(GetControlValue(Addressed(kCtlRelease)));
    const double modifier = GetControlValue(Addressed(kCtlReleaseModifier));
    SetPen(kTextGrey);
    Text(grooveOn ? "GR returns on the " + NoteText(7 - release, modifier) + " grid" : "release snaps to the beat", 56,
         506, 157, 12);

    const double accent = GetControlValue(kCtlAccent);
    DrawBox(223, 468, 205, 52, kCtlAccent);
    DrawKnob(247, 494, 14, NormalisedPosition(kCtlAccent));
    SetPen(kLabelGrey);
    Text("Accent (less GR on target)", 267, 472, 157, 14);
    std::string accentText = "off";
    // The exact test against zero works because ConstrainControlValue quantises to steps of 0.1:
    // 0.04 becomes exactly 0 and reads "off".
    if (accent != 0)
        accentText = On(LoadShared(engine->tempoValid)) ? Format("%+.1f dB", Shown(accent, 1)) : "no tempo";
    textStyle = 3;
    // Brightness follows the engine's accentOn rather than the knob, so a set accent that is not
    // in effect stays grey.
    SetPen(On(LoadShared(engine->accentOn)) ? kBright : kLabelGrey);
    Text(accentText, 267, 485, 157, 20);
    textStyle = 4;
    const char* const targets[] = {"beats", "bar 1", "2 + 4"};
    const AccentTarget accentTarget = ControlMode<AccentTarget>(kCtlAccentTarget);
    // Label order, enum value and button id must agree: button kBtnAccentTarget + 2 selects value
    // 2, "2 + 4".
    for (int k = 0; k < 3; ++k)
        DrawButton(270 + 52 * k, 504, 48, 13, targets[k], accentTarget == AccentTarget{k}, kBtnAccentTarget + k, true);
}

void OrvelView::DrawMatrixBox() {
    const MsMode m = ControlMode<MsMode>(kCtlMsMode);
    const bool matrix = m != MsMode::kLeftRight;
    // Outside the matrix a stored listen choice is ignored, so neither listen button lights and
    // the warning frame stays away.
    const MsListen s = matrix ? ControlMode<MsListen>(kCtlMsListen) : MsListen::kOff;
    DrawPanelBox(12, 526, 205, 52);
    textStyle = 4;
    SetPen(kLabelGrey);
    Text("M/S Matrix", 18, 529, 80, 13, EAlign::Near);
    if (matrix) {
        SetPen(kTextGrey);
        Text("own settings M / S", 110, 529, 103, 13, EAlign::Far);
    }
    DrawButton(18, 543, 42, 14, "L/R", m == MsMode::kLeftRight, kBtnMatrixOff, true);
    // Lit in every mode but L/R, so it stays lit beside "Mid" or "Side" when only one of them is
    // output.
    DrawButton(64, 543, 42, 14, "M + S", matrix, kBtnMatrixOn, true);
    SetPen(matrix ? kTextGrey : kLabelGrey);
    Text("only", 106, 543, 28, 14, EAlign::Far);
    // These two ids lie outside the choice group at kBtnMatrixOff, which covers just 800 and 801,
    // so ChoiceButtonsOf returns null for them.
    DrawButton(138, 543, 36, 14, "Mid", m == MsMode::kMidOnly, kBtnMatrixMidOnly, matrix);
    DrawButton(177, 543, 36, 14, "Side", m == MsMode::kSideOnly, kBtnMatrixSideOnly, matrix);
    SetPen(matrix ? kTextGrey : kLabelGrey);
    Text("listen (solo)", 18, 560, 116, 14, EAlign::Far);
    DrawButton(138, 561, 36, 13, "Mid", s == MsListen::kMid, kBtnListenMid, matrix);
    DrawButton(177, 561, 36, 13, "Side", s == MsListen::kSide, kBtnListenSide, matrix);
    if (s != MsListen::kOff) {  // a soloed output is marked like a warning
        SetPen(kClip);
        FrameRect(12, 526, 205, 52);
    }
}

void OrvelView::DrawAdvancedRow3And4() {
    for (int id : {kCtlMidGain, kCtlSideGain}) {
        const double x = id == kCtlMidGain ? 223 : 328;
        const double v = GetControlValue(id);
        DrawBox(x, 526, 100, 52, id);
        DrawKnob(x + 20, 552, 12, NormalisedPosition(id));
        textStyle = 4;
        SetPen(kLabelGrey);
        Text(id == kCtlMidGain ? "Mid Gain" : "Side Gain", x + 36, 530, 62, 14);
        textStyle = 3;
        SetPen(v != 0 ? kBright : kLabelGrey);
        Text(Format("%+.1f", Shown(v, 1)), x + 36, 543, 62, 20);
        textStyle = 4;
        SetPen(kTextGrey);
        Text("dB", x + 36, 562, 62, 12);
    }

    DrawPanelBox(12, 584, 416, 24);
    textStyle = 4;
    SetPen(kLabelGrey);
    Text("Output stage", 20, 584, 80, 24, EAlign::Near);
    const bool softClip = On(GetControlValue(kCtlSoftClip));
    DrawButton(100, 589, 70, 14, softClip ? "Soft Clip on" : "Soft Clip off", softClip, kCtlSoftClip, true);
    SetPen(kTextGrey);
    Text("never exceeds 0 dBFS", 178, 584, 96, 24, EAlign::Near);
    // What the output carries instead, marked like a soloed output.
    const bool key = On(GetControlValue(kCtlKeyListen)), delta = On(GetControlValue(kCtlDeltaListen));
    SetPen(key || delta ? kBright : kLabelGrey);
    Text("listen", 262, 584, 36, 24, EAlign::Far);
    DrawButton(304, 589, 56, 14, "Key", key, kCtlKeyListen, true);
    DrawButton(364, 589, 58, 14, "Delta", delta, kCtlDeltaListen, true);
    // Drawn last so that the strip's box and buttons cannot cover the frame; one frame serves for
    // either mode or both.
    if (key || delta) {
        SetPen(kClip);
        FrameRect(12, 584, 416, 24);
    }
}

}  // namespace orvel
