/*
 * Finds and loads the plug-in bundle, creates one instance from it, and turns command-line
 * settings into normalised parameter values. The constructor picks the class and reads the
 * parameter list once; the later lookups work on that list. Set and ApplyPreset both end in
 * SetNormalized, which updates the controller at once and queues the same value for the
 * processor's first block. Set also records which parameters the user chose, so that a later
 * ApplyPreset can report the ones it changes; the order of these calls therefore matters. Failures
 * of the host layer are reported as plug-in failures, and mistakes in the arguments as usage
 * failures.
 */
#include "tools/instance.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

#include "host/error.h"
#include "plugin/parameters.h"
#include "tools/command_line.h"
#include "tools/failure.h"
#include "tools/presets.h"
#include "tools/time_mode_switch.h"
#include "tools/vst3_class_id.h"

namespace orvel::tool {

namespace fs = std::filesystem;
using vst3::ParameterInfo;
using vst3::ParamID;

namespace {

constexpr const char* kBundleName = "OrvelComp.vst3";

// The test for a positive step count is what allows Describe and ValueFor to divide by stepCount.
// A stepped parameter without the list flag is handled as a plain number.
bool IsList(const host::Parameter& p) { return p.stepCount > 0 && p.has(ParameterInfo::kIsList); }

// Reads the link Linux keeps to the running program, so the result does not depend on the working
// folder. An empty path means the link could not be read, and DefaultBundleCandidates then leaves
// out the places next to the tool.
fs::path ExecutableFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

}  // namespace

// ---- Finding and loading ----------------------------------------------------

std::vector<fs::path> DefaultBundleCandidates() {
    // The order is the priority, as FindBundle takes the first candidate that exists: beside the
    // tool, then the path compiled in, if any, then the user's own plug-in folder.
    std::vector<fs::path> candidates;
    // The build tree: the tool at build/tools/orvel, the bundle at build/OrvelComp.vst3.
    if (const fs::path folder = ExecutableFolder(); !folder.empty()) {
        candidates.push_back(folder.parent_path() / kBundleName);
        candidates.push_back(folder / kBundleName);
    }
#ifdef ORVEL_BUNDLE
    candidates.push_back(ORVEL_BUNDLE);
#endif
    // An unset HOME and an empty one are treated alike; with an empty one the candidate would
    // become a path relative to the working folder.
    if (const char* home = std::getenv("HOME"); home && *home)
        candidates.push_back(fs::path(home) / ".vst3" / kBundleName);
    return candidates;
}

// An explicit path is not tested for existence here; a wrong one shows up when Instance tries to
// load it. PluginError must not return, because no path is returned after it.
fs::path FindBundle(const std::optional<std::string>& explicitPath) {
    // dlopen searches the library path for a bare file name, never the working folder.
    if (explicitPath) return fs::absolute(*explicitPath);
    std::string looked;
    for (const fs::path& candidate : DefaultBundleCandidates()) {
        std::error_code ec;
        // With the error code passed in, a candidate that cannot be examined counts as absent and
        // the search goes on, where the other overload would throw.
        if (fs::exists(candidate, ec)) return candidate;
        looked += (looked.empty() ? "" : ", ") + candidate.string();
    }
    PluginError("no " + std::string(kBundleName) + " found (looked in " + looked +
                "); build it with ./scripts/build or pass --plugin PATH");
}

void AddClassOption(CLI::App& app, std::optional<std::string>& className) {
    app.add_option("--class", className,
                   "the plug-in class: \"Orvel-comp\" (default) or \"Orvel-comp Pro\" (all six characters and "
                   "every setting of the engine as parameters); \"pro\" says the same")
        ->type_name("NAME");
}

// The whole name is compared after lowering its case, so "PRO" and "Orvel-Comp Pro" both select
// kPro, while a partial name such as "orvel" is refused. No option at all means kNarrow. The loop
// variable is unsigned because tolower is undefined for negative char values.
Edition EditionNamed(const std::optional<std::string>& className) {
    if (!className) return Edition::kNarrow;
    std::string name;
    for (unsigned char c : *className) name += static_cast<char>(std::tolower(c));
    if (name == "pro" || name == "orvel-comp pro") return Edition::kPro;
    if (name == "narrow" || name == "orvel-comp") return Edition::kNarrow;
    UsageError("unknown --class " + Quoted(*className) +
               "; accepted: \"Orvel-comp\" (or narrow), \"Orvel-comp Pro\" (or pro)");
}

Instance::Instance(const fs::path& bundle, Edition edition) : edition_(edition) {
    try {
        module_ = std::make_unique<host::Module>(bundle);
    } catch (const host::Error& e) {
        PluginError("cannot load plug-in " + bundle.string() + ": " + e.what());
    }
    const auto classes = module_->classes();
    // The class is chosen in three steps: the exact class of the wanted edition; a failure if the
    // module has just the other edition, or if Pro was asked for; otherwise the first audio class
    // of a foreign module. So a module holding only the Pro class does not silently stand in for
    // the narrow one, and isOrvel_ stays false for a foreign plug-in.
    const vst3::FUID wanted = edition == Edition::kPro ? orvel::kProClassId : orvel::kClassId;
    const auto ours =
        std::find_if(classes.begin(), classes.end(), [&](const host::ClassInfo& c) { return c.cid == wanted; });
    const bool anyOfOurs = std::any_of(classes.begin(), classes.end(), [](const host::ClassInfo& c) {
        return c.cid == orvel::kClassId || c.cid == orvel::kProClassId;
    });
    if (ours != classes.end()) {
        class_ = *ours;
        isOrvel_ = true;
    } else if (anyOfOurs || edition == Edition::kPro) {
        PluginError("plug-in " + bundle.string() + " offers no " +
                    (edition == Edition::kPro ? "Orvel-comp Pro" : "Orvel-comp"));
    } else if (auto audio = module_->findClass(vst3::kVstAudioEffectClass)) {
        class_ = *audio;
    } else {
        PluginError("plug-in " + bundle.string() + " offers no audio class");
    }
    try {
        // The plug-in is created from the loaded module, so module_ has to outlive it. The
        // declaration order in the class ensures that: plugin_ comes later and is destroyed first.
        plugin_ = std::make_unique<host::Plugin>(*module_, class_.cid);
    } catch (const host::Error& e) {
        PluginError("cannot create " + class_.name + " from " + bundle.string() + ": " + e.what());
    }
    // Read once and not changed afterwards, which keeps the references handed out by FindParameter
    // valid for the life of the instance.
    parameters_ = plugin_->parameters();
}

// ---- Settings ---------------------------------------------------------------

double Instance::Plain(ParamID id) const { return plugin_->normalizedToPlain(id, plugin_->paramNormalized(id)); }

// Both halves are needed: the controller answers later questions about current values, and
// changes_ brings the value to the processor at sample offset 0 of the first block.
void Instance::SetNormalized(ParamID id, double normalized) {
    plugin_->setParamNormalized(id, normalized);
    changes_.add(id, 0, normalized);
}

ParamDescription Instance::Describe(const host::Parameter& p) const {
    ParamDescription d;
    d.id = static_cast<long>(p.id);
    d.title = p.title;
    d.units = p.units;
    // Asks for the text at each step's normalised position: a step count of 3 gives four texts, at
    // 0, 1/3, 2/3 and 1. The index into texts is thus the position that ValueFor divides by
    // stepCount.
    if (IsList(p))
        for (int k = 0; k <= p.stepCount; ++k)
            d.texts.push_back(plugin_->paramStringByValue(p.id, double(k) / p.stepCount).value_or(""));
    d.low = plugin_->normalizedToPlain(p.id, 0);
    d.high = plugin_->normalizedToPlain(p.id, 1);
    return d;
}

// Fills in just the id and the title, which spares asking the plug-in for texts and ranges. The
// index found is used on parameters_, so the described list must keep the same order and skip
// nothing.
const host::Parameter& Instance::FindParameter(const std::string& name) const {
    std::vector<ParamDescription> described;
    for (const host::Parameter& p : parameters_) {
        ParamDescription d;
        d.id = static_cast<long>(p.id);
        d.title = p.title;
        described.push_back(d);
    }
    return parameters_[tool::FindParameter(described, name)];
}

// A list value becomes its step position, so position 2 of 4 steps is 0.5. Other values go through
// the plug-in's own conversion.
double Instance::ValueFor(const host::Parameter& p, const std::string& text, const NoteSink& note) const {
    const ParamDescription d = Describe(p);
    const ParsedValue v = ParseValue(d, text, note);
    if (d.isList()) return double(v.position) / p.stepCount;
    const double normalized = plugin_->plainToNormalized(p.id, v.plain);
    // min and max allow for a parameter whose plain value falls as the normalised one rises. The
    // 1e-9 margin keeps rounding at the limits from raising the note. The value is not changed
    // here; the note quotes the plug-in's text for the normalised value.
    if (v.plain < std::min(d.low, d.high) - 1e-9 || v.plain > std::max(d.low, d.high) + 1e-9) {
        const std::string unit = p.units.empty() ? "" : " " + p.units;
        note(p.title + " " + Number(v.plain) + unit + " is outside " + Number(d.low) + " to " + Number(d.high) + unit +
             "; the plug-in clamps it to " + plugin_->paramStringByValue(p.id, normalized).value_or("?") + unit);
    }
    return normalized;
}

void Instance::Set(const std::string& assignment, const NoteSink& note) {
    const auto [name, typed] = SplitAssignment(assignment);
    std::string value = typed;
    const host::Parameter* found = &FindParameter(name);
    if (isOrvel_) {
        // A value typed for one time parameter can call for the other mode. The mode is then set
        // first, and both the value and the parameter it goes to are replaced before the common
        // path below. The ids involved belong to this plug-in, hence the isOrvel_ test around it.
        if (const std::optional<TimeModeSwitch> to = TimeModeSwitchFor(static_cast<int>(found->id), typed)) {
            const host::Parameter& mode = FindParameter(std::to_string(kTimeMode));
            const host::Parameter& target = FindParameter(std::to_string(to->target));
            SetNormalized(mode.id, ValueFor(mode, to->modeText, note));
            setByOption_.insert(mode.id);
            note(TimeModeSwitchNote(name, typed, *to, target.title));
            value = to->value;
            found = &target;
        }
    }
    const host::Parameter& p = *found;
    SetNormalized(p.id, ValueFor(p, value, note));
    setByOption_.insert(p.id);
    // Records the parameter finally written, after any mode switch. The mode itself enters
    // setByOption_ but not this list.
    given_.push_back(p.id);
}

void Instance::ApplyPreset(const std::string& name, const NoteSink& note) {
    if (!isOrvel_) UsageError("--preset needs Orvel-comp; this module offers " + class_.name);
    const int tag = PresetTag(name);
    std::vector<std::string> overridden;
    ApplyPresetRows(
        tag, isPro(), [&](int param) { return Plain(static_cast<ParamID>(param)); },
        [&](int param, double value) {
            const auto id = static_cast<ParamID>(param);
            const double normalized = plugin_->plainToNormalized(param, value);
            // The comparison has to come before SetNormalized, after which both values would
            // agree. A parameter that --set already gave the preset's value is not reported.
            if (setByOption_.count(id) && normalized != plugin_->paramNormalized(id))
                for (const host::Parameter& p : parameters_)
                    if (p.id == id) overridden.push_back(p.title);
            SetNormalized(id, normalized);
        });
    if (!overridden.empty() && note) note(PresetOverrideNote(tag, overridden));
}

void Instance::RestoreState(const std::vector<std::uint8_t>& bytes) {
    // Neither changes_ nor setByOption_ is touched, so settings made before this call still go out
    // with the first block.
    const vst3::tresult r = plugin_->restoreState(bytes);
    if (r != vst3::kResultOk) PluginError("the plug-in refused the state (" + host::resultName(r) + ")");
}

std::vector<std::uint8_t> Instance::State() const {
    std::vector<std::uint8_t> bytes;
    const vst3::tresult r = plugin_->getState(bytes);
    if (r != vst3::kResultOk) PluginError("the plug-in gave no state (" + host::resultName(r) + ")");
    return bytes;
}

nlohmann::json ParametersJson(const Instance& instance) {
    const host::Plugin& plugin = instance.plugin();
    nlohmann::json list = nlohmann::json::array();
    for (const host::Parameter& p : instance.parameters()) {
        // The current value, which differs from the default once settings or a state have been
        // applied. A missing text becomes an empty string, so the keys are the same for all
        // parameters.
        const double value = plugin.paramNormalized(p.id);
        list.push_back({{"id", p.id},
                        {"title", p.title},
                        {"units", p.units},
                        {"steps", p.stepCount},
                        {"list", IsList(p)},
                        {"default", p.defaultNormalizedValue},
                        {"defaultText", plugin.paramStringByValue(p.id, p.defaultNormalizedValue).value_or("")},
                        {"value", value},
                        {"valueText", plugin.paramStringByValue(p.id, value).value_or("")}});
    }
    return list;
}

}  // namespace orvel::tool
