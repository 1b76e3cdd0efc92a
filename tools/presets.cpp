// The factory presets: found by name, applied with the editor's value rules, and
// listed by `orvel presets`.
#include "tools/presets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "dsp/models.h"
#include "editor/control_table.h"
#include "editor/presets.h"
#include "plugin/parameters.h"

#include "host/process.h"
#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/failure.h"
#include "tools/file_plan.h"
#include "tools/instance.h"
#include "tools/pending_file.h"
#include "tools/set_grammar.h"

namespace orvel::tool {

namespace {

// Strips spaces and tabs at both ends only. Text made of nothing else becomes empty, which
// PresetTag then keeps from matching as a start.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// Tries the name in three stages: PresetTagByName, then a start that fits a single preset
// regardless of case, then an error with the nearest names or the full list. It returns only with
// a tag; each failure ends in UsageError.
int PresetTag(const std::string& name) {
    const std::string typed = Trim(name);
    // Tag 0 means no such name. This stage comes first so that a full name which is also the start
    // of a longer one is not called ambiguous.
    if (const int tag = PresetTagByName(typed); tag != 0) return tag;
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::string accepted;
    std::vector<std::string> names, starting;
    int startTag = 0;
    // The editor's menu is searched before the extended one, and entries that are not items are
    // passed over. The same walk collects the names for the error messages.
    for (bool extended : {false, true})
        for (const PresetMenuItem& item : PresetMenu(extended))
            if (item.kind == PresetMenuItem::kItem) {
                accepted += (accepted.empty() ? "" : ", ") + std::string(item.text);
                names.push_back(item.text);
                // A start only one preset has, as --set takes unique starts of a list's texts.
                if (!typed.empty() && lower(item.text).rfind(lower(typed), 0) == 0 &&
                    std::find(starting.begin(), starting.end(), item.text) == starting.end()) {
                    // A text that occurs in both menus is counted once and keeps the tag found
                    // first, so a repeated name does not make itself ambiguous.
                    starting.push_back(item.text);
                    startTag = item.tag;
                }
            }
    // Exactly one distinct name must remain. If "Dr" fits both "Drum" and "Drive" the call fails
    // and names the two, while "Dru" is accepted.
    if (starting.size() == 1) return startTag;
    if (starting.size() > 1)
        UsageError("ambiguous preset " + Quoted(typed) + ": it could be " + JoinedOr(starting) + "; name one");
    const std::vector<std::string> near = Nearest(name, names);
    if (!near.empty())
        UsageError("unknown preset " + Quoted(typed) + "; did you mean " + JoinedOr(near) +
                   "? (orvel presets lists them all)");
    UsageError("unknown preset " + Quoted(typed) + "; accepted: " + accepted);
}

// A tag that neither menu holds comes back as its number, so messages built from it still have
// something to show.
std::string PresetName(int tag) {
    for (bool extended : {false, true})
        for (const PresetMenuItem& item : PresetMenu(extended))
            if (item.kind == PresetMenuItem::kItem && item.tag == tag) return item.text;
    return std::to_string(tag);
}

std::string PresetOverrideNote(int tag, const std::vector<std::string>& titles) {
    return "--preset " + PresetName(tag) + " replaces the earlier --set of " + JoinedOr(titles) +
           ": settings apply in command-line order, so a --set after --preset keeps its value";
}

}  // namespace orvel::tool

// ---- orvel presets ----------------------------------------------------------------

namespace orvel::tool {

namespace {

const char* const kPresetsDescription = R"(Lists the factory presets with what each sets, as --preset applies them: the
editor's menu first, then the rows of the extended menu. Rows whose character
this edition does not offer (FET, Vari-Mu, Diode, Stress) play as VCA.
--export writes them as .vstpreset files instead.)";

}  // namespace

// The standard preset container: "VST3", version 1, the class id as 32 ASCII
// hex digits, the offset of the chunk list; then the component state as the
// 'Comp' chunk, and the list ("List", count, then id, offset and size per chunk).
std::string PresetFile(const std::string& classId, const std::vector<std::uint8_t>& state) {
    // Bytes go out lowest first whatever the machine's own order: 1 becomes 01 00 00 00. The
    // container's sizes and offsets depend on this.
    auto put32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto put64 = [](std::string& out, std::uint64_t v) {
        for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // These are the sizes of the four header fields, 48 bytes together, so the component state
    // starts at offset 48. Changing what is written before the state means changing this sum too.
    constexpr std::uint64_t kHeader = 4 + 4 + 32 + 8;
    std::string out = "VST3";
    put32(out, 1);
    // Appended as it is, so it must be exactly 32 characters; another length would shift the state
    // away from the offsets written here.
    out += classId;
    // The list follows the state directly: with 100 bytes of state it begins at 148, and its 28
    // bytes bring the file to 176.
    put64(out, kHeader + state.size());
    out.append(state.begin(), state.end());
    out += "List";
    put32(out, 1);
    out += "Comp";
    // The chunk's entry points back at the state behind the header. Offsets count from the start
    // of the file.
    put64(out, kHeader);
    put64(out, state.size());
    return out;
}

// Each factory preset as a .vstpreset file in `folder`: the component state an
// instance has after the preset, from the defaults.
// A file of that name is replaced only with `overwrite`; all are checked before any is written.
void ExportPresets(const std::filesystem::path& bundle, Edition edition, const std::filesystem::path& folder,
                   bool overwrite) {
    std::error_code ec;
    // The error_code form does not throw for file system errors, and a folder that already exists
    // is not an error. The is_directory test then catches a plain file in its place.
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder))
        IoError("cannot make folder " + folder.string() + ": " + (ec ? ec.message() : "a file has that name"));
    // A slash in a preset's name would be read as a folder separator, so "A/B" is written as
    // "A-B.vstpreset". Both passes below use this function, so the names that were checked are the
    // names written.
    auto fileOf = [&folder](std::string name) {
        std::replace(name.begin(), name.end(), '/', '-');
        return folder / (name + ".vstpreset");
    };
    // The first pass only gathers names. A conflict on the last preset therefore stops the export
    // before the first one is written.
    std::vector<PlannedFile> outputs;
    for (bool extended : {false, true})
        for (const PresetMenuItem& item : PresetMenu(extended))
            if (item.kind == PresetMenuItem::kItem) outputs.push_back({fileOf(item.text).string(), "the preset file"});
    CheckFilePlan({}, outputs, overwrite);
    for (bool extended : {false, true}) {
        for (const PresetMenuItem& item : PresetMenu(extended)) {
            if (item.kind != PresetMenuItem::kItem) continue;
            // A new instance for every preset keeps values set by one from leaking into the next
            // one's state.
            Instance instance(bundle, edition);
            if (!instance.isOrvel()) UsageError("--export needs Orvel-comp");
            instance.ApplyPreset(item.text);
            // The processor takes the values with a block, as in a host.
            host::Plugin& plugin = instance.plugin();
            if (plugin.start(48000, 1, vst3::kSample32) != vst3::kResultOk) PluginError("the plug-in refused to start");
            host::PlanarBuffer<float> in(2, 1), out(2, 1);
            host::AudioBlock<float> b;
            b.inputs.push_back(in.channels());
            // Each further bus gets an empty entry, so the block's lists line up with the
            // plug-in's buses while only the first one carries audio.
            for (size_t bus = 1; bus < plugin.buses(vst3::kAudio, vst3::kInput).size(); ++bus) b.inputs.push_back({});
            b.outputs.push_back(out.channels());
            for (size_t bus = 1; bus < plugin.buses(vst3::kAudio, vst3::kOutput).size(); ++bus) b.outputs.push_back({});
            // The preset's values travel as parameter changes with this single one-sample block.
            // Without the process call below, the processor would not have taken them when its
            // state is read.
            b.inputChanges = &instance.firstBlockChanges();
            b.numSamples = 1;
            if (plugin.process(b) != vst3::kResultOk) PluginError("the plug-in failed to process");
            PendingFile file(fileOf(item.text));
            // The state must be read after the block was processed. If this or the write fails,
            // the current target keeps its earlier content or absence, but presets committed
            // before it stay in the folder.
            file.Write(PresetFile(instance.classInfo().cid.toString(), instance.State()));
            file.Commit();
        }
    }
}

