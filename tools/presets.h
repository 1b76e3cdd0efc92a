// The factory presets as the tool uses them: found by name and applied to
// parameters as the editor's menu applies them.
#pragma once

#include <functional>
#include <string>

namespace orvel::tool {

// The preset's tag; usage failure listing the presets if `name` is none.
int PresetTag(const std::string& name);

// Applies preset `tag` through `set` (parameter index, plain value), reading
// current plain values through `get`, with the editor's value rules. The
// editor the plug-in shows has the narrow Type control (Opto, VCA): rows of the
// extended menu go through the same rules, so their other models arrive as VCA.
void ApplyPresetRows(int tag, const std::function<double(int)>& get, const std::function<void(int, double)>& set);

}  // namespace orvel::tool
