// The factory presets as the tool uses them: found by name (applied with the
// editor model's ApplyPresetRows).
#pragma once

#include <string>

#include "editor/presets.h"  // ApplyPresetRows

namespace orvel::tool {

// The preset's tag; usage failure listing the presets if `name` is none.
int PresetTag(const std::string& name);

}  // namespace orvel::tool
