/*
 * Holds the preset menus and a table of control values as constants, and turns a tag into ordered
 * control settings for one form of the editor. The tag is what ties a menu item to its row, so a
 * new preset needs an entry in both places. ApplyPresetRows takes the list from PresetSettings,
 * constrains each value for the model shown at that moment and hands the host only what differs.
 * The name functions walk the same menus, the narrow one first.
 */
#include "editor/presets.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "editor/control_table.h"

namespace orvel {

namespace {

// The model, values for Threshold to the sidechain high-pass, and Auto Release.
struct PresetRow {
    int tag;
    Model type;
    double threshold, ratio, attack, attackMod, release, releaseMod, color, mix, scHpf, autoRelease;
};

constexpr Model kOpto = Model::kOpto, kFet = Model::kFet, kVariMu = Model::kVariMu, kVca = Model::kVca,
                kDiode = Model::kDiode, kStress = Model::kStress;

// Rows are found by tag, so their order is free, but a second row with the same tag would never be
// reached. Tags 1 and 7 are menu titles and have no row, so they yield no settings.
constexpr PresetRow kRows[] = {
    {2, kVca, -20, 4, 6, 0, 4, 0, 25, 100, 90, 0},      {3, kVca, -16, 2, 7, 0, 5, 0, 20, 100, 60, 1},
    {4, kVca, -20, 4, 5, 0, 4, 0, 30, 100, 0, 1},       {5, kVca, -30, 6, 2, 0, 3, 0, 50, 40, 0, 0},
    {6, kVca, -18, 5, 5, 0, 3, 0, 30, 100, 60, 0},      {8, kOpto, -22, 3, 5, 0, 4, 0, 35, 100, 100, 0},
    {9, kOpto, -20, 4, 5, 0, 4, 0, 40, 100, 0, 0},      {10, kOpto, -20, 3, 5, 0, 4, 0, 25, 100, 100, 0},
    {11, kOpto, -18, 2, 6, 0, 5, 0, 30, 100, 80, 0},    {101, kVca, -20, 4, 6, 0, 4, 0, 25, 100, 90, 0},
    {102, kVariMu, -16, 2, 7, 0, 5, 0, 40, 100, 60, 0}, {103, kFet, -18, 4, 2, 0, 3, 0, 40, 100, 100, 0},
    {104, kVca, -20, 4, 5, 0, 4, 0, 30, 100, 0, 1},     {105, kOpto, -22, 3, 5, 0, 4, 0, 35, 100, 100, 0},
    {106, kDiode, -20, 3, 5, 0, 4, 1, 40, 100, 80, 0},  {107, kVariMu, -12, 1, 7, 0, 5, 0, 20, 100, 60, 0},
    {108, kStress, -30, 6, 1, 0, 3, 0, 60, 40, 60, 0},  {109, kStress, -28, 9, 0, 0, 2, 0, 70, 35, 120, 0},
};

constexpr int kNukeTag = 109;

std::string Lower(std::string s) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

// The lists are built once, on first use, and live until the program ends, so callers may keep the
// reference.
const std::vector<PresetMenuItem>& PresetMenu(bool extendedEditor) {
    using K = PresetMenuItem;
    static const std::vector<PresetMenuItem> narrow = {
        {"VCA", K::kTitle, 1},
        {"Drum Bus Punch", K::kItem, 2},
        {"Mix Bus Glue", K::kItem, 3},
        {"Bass", K::kItem, 4},
        {"Parallel Drums", K::kItem, 5},
        {"Snare / Kick", K::kItem, 6},
        {"", K::kSeparator, -1},
        {"Opto", K::kTitle, 7},
        {"Vocal", K::kItem, 8},
        {"Bass (DI)", K::kItem, 9},
        {"Acoustic Guitar", K::kItem, 10},
        {"Keys / Piano", K::kItem, 11},
    };
    static const std::vector<PresetMenuItem> extended = {
        {"Drum Bus Punch (VCA)", K::kItem, 101},
        {"Drum Bus Glue (Vari-Mu)", K::kItem, 102},
        {"Guitar Bus (FET)", K::kItem, 103},
        {"Bass (VCA)", K::kItem, 104},
        {"Vocal (Opto)", K::kItem, 105},
        {"Keys (Diode)", K::kItem, 106},
        {"Master (Vari-Mu)", K::kItem, 107},
        {"Parallel Drums Smash (Stress)", K::kItem, 108},
        {"Room Mics Nuke (Stress)", K::kItem, 109},
    };
    return extendedEditor ? extended : narrow;
}

std::vector<ControlSetting> PresetSettings(int tag) {
    const auto& extended = PresetMenu(true);
    // Works because the two menus share no tags: 105 is found here and takes the extended form, 8
    // is not and takes the narrow one.
    const bool inExtended = std::any_of(extended.begin(), extended.end(), [tag](const PresetMenuItem& item) {
        return item.kind == PresetMenuItem::kItem && item.tag == tag;
    });
    return PresetSettings(tag, inExtended);
}

std::vector<ControlSetting> PresetSettings(int tag, bool extendedEditor) {
    const auto row =
        std::find_if(std::begin(kRows), std::end(kRows), [tag](const PresetRow& r) { return r.tag == tag; });
    if (row == std::end(kRows)) return {};
    // Type stays first: ApplyPresetRows constrains the values after it for the model it has just
    // set.
    std::vector<ControlSetting> s = {
        {kCtlType, TypeValueFor(row->type, extendedEditor)},
        {kCtlThreshold, row->threshold},
        {kCtlRatio, row->ratio},
        {kCtlAttack, row->attack},
        {kCtlAttackModifier, row->attackMod},
        {kCtlRelease, row->release},
        {kCtlReleaseModifier, row->releaseMod},
        {kCtlColor, row->color},
        {kCtlMix, row->mix},
        {kCtlSidechainHpf, row->scHpf},
        {kCtlSidechainSource, ValueOf(SidechainSource::kInternal)},  // fixed values
        {kCtlAutoGain, 1},
        {kCtlOutput, 0},
        {kCtlStereoLink, 100},
        {kCtlTypeOption, 0},
        {kCtlAutoRelease, row->autoRelease},
        {kCtlTimeMode, ValueOf(TimeMode::kSync)},
    };
    // Appended, not replaced: settings apply in order, so this 1 wins over the 0 given for the
    // same control above.
    if (tag == kNukeTag) s.push_back({kCtlTypeOption, 1});
    return s;
}

void ApplyPresetRows(int tag, bool extendedEditor, const std::function<double(int)>& get,
                     const std::function<void(int, double)>& set) {
    double shownType = ShownTypeFor(get(kType), extendedEditor);
    for (const ControlSetting& s : PresetSettings(tag, extendedEditor)) {
        const double value = ConstrainControlValue(s.id, s.value, shownType, extendedEditor);
        const int param = ParamForControl(s.id, extendedEditor);
        if (param < 0) continue;  // editor-only settings never reach the host
        // Float rounding in the host must not count as a change. `get` has to reflect earlier
        // `set` calls: where the type option is a parameter already at 1, tag 109 sends 0 first,
        // and its closing 1 would be skipped if `get` still answered 1.
        if (std::fabs(value - get(param)) < 1e-5) continue;
        // From here on the remaining settings are constrained for the new model, not the one shown
        // before.
        if (s.id == kCtlType) shownType = ShownTypeFor(value, extendedEditor);
        set(param, value);
    }
}

std::vector<std::string> FactoryPresetNames() {
    std::vector<std::string> names;
    for (bool extended : {false, true})
        for (const PresetMenuItem& item : PresetMenu(extended))
            if (item.kind == PresetMenuItem::kItem) names.emplace_back(item.text);
    return names;
}

int PresetTagByName(const std::string& name) {
    const std::string wanted = Lower(name);
    // The whole text must match: "bass" gives 4 and "bass (vca)" gives 104. If both menus held the
    // same text, the narrow one's tag would win.
    for (bool extended : {false, true})
        for (const PresetMenuItem& item : PresetMenu(extended))
            if (item.kind == PresetMenuItem::kItem && Lower(item.text) == wanted) return item.tag;
    return 0;
}

}  // namespace orvel
