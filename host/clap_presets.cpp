/*
 * Collects the presets that a module's preset discovery providers announce. For each provider,
 * init declares locations through an indexer, then get_metadata reports the presets of each
 * location through a receiver. Both tables point at one Indexing object per provider, where the
 * callbacks store what they are told. Failures are stored or returned while provider code is on
 * the stack and become an Error only after the provider is destroyed.
 */
#include "host/clap_presets.h"

#include "clap/preset_discovery.h"
#include "host/error.h"

namespace host {

using namespace clap;

namespace {

struct Location {
    uint32_t kind, flags;
    // Tells a null path from an empty one, which the string alone cannot; get_metadata must get
    // the null back as null.
    bool hasPath;
    std::string path;
};

struct Indexing {
    std::vector<Location> locations;
    std::vector<ClapPreset> presets;
    ClapPreset current;  // the location's fields, filled before reading it
    std::string error;   // what the provider reported (no exception crosses its code)
};

Indexing& Of(const clap_preset_discovery_indexer* i) { return *static_cast<Indexing*>(i->indexer_data); }
Indexing& Of(const clap_preset_discovery_metadata_receiver* r) { return *static_cast<Indexing*>(r->receiver_data); }

// The returned table keeps a pointer to `indexing`, which must outlive it and the provider created
// with it.
clap_preset_discovery_indexer MakeIndexer(Indexing& indexing) {
    clap_preset_discovery_indexer indexer{};
    indexer.version = kVersion;
    indexer.name = "Orvel test host";
    indexer.vendor = indexer.url = "";
    indexer.version_text = "1.0";
    indexer.indexer_data = &indexing;
    indexer.declare_filetype = [](const clap_preset_discovery_indexer*, const clap_preset_discovery_filetype* t) {
        return t != nullptr;
    };
    indexer.declare_location = [](const clap_preset_discovery_indexer* i, const clap_preset_discovery_location* l) {
        if (!l || !l->name) return false;
        // The strings are copied, since the provider's own need not last beyond the call.
        // Locations keep the order of their declaration, in which they are read later.
        Of(i).locations.push_back({l->kind, l->flags, l->location != nullptr, l->location ? l->location : ""});
        return true;
    };
    indexer.declare_soundpack = [](const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack* s) {
        return s != nullptr;
    };
    indexer.get_extension = [](const clap_preset_discovery_indexer*, const char*) -> const void* { return nullptr; };
    return indexer;
}

// The calls depend on order: begin_preset opens a preset, and the later ones apply to the newest,
// presets.back(). Creators, descriptions, timestamps and other details are accepted and dropped.
clap_preset_discovery_metadata_receiver MakeReceiver(Indexing& indexing) {
    using Receiver = clap_preset_discovery_metadata_receiver;
    clap_preset_discovery_metadata_receiver r{};
    r.receiver_data = &indexing;
    r.on_error = [](const Receiver* r, int32_t, const char* message) { Of(r).error = message ? message : "error"; };
    r.begin_preset = [](const Receiver* r, const char* name, const char* key) {
        Indexing& x = Of(r);
        // Each preset starts as a copy of its location's fields, so a location holding several
        // presets gives all of them the same origin.
        ClapPreset p = x.current;
        p.name = name ? name : "";
        p.loadKey = key ? key : "";
        x.presets.push_back(p);
        return true;
    };
    r.add_plugin_id = [](const Receiver* r, const clap_universal_plugin_id* id) {
        // Stored as "abi:id", for example "clap:" followed by the plug-in's id. An id that comes
        // before any begin_preset has no owner and is ignored.
        if (id && id->abi && id->id && !Of(r).presets.empty())
            Of(r).presets.back().pluginIds.push_back(std::string(id->abi) + ":" + id->id);
    };
    r.set_soundpack_id = [](const Receiver*, const char*) {};
    r.set_flags = [](const Receiver* r, uint32_t flags) {
        // Replaces the flags the preset had so far.
        if (!Of(r).presets.empty()) Of(r).presets.back().flags = flags;
    };
    r.add_creator = [](const Receiver*, const char*) {};
    r.set_description = [](const Receiver*, const char*) {};
    r.set_timestamps = [](const Receiver*, timestamp, timestamp) {};
    r.add_feature = [](const Receiver*, const char*) {};
    r.add_extra_info = [](const Receiver*, const char*, const char*) {};
    return r;
}

}  // namespace

std::vector<ClapPreset> DiscoverPresets(const ClapModule& module) {
    const auto* factory =
        static_cast<const clap_preset_discovery_factory*>(module.entry().get_factory(kPresetDiscoveryFactoryId));
    // A module without preset discovery is no error: it has no presets.
    if (!factory) return {};
    std::vector<ClapPreset> all;
    for (uint32_t i = 0; i < factory->count(factory); ++i) {
        const clap_preset_discovery_provider_descriptor* desc = factory->get_descriptor(factory, i);
        if (!desc || !desc->id) throw Error("preset provider without a descriptor");
        Indexing indexing;
        // Declared before the provider and alive until after its destroy, as the provider may keep
        // the pointer it gets in create.
        const clap_preset_discovery_indexer indexer = MakeIndexer(indexing);
        const clap_preset_discovery_provider* provider = factory->create(factory, &indexer, desc->id);
        if (!provider) throw Error(std::string("cannot create preset provider ") + desc->id);
        const bool started = provider->init(provider);
        const clap_preset_discovery_metadata_receiver receiver = MakeReceiver(indexing);
        // Reading stops at the first location that fails; if init failed, none is read.
        bool read = started;
        for (const Location& l : indexing.locations) {
            if (!read) break;
            // Must be set before get_metadata, whose begin_preset calls copy it. Name, load key
            // and plug-in ids start empty.
            indexing.current = {desc->id, l.kind, l.path, l.hasPath, "", "", {}, l.flags};
            read = provider->get_metadata(provider, l.kind, l.hasPath ? l.path.c_str() : nullptr, &receiver);
        }
        // Destroyed before any of the throws below, so that a failing provider does not leak.
        provider->destroy(provider);
        if (!started) throw Error(std::string("preset provider ") + desc->id + " did not start");
        // A reported error counts even when get_metadata returned true. The throw also abandons
        // the presets gathered from earlier providers: the caller gets all or none.
        if (!read || !indexing.error.empty())
            throw Error(std::string("preset provider ") + desc->id + " could not read its location " + indexing.error);
        all.insert(all.end(), indexing.presets.begin(), indexing.presets.end());
    }
    return all;
}

}  // namespace host
