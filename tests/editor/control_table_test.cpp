/*
 * Checks the rules behind the editor's controls and presets without drawing anything. Values pass
 * through clamping and quantising, ids are translated between controls and host parameters in both
 * directions, and preset tags are turned into lists of control settings. Expectations are either
 * literals or a second table that must agree with the first. No state is carried from one test to
 * another.
 */
#include <gtest/gtest.h>

#include "editor/control_table.h"
#include "editor/presets.h"
#include "params/engine_fields.h"

namespace orvel {
namespace {

constexpr double kOpto = ValueOf(Model::kOpto), kVariMu = ValueOf(Model::kVariMu), kVca = ValueOf(Model::kVca);

// Each row goes through the whole constraint: -7.26 rounds to the nearest tenth, -7.3, a threshold
// of 5 stops at 0, and a Learn target of 3.3 goes to the nearest half, 3.5.
TEST(ControlTable, ConstrainClampsFloorsAndQuantises) {
    const struct {
        int id;
        double value, shownType;
        bool extended;
        double expected;
    } cases[] = {
        {kCtlThreshold, -7.26, kOpto, false, -7.3},
        {kCtlThreshold, 5, kOpto, false, 0},
        // Type 2 outside the extended editor: VCA
        {kCtlType, 2, kOpto, false, 1},
        {kCtlType, 2, kOpto, true, 2},
        {kCtlAttack, 0, kOpto, false, 3},       // Opto has no Fast attack
        {kCtlAttack, 0, kVca, false, 0},        // VCA does
        {kCtlSideAttack, 1, kVariMu, true, 3},  // the Side attack follows the same floor
        {kCtlReleaseTimeMs, 5000, kOpto, false, 2000},
        {kCtlReleaseTimeMs, 0, kOpto, false, 20},
        {kCtlAttackTimeMs, 3.14159, kOpto, false, 3.14},
        {kCtlLearnTarget, 3.3, kOpto, false, 3.5},
        {kCtlOutput, 0.26, kOpto, false, 0.3},
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place, because a multiple of a decimal step
    // such as 0.1 may not equal the literal bit for bit.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ConstrainControlValue(c.id, c.value, c.shownType, c.extended), c.expected)
            << "id " << c.id << " value " << c.value;
}

TEST(ControlTable, ParameterMap) {
    const struct {
        int id, param;
    } cases[] = {{kCtlType, kType},
                 {kCtlStereoLink, kStereoLink},
                 {kCtlTypeOption, -1},
                 {kCtlAutoRelease, kAutoRelease},
                 {kCtlSidechainSlope, kSidechainHpfSlope},
                 {kCtlAnalogAmount, -1},
                 {kCtlLearnTarget, kLearnTargetGr},
                 {kCtlSoftClip, -1},
                 {kCtlHarmonics, kHarmonics},
                 {kCtlMsMode, -1},
                 {kCtlEditSide, -1},
                 {kCtlNone, -1}};
    for (const auto& c : cases) EXPECT_EQ(ParamForControl(c.id), c.param) << c.id;
    EXPECT_EQ(AttackFloor(kOpto), kFirstNoteAttack);
    EXPECT_EQ(AttackFloor(ValueOf(Model::kFet)), 0);
    EXPECT_EQ(AttackFloor(ValueOf(Model::kDiode)), kFirstNoteAttack);
    // Outside the extended editor Type counts the two offered models, so 1 has to be translated
    // before it is compared with a model value.
    EXPECT_EQ(ShownTypeFor(1, false), kVca);
    EXPECT_EQ(ShownTypeFor(0, false), kOpto);
}

// The rows that are host parameters against the parameter table, and the Side copies
// against their main rows.
TEST(ControlTable, ParameterRowsFollowTheParameterTable) {
    for (const ParameterDescription& d : kParameters) {
        SCOPED_TRACE(d.name);
        const ControlId id = ControlForParam(d.id);
        // Fatal, because kCtlNone has no row to compare; the parameters after it are then not
        // checked either.
        ASSERT_NE(id, kCtlNone);
        EXPECT_EQ(ParamForControl(id), d.id);
        const ControlSpec row = ControlSpecOf(id, false);
        EXPECT_EQ(row.minValue, d.minValue);
        EXPECT_EQ(row.maxValue, d.maxValue);
        EXPECT_EQ(row.defaultValue, d.defaultValue);
        EXPECT_EQ(row.step, d.step);
        // Pointers to members are compared, so a row bound to another engine field fails even if
        // its numbers agree.
        EXPECT_EQ(row.field, kEngineFields[d.id]);
        EXPECT_NE(row.kind, ControlKind::kNone);
        if (row.sideCopy == kCtlNone) continue;
        const ControlSpec side = ControlSpecOf(row.sideCopy, false);
        EXPECT_EQ(side.minValue, d.minValue);
        EXPECT_EQ(side.maxValue, d.maxValue);
        EXPECT_EQ(side.defaultValue, d.defaultValue);
        EXPECT_EQ(side.step, d.step);
        EXPECT_EQ(side.param, -1);
        // The member pointer is read from a newly constructed engine, so the field's initial value
        // must match the main row's default before any reset or host value arrives.
        EXPECT_EQ(CompressorEngine{}.*side.field, d.defaultValue) << "the engine's Side default";
    }
    // The loop compares narrow rows; the extended Type row must reach the last model, counted from
    // 0.
    EXPECT_EQ(ControlSpecOf(kCtlType, true).maxValue, kNumModels - 1);
}

TEST(Presets, MenusAndRows) {
    const auto& narrow = PresetMenu(false);
    ASSERT_EQ(narrow.size(), 12u);
    EXPECT_EQ(narrow[0].kind, PresetMenuItem::kTitle);
    EXPECT_STREQ(narrow[4].text, "Parallel Drums");
    EXPECT_EQ(narrow[6].kind, PresetMenuItem::kSeparator);
    EXPECT_EQ(PresetMenu(true).size(), 9u);

    // A narrow tag is the row index plus one: index 4 is tag 5, so tags 1 and 7 are the title at
    // index 0 and the separator at index 6. Tag 42 belongs to no row.
    EXPECT_TRUE(PresetSettings(1).empty()) << "titles do nothing";
    EXPECT_TRUE(PresetSettings(7).empty());
    EXPECT_TRUE(PresetSettings(42).empty());

    const auto drums = PresetSettings(5);
    ASSERT_EQ(drums.size(), 17u);
    const double expected[17] = {1, -30, 6, 2, 0, 3, 0, 50, 40, 0, 0, 1, 0, 100, 0, 0, 0};
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(drums[i].id, kCtlType + i);  // Type to Time Mode, in id order
        EXPECT_EQ(drums[i].value, expected[i]) << "control " << kCtlType + i;
    }
    const auto nuke = PresetSettings(109);
    ASSERT_EQ(nuke.size(), 18u);
    EXPECT_EQ(nuke.back().id, kCtlTypeOption);
    EXPECT_EQ(nuke.back().value, 1);

    const auto vocal = PresetSettings(8), vocalExtended = PresetSettings(105);
    ASSERT_EQ(vocal.size(), vocalExtended.size());
    for (size_t i = 0; i < vocal.size(); ++i) EXPECT_EQ(vocal[i].value, vocalExtended[i].value);

    // A preset in both menus selects the same model: Type's value differs between the forms.
    const struct {
        const char* narrow;
        const char* extended;
        Model model;
    } pairs[] = {{"Drum Bus Punch", "Drum Bus Punch (VCA)", Model::kVca},
                 {"Bass", "Bass (VCA)", Model::kVca},
                 {"Vocal", "Vocal (Opto)", Model::kOpto}};
    for (const auto& p : pairs) {
        // at(0) throws on an empty list, so a name that yields no settings fails the test instead
        // of reading out of bounds.
        const auto narrowType = PresetSettings(PresetTagByName(p.narrow)).at(0);
        const auto extendedType = PresetSettings(PresetTagByName(p.extended)).at(0);
        ASSERT_EQ(narrowType.id, kCtlType);
        ASSERT_EQ(extendedType.id, kCtlType);
        EXPECT_EQ(ShownTypeFor(narrowType.value, false), ValueOf(p.model)) << p.narrow;
        EXPECT_EQ(ShownTypeFor(extendedType.value, true), ValueOf(p.model)) << p.extended;
    }

    EXPECT_EQ(PresetTagByName("drum bus punch"), 2);
    EXPECT_EQ(PresetTagByName("Vocal"), 8);
    EXPECT_EQ(PresetTagByName("Room Mics Nuke (Stress)"), 109);
    EXPECT_EQ(PresetTagByName("VCA"), 0) << "a title is no preset";
}

}  // namespace
}  // namespace orvel
