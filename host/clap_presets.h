#pragma once
// The host's preset indexer: what a module's preset-discovery factory lists, provider by
// provider and location by location, as a host's preset browser would record it.

#include <cstdint>
#include <string>
#include <vector>

#include "host/clap_host.h"

namespace host {

struct ClapPreset {
    std::string provider;      // the provider's id
    uint32_t locationKind;     // clap::preset::kLocation*
    std::string location;      // empty for presets built into the plug-in
    bool hasLocation = false;  // whether the provider gave a location at all
    std::string name, loadKey;
    std::vector<std::string> pluginIds;  // "abi:id", e.g. "clap:example.maker.name"
    uint32_t flags = 0;                  // the location's, unless the preset set its own
};

// Every preset the module's providers declare; none without the factory. Throws host::Error
// when a provider refuses to start or to read a location it declared.
std::vector<ClapPreset> DiscoverPresets(const ClapModule& module);

}  // namespace host
