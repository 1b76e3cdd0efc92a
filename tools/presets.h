// The factory presets as the tool uses them: found by name (applied with the
// editor model's ApplyPresetRows).
#pragma once

#include <string>
#include <vector>

#include "editor/presets.h"  // ApplyPresetRows

namespace orvel::tool {

// The preset's tag; usage failure listing the presets if `name` is none.
// A start of one preset's name is that preset; several starting so are a usage failure naming them.
int PresetTag(const std::string& name);
std::string PresetName(int tag);
// The note for a preset that changes parameters an earlier --set gave (`titles`).
std::string PresetOverrideNote(int tag, const std::vector<std::string>& titles);

}  // namespace orvel::tool
