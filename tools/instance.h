// The plug-in as the tool drives it: the bundle found and loaded through its
// entry points, one instance of its audio class, and the settings the command
// line asks for (state, presets, single values) on their way to the first block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/module.h"
#include "host/parameter_changes.h"
#include "host/plugin.h"
#include "params/parameter_table.h"
#include "tools/set_grammar.h"

#include <nlohmann/json_fwd.hpp>

namespace CLI {
class App;
}

namespace orvel::tool {

// Where the tool looks for the bundle without --plugin, in that order.
std::vector<std::filesystem::path> DefaultBundleCandidates();
// `explicitPath` if given, else the first default candidate that exists.
std::filesystem::path FindBundle(const std::optional<std::string>& explicitPath);

// --class: the plug-in class a command works with, "Orvel-comp" (the default) or
// "Orvel-comp Pro"; "pro" and "narrow" say the same, in any case.
void AddClassOption(CLI::App& app, std::optional<std::string>& className);
// The class a --class value names. Usage failure listing the classes otherwise.
Edition EditionNamed(const std::optional<std::string>& className);

class Instance {
public:
    // Loads the module and creates an instance of Orvel-comp (its `edition`), or of
    // the first audio class of another module. Plug-in failure if either is impossible.
    explicit Instance(const std::filesystem::path& bundle, Edition edition = Edition::kNarrow);

    const host::Module& module() const { return *module_; }
    host::Plugin& plugin() const { return *plugin_; }
    const host::ClassInfo& classInfo() const { return class_; }
    bool isOrvel() const { return isOrvel_; }
    bool isPro() const { return isOrvel_ && edition_ == Edition::kPro; }
    const std::vector<host::Parameter>& parameters() const { return parameters_; }

    // --set NAME=VALUE. Usage failure for an unknown name or an unreadable value;
    // a value outside the range goes to the plug-in, which clamps it, and `note` says so.
    void Set(const std::string& assignment, const NoteSink& note);
    // --preset NAME: the editor's preset menu, applied as the editor applies it; `note` hears
    // of parameters an earlier Set() gave that it changes.
    void ApplyPreset(const std::string& name, const NoteSink& note = {});
    // Bytes of a state file, as a host restores a project.
    void RestoreState(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> State() const;

    // A value for the controller now and for the processor with the first block.
    void SetNormalized(vst3::ParamID id, double normalized);
    bool SetByOption(vst3::ParamID id) const { return setByOption_.count(id) != 0; }
    // What the first block carries.
    host::ParameterChanges& firstBlockChanges() { return changes_; }

    // The parameter `name` denotes: a title ignoring case, with or without its
    // "(...)" part, or an id. Usage failure listing the names if none.
    const host::Parameter& FindParameter(const std::string& name) const;
    // The normalised value `text` denotes for `p`.
    double ValueFor(const host::Parameter& p, const std::string& text, const NoteSink& note) const;
    // `p` as the --set grammar sees it.
    ParamDescription Describe(const host::Parameter& p) const;
    // The parameters --set named, in order (repeats included).
    const std::vector<vst3::ParamID>& given() const { return given_; }

private:
    double Plain(vst3::ParamID id) const;

    std::unique_ptr<host::Module> module_;
    std::unique_ptr<host::Plugin> plugin_;
    host::ClassInfo class_;
    bool isOrvel_ = false;
    Edition edition_ = Edition::kNarrow;
    std::vector<host::Parameter> parameters_;
    host::ParameterChanges changes_;
    std::set<vst3::ParamID> setByOption_;
    std::vector<vst3::ParamID> given_;
};

// Every parameter with id, title, units, steps, flags, default and current
// value (normalised and as text), for --json.
nlohmann::json ParametersJson(const Instance& instance);

}  // namespace orvel::tool
