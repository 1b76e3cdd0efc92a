// The factory presets: found by name, applied with the editor's value rules, and
// listed by `orvel presets`.
#include "tools/presets.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <cmath>
#include <string>
#include <vector>

#include "editor/control_table.h"
#include "editor/presets.h"
#include "plugin/parameters.h"
#include <nlohmann/json.hpp>

#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/failure.h"
#include "tools/instance.h"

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

// ---- orvel presets ----------------------------------------------------------------

namespace orvel::tool {

namespace {

const char* const kPresetsDescription = R"(Lists the factory presets with what each sets, as --preset applies them: the
editor's menu first, then the rows of the extended menu. Rows whose character
this edition does not offer (FET, Vari-Mu, Diode, Stress) play as VCA.)";

}  // namespace

int PresetsCommand(const std::vector<std::string>& args) {
    std::optional<std::string> pluginPath;
    bool json = false;
    CommandLine line("presets", "presets [--plugin PATH] [--json]", kPresetsDescription);
    line.app()
        .add_option("--plugin", pluginPath,
                    "another bundle (default: the one built next to the tool, then ~/.vst3/OrvelComp.vst3)")
        ->type_name("PATH");
    line.app().add_flag("--json", json, "the same as JSON");
    if (!line.Parse(args)) return kExitOk;
    if (!line.positional().empty())
        UsageError("presets takes no file names, got " + Quoted(line.positional()[0]) + "; see orvel presets --help");

    const Instance instance(FindBundle(pluginPath));
    if (!instance.isOrvel()) UsageError("presets needs Orvel-comp; this module offers " + instance.classInfo().name);
    const host::Plugin& plugin = instance.plugin();
    nlohmann::json list = nlohmann::json::array();
    for (bool extended : {false, true}) {
        for (const PresetMenuItem& item : PresetMenu(extended)) {
            if (item.kind != PresetMenuItem::kItem) continue;
            // Each preset from the defaults, so that a row shows only itself.
            std::map<int, double> plain;
            for (const host::Parameter& p : instance.parameters())
                plain[static_cast<int>(p.id)] = plugin.normalizedToPlain(p.id, p.defaultNormalizedValue);
            ApplyPresetRows(
                item.tag, [&](int param) { return plain[param]; },
                [&](int param, double value) { plain[param] = value; });
            // Every parameter the row names, also where it keeps the default.
            std::vector<int> order;
            for (const ControlSetting& s : PresetSettings(item.tag))
                if (const int param = ParamForControl(s.id); param >= 0) order.push_back(param);
            std::string note;
            for (const ControlSetting& s : PresetSettings(item.tag))
                if (s.id == kCtlType && extended && s.value != 0 && s.value != 3) {
                    const std::string text = item.text;
                    const auto open = text.rfind('(');
                    note = "its " + text.substr(open + 1, text.size() - open - 2) +
                           " character is not in this edition; it plays as VCA";
                }
            nlohmann::json settings = nlohmann::json::object();
            std::string shown;
            for (const host::Parameter& p : instance.parameters()) {
                const int id = static_cast<int>(p.id);
                if (std::find(order.begin(), order.end(), id) == order.end()) continue;
                const std::string value = plugin.paramStringByValue(p.id, plugin.plainToNormalized(p.id, plain[id]))
                                              .value_or("?") +
                                          (p.units.empty() ? "" : " " + p.units);
                settings[p.title] = value;
                shown += (shown.empty() ? "" : ", ") + p.title + " " + value;
            }
            if (json) {
                list.push_back({{"name", item.text}, {"menu", extended ? "extended" : "editor"}, {"settings", settings}});
                if (!note.empty()) list.back()["note"] = note;
            } else {
                std::printf("%s%s\n    %s\n", item.text, note.empty() ? "" : ("  (" + note + ")").c_str(),
                            shown.c_str());
            }
        }
    }
    if (json) std::printf("%s\n", list.dump(2).c_str());
    return kExitOk;
}

}  // namespace orvel::tool
