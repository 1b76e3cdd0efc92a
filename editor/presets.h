// The factory presets of the editor's Presets menu, and the control settings each applies.
// Plain data, shared by the editor and by tools that apply presets to a loaded module.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvel {

struct PresetMenuItem {
    const char* text;
    enum Kind { kItem, kTitle, kSeparator } kind;
    int tag;
};

// The menu as the editor builds it, in order.
const std::vector<PresetMenuItem>& PresetMenu(bool extendedEditor);

// One control setting of a preset: control id and value, applied in order.
struct ControlSetting {
    int id;
    double value;
};

// What choosing `tag` sets, in the order it is set; empty for titles and unknown tags. Type's
// value is the form's: the model index in the extended form, Opto or VCA in the narrow one.
std::vector<ControlSetting> PresetSettings(int tag, bool extendedEditor);
// The same in the form of the menu that offers `tag`.
std::vector<ControlSetting> PresetSettings(int tag);

// Choosing `tag` as the editor's menu does it, for the host's parameters only: `get(param)`
// reads a parameter's plain value, `set(param, value)` sets one. Values are constrained as
// the editor of that form constrains them (in the narrow form other models arrive as VCA);
// editor-only settings and values already set are left out. The extended form is the Pro
// class's, whose advanced settings are parameters.
void ApplyPresetRows(int tag, bool extendedEditor, const std::function<double(int)>& get,
                     const std::function<void(int, double)>& set);

// Every preset of both menus by its text, the editor's menu first: what a host's preset
// browser lists.
std::vector<std::string> FactoryPresetNames();

// The tag of the item whose text is `name` (case-insensitive), searching both menus; 0 if none.
int PresetTagByName(const std::string& name);

}  // namespace orvel
