#include "clap_face/preset_discovery.h"

#include <new>
#include <string>
#include <vector>

#include "framework/plugin_class.h"

namespace iplug {

using namespace clap;

namespace {

const char kLocationName[] = "Factory presets";

// The provider is the module's, named after its first class.
const clap_preset_discovery_provider_descriptor& Descriptor() {
    static const std::string id = PluginClasses().empty() ? "presets" : ClapPluginId(0) + std::string(".presets");
    static const clap_preset_discovery_provider_descriptor desc{
        kVersion, id.c_str(), kLocationName, PluginClasses().empty() ? "" : PluginClasses()[0].vendor};
    return desc;
}

struct Provider {
    clap_preset_discovery_provider table;
    const clap_preset_discovery_indexer* indexer;
};

const clap_preset_discovery_indexer& IndexerOf(const clap_preset_discovery_provider* p) {
    return *static_cast<Provider*>(p->provider_data)->indexer;
}

bool Init(const clap_preset_discovery_provider* p) {
    const clap_preset_discovery_indexer& indexer = IndexerOf(p);
    if (!indexer.declare_location) return false;
    const clap_preset_discovery_location location{preset::kIsFactoryContent, kLocationName, preset::kLocationPlugin,
                                                  nullptr};
    return indexer.declare_location(&indexer, &location);
}

// Every class's presets; the load key is the preset's name.
bool GetMetadata(const clap_preset_discovery_provider*, uint32_t kind, const char*,
                 const clap_preset_discovery_metadata_receiver* receiver) {
    if (kind != preset::kLocationPlugin || !receiver || !receiver->begin_preset) return false;
    const auto classes = PluginClasses();
    for (size_t i = 0; i < classes.size(); ++i) {
        if (!classes[i].factoryPresets) continue;
        const clap_universal_plugin_id plugin{"clap", ClapPluginId(i)};
        for (const std::string& name : classes[i].factoryPresets()) {
            if (!receiver->begin_preset(receiver, name.c_str(), name.c_str())) return true;
            if (receiver->add_plugin_id) receiver->add_plugin_id(receiver, &plugin);
            if (receiver->set_flags) receiver->set_flags(receiver, preset::kIsFactoryContent);
        }
    }
    return true;
}

const clap_preset_discovery_provider* Create(const clap_preset_discovery_factory*,
                                             const clap_preset_discovery_indexer* indexer, const char* id) {
    if (!indexer || !id || std::string(id) != Descriptor().id) return nullptr;
    auto* provider = new (std::nothrow) Provider{};
    if (!provider) return nullptr;
    provider->indexer = indexer;
    provider->table = {
        &Descriptor(), provider,
        &Init,         [](const clap_preset_discovery_provider* p) { delete static_cast<Provider*>(p->provider_data); },
        &GetMetadata,  [](const clap_preset_discovery_provider*, const char*) -> const void* { return nullptr; }};
    return &provider->table;
}

const clap_preset_discovery_factory kFactory{
    [](const clap_preset_discovery_factory*) { return 1u; },
    [](const clap_preset_discovery_factory*, uint32_t index) { return index == 0 ? &Descriptor() : nullptr; },
    &Create,
};

}  // namespace

const clap_preset_discovery_factory& PresetDiscoveryFactory() { return kFactory; }

}  // namespace iplug
