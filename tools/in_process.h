// The tool's own copy of the plug-in, for the commands that draw from its engine
// (shot, plot curve) rather than speak VST 3 to the built module.
#pragma once

#include <string>
#include <vector>

#include "plugin/orvel_comp.h"
#include "tools/command_line.h"
#include "tools/set_grammar.h"

namespace orvel::tool {

// An initialised instance, terminated and released with this object.
class InProcessPlugin {
public:
    InProcessPlugin();
    ~InProcessPlugin();
    InProcessPlugin(const InProcessPlugin&) = delete;
    InProcessPlugin& operator=(const InProcessPlugin&) = delete;
    OrvelComp& get() { return *plugin_; }

private:
    OrvelComp* plugin_;
};

// --set and --preset in command-line order, with the grammar of orvel render.
void ApplyInProcessSettings(OrvelComp& plugin, const CommandLine& line, const CLI::Option* setOption,
                            const std::vector<std::string>& sets, const std::vector<std::string>& presets,
                            const NoteSink& note);

}  // namespace orvel::tool
