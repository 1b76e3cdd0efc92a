// The module's preset-discovery factory: one provider that lists every class's factory
// presets as presets built into the plug-in, each loaded by its name through preset-load.
#pragma once

#include <cstddef>

#include "clap/preset_discovery.h"

namespace iplug {

const clap::clap_preset_discovery_factory& PresetDiscoveryFactory();

// The CLAP id of PluginClasses()[index]; defined by the module beside its plug-in factory.
const char* ClapPluginId(size_t classIndex);

}  // namespace iplug
