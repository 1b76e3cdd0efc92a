// The factory presets found by name and applied with the editor's value rules.
#include "tools/presets.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor/control_table.h"
#include "editor/presets.h"
#include "plugin/parameters.h"
#include "tools/failure.h"

namespace orvel::tool {

namespace {

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

int PresetTag(const std::string& name) {
    const int tag = PresetTagByName(Trim(name));
    if (tag != 0) return tag;
    std::string accepted;
    for (bool extended : {false, true})
        for (const PresetMenuItem& item : PresetMenu(extended))
            if (item.kind == PresetMenuItem::kItem) accepted += (accepted.empty() ? "" : ", ") + std::string(item.text);
    UsageError("unknown preset " + Quoted(Trim(name)) + "; accepted: " + accepted);
}

void ApplyPresetRows(int tag, const std::function<double(int)>& get, const std::function<void(int, double)>& set) {
    constexpr bool kExtendedEditor = false;
    double shownType = ShownTypeFor(get(kType), kExtendedEditor);
    for (const ControlSetting& s : PresetSettings(tag)) {
        const double value = ConstrainControlValue(s.id, s.value, shownType, kExtendedEditor);
        const int param = ParamForControl(s.id);
        if (param < 0) continue;  // editor-only settings never reach the host
        if (std::fabs(value - get(param)) < 1e-5) continue;
        if (s.id == kCtlType) shownType = ShownTypeFor(value, kExtendedEditor);
        set(param, value);
    }
}

}  // namespace orvel::tool