// Lists or exports. The listing works out each preset's values in a map of its own and uses the
// plug-in only to convert and format them, so one instance serves all presets.
int PresetsCommand(const std::vector<std::string>& args) {
    std::optional<std::string> pluginPath, exportFolder, className;
    bool json = false, overwrite = false;
    CommandLine line("presets", "presets [--plugin PATH] [--class NAME] [--json | --export DIR [--overwrite]]",
                     kPresetsDescription);
    AddClassOption(line.app(), className);
    line.app()
        .add_option("--plugin", pluginPath,
                    "another bundle (default: the one built next to the tool, then ~/.vst3/OrvelComp.vst3)")
        ->type_name("PATH");
    line.app().add_flag("--json", json, "the same as JSON");
    line.app()
        .add_option("--export", exportFolder,
                    "write each preset as a .vstpreset file (the component state, our class id in the header) "
                    "into DIR, for hosts' own preset menus")
        ->type_name("DIR");
    line.app().add_flag("-y,--overwrite", overwrite, "with --export, replace preset files DIR already has");
    if (!line.Parse(args)) return kExitOk;
    if (!line.positional().empty())
        UsageError("presets takes no file names, got " + Quoted(line.positional()[0]) + "; see orvel presets --help");
    // Export returns before the listing starts, so --json has no effect beside it.
    if (exportFolder) {
        ExportPresets(FindBundle(pluginPath), EditionNamed(className), *exportFolder, overwrite);
        return kExitOk;
    }

    const Instance instance(FindBundle(pluginPath), EditionNamed(className));
    if (!instance.isOrvel()) UsageError("presets needs Orvel-comp; this module offers " + instance.classInfo().name);
    const host::Plugin& plugin = instance.plugin();
    nlohmann::json list = nlohmann::json::array();
    for (bool extended : {false, true}) {
        for (const PresetMenuItem& item : PresetMenu(extended)) {
            if (item.kind != PresetMenuItem::kItem) continue;
            // Each preset from the defaults, so that a row shows only itself.
            std::map<int, double> plain;
            // The map is filled again for each preset with the defaults in plain units, since both
            // callbacks below work in plain values.
            for (const host::Parameter& p : instance.parameters())
                plain[static_cast<int>(p.id)] = plugin.normalizedToPlain(p.id, p.defaultNormalizedValue);
            // The callbacks read and write only the map. Rows can thus see values set by earlier
            // rows of the same preset, and the instance itself is not changed.
            ApplyPresetRows(
                item.tag, instance.isPro(), [&](int param) { return plain[param]; },
                [&](int param, double value) { plain[param] = value; });
            // Every parameter the row names, also where it keeps the default.
            std::vector<int> order;
            // A negative result means that the control has no parameter in this edition, and it is
            // left out. The list serves only as a membership test; the order shown comes from the
            // instance's parameters.
            for (const ControlSetting& s : PresetSettings(item.tag, instance.isPro()))
                if (const int param = ParamForControl(s.id, instance.isPro()); param >= 0) order.push_back(param);
            std::string note;
            // The note appears only for extended rows in an edition that is not Pro, and only when
            // the preset's type is neither Opto nor VCA.
            for (const ControlSetting& s : PresetSettings(item.tag))
                if (s.id == kCtlType && extended && !instance.isPro() && ModeOf<Model>(s.value) != Model::kOpto &&
                    ModeOf<Model>(s.value) != Model::kVca) {
                    const std::string text = item.text;
                    const auto open = text.rfind('(');
                    // Takes what stands between the last opening bracket and the final character:
                    // for "Name (FET)" the bracket is at 5 and the length is 10, so three
                    // characters, "FET", are copied. The text must end with the closing bracket.
                    note = "its " + text.substr(open + 1, text.size() - open - 2) +
                           " character is not in this edition; it plays as VCA";
                }
            nlohmann::json settings = nlohmann::json::object();
            std::string shown;
            for (const host::Parameter& p : instance.parameters()) {
                const int id = static_cast<int>(p.id);
                if (std::find(order.begin(), order.end(), id) == order.end()) continue;
                // The plain value is normalized first because the plug-in formats normalized
                // values. If it gives no text, "?" is shown and the row is still listed.
                const std::string value =
                    plugin.paramStringByValue(p.id, plugin.plainToNormalized(p.id, plain[id])).value_or("?") +
                    (p.units.empty() ? "" : " " + p.units);
                // The JSON object sorts its keys by title, while `shown` keeps the parameter
                // order, so the two outputs can list the same settings differently.
                settings[p.title] = value;
                shown += (shown.empty() ? "" : ", ") + p.title + " " + value;
            }
            if (json) {
                list.push_back(
                    {{"name", item.text}, {"menu", extended ? "extended" : "editor"}, {"settings", settings}});
                // The key is left out when there is nothing to say, so readers of the JSON must
                // treat "note" as optional.
                if (!note.empty()) list.back()["note"] = note;
            } else {
                std::printf("%s%s\n    %s\n", item.text, note.empty() ? "" : ("  (" + note + ")").c_str(),
                            shown.c_str());
            }
        }
    }
    // JSON is printed once at the end to form a single array, whereas the plain text was printed
    // preset by preset inside the loop.
    if (json) std::printf("%s\n", list.dump(2).c_str());
    return kExitOk;
}

}  // namespace orvel::tool
