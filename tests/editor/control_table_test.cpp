#include <gtest/gtest.h>

#include "editor/control_table.h"
#include "editor/presets.h"

namespace orvel {
namespace {

TEST(ControlTable, ConstrainClampsFloorsAndQuantises) {
    const struct {
        int id;
        double value, shownType;
        bool extended;
        double expected;
    } cases[] = {
        {2, -7.26, 0, false, -7.3},
        {2, 5, 0, false, 0},
        // Type 2 outside the extended editor: VCA
        {1, 2, 0, false, 1},
        {1, 2, 0, true, 2},
        {4, 0, 0, false, 3},  // Opto has no Fast attack
        {4, 0, 3, false, 0},  // VCA does
        {38, 1, 2, true, 3},  // the Side attack follows the same floor
        {19, 5000, 0, false, 2000},
        {19, 0, 0, false, 20},
        {18, 3.14159, 0, false, 3.14},
        {29, 3.3, 0, false, 3.5},
        {13, 0.26, 0, false, 0.3},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ConstrainControlValue(c.id, c.value, c.shownType, c.extended), c.expected)
            << "id " << c.id << " value " << c.value;
}

TEST(ControlTable, ParameterMap) {
    const struct {
        int id, param;
    } cases[] = {{1, 0},   {14, 13}, {15, -1}, {16, 14}, {21, 19}, {22, -1},
                 {29, 20}, {30, -1}, {31, 21}, {32, -1}, {44, -1}, {0, -1}};
    for (const auto& c : cases) EXPECT_EQ(ParamForControl(c.id), c.param) << c.id;
    EXPECT_EQ(AttackFloor(0), 3);
    EXPECT_EQ(AttackFloor(1), 0);
    EXPECT_EQ(AttackFloor(4), 3);
    EXPECT_EQ(ShownTypeFor(1, false), 3);
    EXPECT_EQ(ShownTypeFor(0, false), 0);
}

TEST(Presets, MenusAndRows) {
    const auto& narrow = PresetMenu(false);
    ASSERT_EQ(narrow.size(), 12u);
    EXPECT_EQ(narrow[0].kind, PresetMenuItem::kTitle);
    EXPECT_STREQ(narrow[4].text, "Parallel Drums");
    EXPECT_EQ(narrow[6].kind, PresetMenuItem::kSeparator);
    EXPECT_EQ(PresetMenu(true).size(), 9u);

    EXPECT_TRUE(PresetSettings(1).empty()) << "titles do nothing";
    EXPECT_TRUE(PresetSettings(7).empty());
    EXPECT_TRUE(PresetSettings(42).empty());

    const auto drums = PresetSettings(5);
    ASSERT_EQ(drums.size(), 17u);
    const double expected[17] = {1, -30, 6, 2, 0, 3, 0, 50, 40, 0, 0, 1, 0, 100, 0, 0, 0};
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(drums[i].id, i + 1);
        EXPECT_EQ(drums[i].value, expected[i]) << "control " << i + 1;
    }
    const auto nuke = PresetSettings(109);
    ASSERT_EQ(nuke.size(), 18u);
    EXPECT_EQ(nuke.back().id, 15);
    EXPECT_EQ(nuke.back().value, 1);

    const auto vocal = PresetSettings(8), vocalExtended = PresetSettings(105);
    ASSERT_EQ(vocal.size(), vocalExtended.size());
    for (size_t i = 0; i < vocal.size(); ++i) EXPECT_EQ(vocal[i].value, vocalExtended[i].value);

    EXPECT_EQ(PresetTagByName("drum bus punch"), 2);
    EXPECT_EQ(PresetTagByName("Vocal"), 8);
    EXPECT_EQ(PresetTagByName("Room Mics Nuke (Stress)"), 109);
    EXPECT_EQ(PresetTagByName("VCA"), 0) << "a title is no preset";
}

}  // namespace
}  // namespace orvel
