/*
 * Draws the editor view on an engine that no audio runs through, and checks what the attack and
 * release sections print and which control ids can be pressed. A test first writes parameters and
 * engine fields, then calls Draw, then reads the recorded texts and hit rectangles. Draw clears
 * the old records, so each check sees only the latest frame. The first test needs no view and
 * checks the time formatter alone.
 */
#include "editor/value_texts.h"
#include "tests/editor/view_fixture.h"

namespace orvel {
namespace {

// The unrounded value picks unit and decimals. 0.9996 is below 1, so it stays in microseconds and
// rounds up to "1000 µs"; 9.99 is below 10, so it keeps one decimal and reads "10.0 ms", while 10
// itself reads "10 ms".
TEST(ValueTexts, TimeFormatPicksItsRangeBeforeRounding) {
    const struct {
        double ms;
        const char* text;
    } cases[] = {
        {0.05, "50 µs"}, {0.9996, "1000 µs"}, {1, "1.0 ms"},    {9.99, "10.0 ms"},
        {10, "10 ms"},   {999.4, "999 ms"},   {1000, "1.00 s"}, {2000, "2.00 s"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatTime(c.ms), c.text) << c.ms;
}

// Keeps the order in which the view lists its rectangles, so the vectors compared below also pin
// that order.
std::vector<int> ModifierHits(const OrvelView& view) {
    std::vector<int> ids;
    for (const HitRect& r : view.HitRects())
        if (r.id >= 200 && r.id < 220) ids.push_back(r.id);
    return ids;
}

void Sync(CompressorEngine& e) {
    e.tempoValid = 1;
    e.syncActive = 1;
}

using TimeSectionTest = ViewTest;

TEST_F(TimeSectionTest, SyncFaceShowsNoteValuesWithTheirMarks) {
    Sync(engine);
    const struct {
        double attack, attackMod, release, releaseMod;
        const char* attackText;
        const char* releaseText;
    } cases[] = {
        {3, 2, 7, 0, "1/1024T", "1/1"},
        {9, 1, 0, 1, "1/16.", "1/128."},
        {5, 0, 4, 2, "1/256", "1/8T"},
    };
    // The parameters hold list positions, not times: attack 3 is 1/1024 and modifier 2 adds the T,
    // while modifier 1 adds the dot.
    for (const auto& c : cases) {
        SetParam(kAttack, c.attack);
        SetParam(kAttackModifier, c.attackMod);
        SetParam(kRelease, c.release);
        SetParam(kReleaseModifier, c.releaseMod);
        Draw();
        EXPECT_TRUE(Drawn(c.attackText)) << c.attackText;
        EXPECT_TRUE(Drawn(c.releaseText)) << c.releaseText;
    }
    // With note values on the face, the engine's effective times appear as a second text: 7.8125
    // gets one decimal, and 1250 ms passes 1000 and turns into seconds.
    engine.channel[0].attackMsEff = 7.8125;
    engine.channel[0].releaseMsEff = 1250;
    Draw();
    EXPECT_TRUE(Drawn("7.8 ms"));
    EXPECT_TRUE(Drawn("1.25 s"));
    // Steppers of the note-value controls, modifier buttons of both sections.
    for (int id : {408, 409, 412, 413}) EXPECT_TRUE(HasHit(id)) << id;
    EXPECT_EQ(ModifierHits(*view), (std::vector<int>{200, 201, 202, 210, 211, 212}));
    EXPECT_EQ(HitAt(100, 300), 4);  // the box drags the note value
}

TEST_F(ExtendedViewTest, FastAttackOnFetBlocksTheModifiers) {
    SetParam(kType, 1);
    SetParam(kAttack, 1);
    SetParam(kAttackModifier, 1);
    Sync(engine);
    Draw();
    EXPECT_TRUE(Drawn("Fast 2"));
    for (const char* text : {"straight", "dotted", "triplet"}) {
        const auto found = Texts(text);
        // Each word is drawn once per section, attack first. The size has to be asserted before
        // found[0] is read.
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0].style.mFGColor, kLabelGreyColour) << text;  // attack: disabled
    }
    // The greyed attack buttons 200 to 202 register no rectangle at all, so a press cannot reach
    // them.
    EXPECT_EQ(ModifierHits(*view), (std::vector<int>{210, 211, 212}));
}

TEST_F(TimeSectionTest, StoredFastAttackOnOptoShowsTheFloorAndSaysWhy) {
    SetParam(kAttack, 0);
    Sync(engine);
    engine.channel[0].attackMsEff = 0.9;
    Draw();
    EXPECT_TRUE(Drawn("1/1024"));
    EXPECT_TRUE(Drawn("900 µs · Fast: VCA only"));
    EXPECT_EQ(ModifierHits(*view).size(), 6u);  // the floored 1/1024 takes modifiers

    // In this fixture's list of two models 1 is VCA; in the six-model list of ExtendedViewTest it
    // is FET.
    SetParam(kType, 1);  // VCA uses the Fast attack
    Draw();
    EXPECT_TRUE(Drawn("Fast 1"));
    EXPECT_TRUE(Drawn("900 µs"));
}

TEST_F(TimeSectionTest, SubTextsForGrooveAndAllButton) {
    Sync(engine);
    engine.grooveOn = 1;
    engine.fetAllButton = 1;
    engine.channel[0].attackMsEff = 2;
    Draw();
    EXPECT_TRUE(Drawn("Groove: lands on grid"));
    EXPECT_TRUE(Drawn("2.0 ms · All-Btn"));
}

TEST_F(TimeSectionTest, WithoutATempoTheMsFaceShows) {
    SetParam(kTimeMode, 0);  // Sync asked for, but the host gives no tempo
    SetParam(kAttackMs, 0.05);
    SetParam(kReleaseMs, 1000);
    Draw();
    EXPECT_TRUE(Drawn("50 µs"));
    EXPECT_TRUE(Drawn("1.00 s"));
    EXPECT_EQ(Texts("free (ms)").size(), 2u);
    EXPECT_TRUE(ModifierHits(*view).empty());
    for (int id : {436, 437, 438, 439}) EXPECT_TRUE(HasHit(id)) << id;
    // The same point gave id 4 in the synced test: the box now drags the millisecond control
    // instead.
    EXPECT_EQ(HitAt(100, 300), 18);
    EXPECT_EQ(HitAt(300, 300), 19);
}

}  // namespace
}  // namespace orvel
