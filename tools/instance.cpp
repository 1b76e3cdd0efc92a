#include "tools/instance.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "editor/control_table.h"
#include "editor/presets.h"
#include "host/error.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "tools/failure.h"

namespace orvel::tool {

namespace fs = std::filesystem;
using vst3::ParamID;
using vst3::ParameterInfo;

namespace {

constexpr const char* kBundleName = "OrvelComp.vst3";

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Names as typed on a command line: case, '-', '_' and repeated blanks do not matter.
std::string NameKey(const std::string& name) {
    std::string key;
    for (char c : Lower(Trim(name))) {
        if (c == '-' || c == '_') c = ' ';
        if (c == ' ' && (key.empty() || key.back() == ' ')) continue;
        key += c;
    }
    while (!key.empty() && key.back() == ' ') key.pop_back();
    return key;
}

// "Attack ms (fallback)" is also "Attack ms".
std::string WithoutRemark(const std::string& title) {
    const auto open = title.find(" (");
    return open == std::string::npos || title.back() != ')' ? title : title.substr(0, open);
}

std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

bool IsList(const host::Parameter& p) { return p.stepCount > 0 && p.has(ParameterInfo::kIsList); }

fs::path ExecutableFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

}  // namespace

// ---- Finding and loading ----------------------------------------------------

std::vector<fs::path> DefaultBundleCandidates() {
    std::vector<fs::path> candidates;
    // The build tree: the tool at build/tools/orvel, the bundle at build/OrvelComp.vst3.
    if (const fs::path folder = ExecutableFolder(); !folder.empty()) {
        candidates.push_back(folder.parent_path() / kBundleName);
        candidates.push_back(folder / kBundleName);
    }
#ifdef ORVEL_BUNDLE
    candidates.push_back(ORVEL_BUNDLE);
#endif
    if (const char* home = std::getenv("HOME"); home && *home)
        candidates.push_back(fs::path(home) / ".vst3" / kBundleName);
    return candidates;
}

fs::path FindBundle(const std::optional<std::string>& explicitPath) {
    if (explicitPath) return *explicitPath;
    std::string looked;
    for (const fs::path& candidate : DefaultBundleCandidates()) {
        std::error_code ec;
        if (fs::exists(candidate, ec)) return candidate;
        looked += (looked.empty() ? "" : ", ") + candidate.string();
    }
    PluginError("no " + std::string(kBundleName) + " found (looked in " + looked +
                "); build it with ./scripts/build or pass --plugin PATH");
}

Instance::Instance(const fs::path& bundle) {
    try {
        module_ = std::make_unique<host::Module>(bundle);
    } catch (const host::Error& e) {
        PluginError("cannot load plug-in " + bundle.string() + ": " + e.what());
    }
    const auto classes = module_->classes();
    const auto ours = std::find_if(classes.begin(), classes.end(),
                                   [](const host::ClassInfo& c) { return c.cid == orvel::kClassId; });
    if (ours != classes.end()) {
        class_ = *ours;
        isOrvel_ = true;
    } else if (auto audio = module_->findClass(vst3::kVstAudioEffectClass)) {
        class_ = *audio;
    } else {
        PluginError("plug-in " + bundle.string() + " offers no audio class");
    }
    try {
        plugin_ = std::make_unique<host::Plugin>(*module_, class_.cid);
    } catch (const host::Error& e) {
        PluginError("cannot create " + class_.name + " from " + bundle.string() + ": " + e.what());
    }
    parameters_ = plugin_->parameters();
}

// ---- Settings ---------------------------------------------------------------

double Instance::Plain(ParamID id) const { return plugin_->normalizedToPlain(id, plugin_->paramNormalized(id)); }

void Instance::SetNormalized(ParamID id, double normalized) {
    plugin_->setParamNormalized(id, normalized);
    changes_.add(id, 0, normalized);
}

const host::Parameter& Instance::FindParameter(const std::string& name) const {
    const std::string key = NameKey(name);
    for (const host::Parameter& p : parameters_)
        if (NameKey(p.title) == key) return p;
    for (const host::Parameter& p : parameters_)
        if (NameKey(WithoutRemark(p.title)) == key) return p;
    char* end = nullptr;
    const long id = std::strtol(key.c_str(), &end, 10);
    if (!key.empty() && *end == '\0')
        for (const host::Parameter& p : parameters_)
            if (static_cast<long>(p.id) == id) return p;
    std::string accepted;
    for (const host::Parameter& p : parameters_) accepted += (accepted.empty() ? "" : ", ") + p.title;
    UsageError("unknown parameter " + Quoted(Trim(name)) + "; accepted: " + accepted +
               " (any case, or the id `orvel info` lists)");
}

double Instance::ValueFor(const host::Parameter& p, const std::string& rawText, const NoteSink& note) const {
    const std::string text = Trim(rawText);
    const double low = plugin_->normalizedToPlain(p.id, 0);
    const double high = plugin_->normalizedToPlain(p.id, 1);

    std::vector<std::string> texts;
    if (IsList(p)) {
        for (int k = 0; k <= p.stepCount; ++k)
            texts.push_back(plugin_->paramStringByValue(p.id, double(k) / p.stepCount).value_or(""));
        for (const std::string& t : texts) {
            if (t.empty() || Lower(t) != Lower(text)) continue;
            // The plug-in's own text-to-value, given its own spelling.
            if (auto normalized = plugin_->paramValueByString(p.id, t)) return *normalized;
        }
    }

    // A plain number, optionally followed by the unit.
    char* end = nullptr;
    const double plain = std::strtod(text.c_str(), &end);
    const std::string rest = Lower(Trim(end ? end : ""));
    const bool isNumber = end != text.c_str() && std::isfinite(plain) &&
                          (rest.empty() || (!p.units.empty() && rest == Lower(p.units)));
    const bool wholeIndex = !IsList(p) || plain == std::floor(plain);
    if (!isNumber || !wholeIndex) {
        std::string accepted;
        if (IsList(p)) {
            for (const std::string& t : texts) accepted += (accepted.empty() ? "" : ", ") + t;
            accepted += ", or an index " + Number(low) + " to " + Number(high);
        } else {
            accepted = "a number from " + Number(low) + " to " + Number(high) + (p.units.empty() ? "" : " " + p.units);
        }
        UsageError("unreadable value " + Quoted(text) + " for " + p.title + "; accepted: " + accepted);
    }
    const double normalized = plugin_->plainToNormalized(p.id, plain);
    if (plain < std::min(low, high) - 1e-9 || plain > std::max(low, high) + 1e-9) {
        const std::string unit = p.units.empty() ? "" : " " + p.units;
        note(p.title + " " + Number(plain) + unit + " is outside " + Number(low) + " to " + Number(high) + unit +
             "; the plug-in clamps it to " + plugin_->paramStringByValue(p.id, normalized).value_or("?") + unit);
    }
    return normalized;
}

void Instance::Set(const std::string& assignment, const NoteSink& note) {
    const auto equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0)
        UsageError("--set needs NAME=VALUE, got " + Quoted(assignment) + " (e.g. --set threshold=-24)");
    const host::Parameter& p = FindParameter(assignment.substr(0, equals));
    SetNormalized(p.id, ValueFor(p, assignment.substr(equals + 1), note));
    setByOption_.insert(p.id);
}

