// The attack and release sections: a note value on the Sync face, a free time on the ms face.
#include <cmath>

#include "dsp/models.h"
#include "dsp/shared_fields.h"
#include "editor/control_table.h"
#include "editor/orvel_view.h"
#include "editor/value_texts.h"

namespace orvel {

// Draws one section for either attack or release. The engine's syncActive picks the face: Sync
// shows a note with three modifier buttons, the other face a free time without them. Both share
// the box, the knob and the step buttons.
void OrvelView::DrawTimeSection(double x, double y, double w, double h, bool attack) {
    const bool sync = On(LoadShared(engine->syncActive));
    // Mapped to the Side copy while Side is being edited; the free times below have one id for
    // both.
    const int noteControl = Addressed(attack ? kCtlAttack : kCtlRelease);
    const int modifierControl = Addressed(attack ? kCtlAttackModifier : kCtlReleaseModifier);
    const int timeControl = attack ? kCtlAttackTimeMs : kCtlReleaseTimeMs;
    // The plain id; the Side copy is mapped on use.
    const int c = sync ? (attack ? kCtlAttack : kCtlRelease) : timeControl;

    DrawBox(x, y, w, h, c);
    DrawKnob(x + 24, y + 30, 14, NormalisedPosition(c));
    textStyle = 4;
    SetPen(kLabelGrey);
    Text(attack ? "Attack" : "Release", x + 44, y + 4, w - 48, 14);

    // DisplayValue has already raised a Fast attack to the floor of the shown type. On the Sync
    // face, attack index 0 then reads "Fast 1" where Fast is allowed, and release index 4 reads
    // 1/8, from exponent 7 - 4 = 3.
    const double index = DisplayValue(noteControl);
    const double modifier = DisplayValue(modifierControl);
    std::string value;
    if (!sync)
        value = FormatTime(DisplayValue(timeControl));
    else if (attack && index < kFirstNoteAttack)
        value = Format("Fast %d", static_cast<int>(index) + 1);
    else
        value = NoteText((attack ? 13 : 7) - static_cast<int>(index), modifier);
    textStyle = 3;
    SetPen(kBright);
    Text(value, x + 64, y + 18, w - 88, 20);

    const ChannelState& ch = engine->channel[editSideActive ? 1 : 0];
    std::string sub =
        sync ? FormatTime(attack ? LoadShared(ch.attackMsEff) : LoadShared(ch.releaseMsEff)) : std::string("free (ms)");
    // The groove text replaces the time, whereas the attack notes below are appended to it.
    if (!attack && On(LoadShared(engine->grooveOn))) sub = "Groove: lands on grid";
    if (attack && On(LoadShared(engine->fetAllButton))) sub += " · All-Btn";
    // A stored Fast attack that this type does not use: the value line shows the floor instead.
    if (attack && sync && GetControlValue(noteControl) < kFirstNoteAttack && AttackFloor(shownType) > 0)
        sub += extendedEditor ? " · Fast: FET/VCA/Stress" : " · Fast: VCA only";
    textStyle = 4;
    SetPen(kTextGrey);
    Text(sub, x + 44, y + 37, w - 48, 12);

    SetPen(1, 1, 1, 0.12);
    FrameRect(x + 46, y + 20, 16, 16);
    FrameRect(x + w - 22, y + 20, 16, 16);
    textStyle = 2;
    SetPen(kTextGrey);
    Text("−", x + 46, y + 20, 16, 16);
    Text("+", x + w - 22, y + 20, 16, 16);
    AddHitRect(StepButtonId(c, -1), x + 46, y + 20, 16, 16);
    AddHitRect(StepButtonId(c, +1), x + w - 22, y + 20, 16, 16);

    if (!sync) return;
    // Three equal columns with gaps of 4: at w = 206, n is 50, so buttons 46 wide start at 48, 98
    // and 148 from the left edge.
    const double n = (w - 56) / 3;
    const bool blocked = attack && index < kFirstNoteAttack;  // a Fast attack takes no modifier
    const char* const names[] = {"straight", "dotted", "triplet"};
    const int firstId = attack ? kBtnAttackModifier : kBtnReleaseModifier;
    textStyle = 4;
    const NoteModifier shown = ModeOf<NoteModifier>(modifier);
    // The loop index serves as name, NoteModifier value and id offset at once, so the names must
    // keep the enum's order and the button ids must be consecutive. When blocked, no button shows
    // as selected.
    for (int k = 0; k < 3; ++k)
        DrawButton(x + 48 + k * n, y + h - 20, n - 4, 15, names[k], !blocked && shown == NoteModifier{k}, firstId + k,
                   !blocked);
}

}  // namespace orvel
