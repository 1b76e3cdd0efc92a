// The tool's own copy of the plug-in core, for the commands that draw from its engine
// (shot, plot curve) rather than load the built module as a host does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/orvel_comp.h"
#include "tools/command_line.h"
#include "tools/set_grammar.h"

namespace orvel::tool {

class InProcessPlugin {
public:
    explicit InProcessPlugin(Edition edition = Edition::kNarrow) : plugin_(std::make_unique<OrvelComp>(edition)) {}
    OrvelComp& get() { return *plugin_; }

private:
    std::unique_ptr<OrvelComp> plugin_;
};

// --set and --preset in command-line order, with the grammar of orvel render.
void ApplyInProcessSettings(OrvelComp& plugin, const CommandLine& line, const CLI::Option* setOption,
                            const std::vector<std::string>& sets, const std::vector<std::string>& presets,
                            const NoteSink& note);

}  // namespace orvel::tool