void Instance::ApplyPreset(const std::string& name) {
    if (!isOrvel_) UsageError("--preset needs Orvel-comp; this module offers " + class_.name);
    const int tag = PresetTagByName(Trim(name));
    if (tag == 0) {
        std::string accepted;
        for (bool extended : {false, true})
            for (const PresetMenuItem& item : PresetMenu(extended))
                if (item.kind == PresetMenuItem::kItem)
                    accepted += (accepted.empty() ? "" : ", ") + std::string(item.text);
        UsageError("unknown preset " + Quoted(Trim(name)) + "; accepted: " + accepted);
    }
    // The editor the plug-in shows has the narrow Type control (Opto, VCA): rows of the
    // extended menu go through the same rules, so their other models arrive as VCA.
    constexpr bool kExtendedEditor = false;
    double shownType = ShownTypeFor(Plain(kType), kExtendedEditor);
    for (const ControlSetting& s : PresetSettings(tag)) {
        const double value = ConstrainControlValue(s.id, s.value, shownType, kExtendedEditor);
        const int param = ParamForControl(s.id);
        if (param < 0) continue;  // editor-only settings never reach the host
        if (std::fabs(value - Plain(param)) < 1e-5) continue;
        if (s.id == kCtlType) shownType = ShownTypeFor(value, kExtendedEditor);
        SetNormalized(static_cast<ParamID>(param), plugin_->plainToNormalized(param, value));
    }
}

void Instance::RestoreState(const std::vector<std::uint8_t>& bytes) {
    const vst3::tresult r = plugin_->restoreState(bytes);
    if (r != vst3::kResultOk) PluginError("the plug-in refused the state (" + host::resultName(r) + ")");
}

std::vector<std::uint8_t> Instance::State() const {
    std::vector<std::uint8_t> bytes;
    const vst3::tresult r = plugin_->getState(bytes);
    if (r != vst3::kResultOk) PluginError("the plug-in gave no state (" + host::resultName(r) + ")");
    return bytes;
}

}  // namespace orvel::tool
