/*
 * Declares the tables by which a host lists presets without an instance, and those by which it
 * later loads one. The host creates a provider from the factory and calls its init, in which the
 * provider declares file types, locations and sound packs to the host's indexer. The host then
 * calls get_metadata for a location, and the provider answers through the receiver, preset by
 * preset. The location kind, location and load key gathered this way are what
 * clap_plugin_preset_load takes to load a preset into a running plug-in.
 */
#pragma once
// The preset-discovery factory (a host indexes the presets a module knows without creating
// a plug-in) and the preset-load extension that loads one of them into an instance.

#include "clap/base.h"

namespace clap {

// Both spellings lead to the same table: GetFactory in clap_face/entry.cpp compares against each
// and returns one factory, so hosts that know only the draft id are served too.
inline constexpr const char kPresetDiscoveryFactoryId[] = "clap.preset-discovery-factory/2";
inline constexpr const char kPresetDiscoveryFactoryIdCompat[] = "clap.preset-discovery-factory/draft-2";

namespace ext {
// As with the factory, the second id is the draft's spelling of the same extension.
inline constexpr const char kPresetLoad[] = "clap.preset-load/2";
inline constexpr const char kPresetLoadCompat[] = "clap.preset-load.draft/2";
}  // namespace ext

namespace preset {
// Location kinds: a file or folder on disk, or presets built into the plug-in (no location).
inline constexpr uint32_t kLocationFile = 0;
// There is no path with this kind, so the load key alone has to tell the presets apart.
inline constexpr uint32_t kLocationPlugin = 1;
// Flags of a location, a sound pack or a preset.
inline constexpr uint32_t kIsFactoryContent = 1u << 0;
// The flags are independent bits that can be combined: factory content that is also a favorite is
// 1 | 8 = 9.
inline constexpr uint32_t kIsUserContent = 1u << 1;
inline constexpr uint32_t kIsDemoContent = 1u << 2;
inline constexpr uint32_t kIsFavorite = 1u << 3;
}  // namespace preset

using timestamp = uint64_t;  // seconds since the Unix epoch; 0 = unknown
inline constexpr timestamp kTimestampUnknown = 0;

// Which plug-in a preset is for, in any format: "clap" and the plug-in's id.
struct clap_universal_plugin_id {
    const char* abi;
    const char* id;
};
CLAP_CHECK_LAYOUT(clap_universal_plugin_id, 16);
CLAP_CHECK_OFFSET(clap_universal_plugin_id, id, 8);

// Receives the metadata as a sequence of calls with an implied current preset: begin_preset opens
// one, and the calls after it describe that preset until the next begin_preset. A description sent
// before the first begin_preset would belong to nothing.
struct clap_preset_discovery_metadata_receiver {
    // The host's own pointer; the provider passes the receiver back in each call and leaves this
    // field alone.
    void* receiver_data;
    // os_error is the system's error code where one applies; the message carries the rest.
    void (*on_error)(const clap_preset_discovery_metadata_receiver* receiver, int32_t os_error,
                     const char* error_message);
    // False: stop reporting.
    bool (*begin_preset)(const clap_preset_discovery_metadata_receiver* receiver, const char* name,
                         const char* load_key);
    // Can be called several times for one preset that suits several plug-ins; the other add_ calls
    // accumulate in the same way, while the set_ calls give a single value.
    void (*add_plugin_id)(const clap_preset_discovery_metadata_receiver* receiver,
                          const clap_universal_plugin_id* plugin_id);
    // Refers to clap_preset_discovery_soundpack::id, so the pack has to be declared to the indexer
    // under the same text.
    void (*set_soundpack_id)(const clap_preset_discovery_metadata_receiver* receiver, const char* soundpack_id);
    // Overrides the flags of the location for this preset; without this call the preset inherits
    // them.
    void (*set_flags)(const clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
    void (*add_creator)(const clap_preset_discovery_metadata_receiver* receiver, const char* creator);
    void (*set_description)(const clap_preset_discovery_metadata_receiver* receiver, const char* description);
    // Either time can be kTimestampUnknown when only the other is known.
    void (*set_timestamps)(const clap_preset_discovery_metadata_receiver* receiver, timestamp creation_time,
                           timestamp modification_time);
    void (*add_feature)(const clap_preset_discovery_metadata_receiver* receiver, const char* feature);
    void (*add_extra_info)(const clap_preset_discovery_metadata_receiver* receiver, const char* key, const char* value);
};
// One data pointer and ten function pointers: 11 * 8 = 88 bytes.
CLAP_CHECK_LAYOUT(clap_preset_discovery_metadata_receiver, 88);
CLAP_CHECK_OFFSET(clap_preset_discovery_metadata_receiver, on_error, 8);
CLAP_CHECK_OFFSET(clap_preset_discovery_metadata_receiver, begin_preset, 16);
CLAP_CHECK_OFFSET(clap_preset_discovery_metadata_receiver, add_plugin_id, 24);
CLAP_CHECK_OFFSET(clap_preset_discovery_metadata_receiver, set_soundpack_id, 32);
CLAP_CHECK_OFFSET(clap_preset_discovery_metadata_receiver, set_flags, 40);
CLAP_CHECK_OFFSET(clap_preset_discovery_metadata_receiver, add_creator, 48);
CLAP_CHECK_OFFSET(clap_preset_discovery_metadata_receiver, set_description, 56);
CLAP_CHECK_OFFSET(clap_preset_discovery_metadata_receiver, set_timestamps, 64);
CLAP_CHECK_OFFSET(clap_preset_discovery_metadata_receiver, add_feature, 72);
CLAP_CHECK_OFFSET(clap_preset_discovery_metadata_receiver, add_extra_info, 80);

// Holds borrowed pointers only, so the texts must stay valid at least while declare_filetype runs.
struct clap_preset_discovery_filetype {
    const char* name;
    const char* description;
    const char* file_extension;  // without the dot; null or empty: every file
};
CLAP_CHECK_LAYOUT(clap_preset_discovery_filetype, 24);
CLAP_CHECK_OFFSET(clap_preset_discovery_filetype, description, 8);
CLAP_CHECK_OFFSET(clap_preset_discovery_filetype, file_extension, 16);

struct clap_preset_discovery_location {
    // Four bytes of padding follow, because the name pointer must start at a multiple of 8; kind
    // is followed by the same gap, which puts location at 24.
    uint32_t flags;
    const char* name;
    uint32_t kind;
    const char* location;  // a path for kLocationFile; null for kLocationPlugin
};
CLAP_CHECK_LAYOUT(clap_preset_discovery_location, 32);
CLAP_CHECK_OFFSET(clap_preset_discovery_location, name, 8);
CLAP_CHECK_OFFSET(clap_preset_discovery_location, kind, 16);
CLAP_CHECK_OFFSET(clap_preset_discovery_location, location, 24);

struct clap_preset_discovery_soundpack {
    uint32_t flags;
    // The key that presets use to name their pack, so it should be unique and stable, unlike the
    // display name.
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    // Seven 8-byte slots come before it, the first holding flags and its padding, which gives
    // offset 56.
    timestamp release_timestamp;
};
CLAP_CHECK_LAYOUT(clap_preset_discovery_soundpack, 64);
CLAP_CHECK_OFFSET(clap_preset_discovery_soundpack, id, 8);
CLAP_CHECK_OFFSET(clap_preset_discovery_soundpack, name, 16);
CLAP_CHECK_OFFSET(clap_preset_discovery_soundpack, description, 24);
CLAP_CHECK_OFFSET(clap_preset_discovery_soundpack, homepage_url, 32);
CLAP_CHECK_OFFSET(clap_preset_discovery_soundpack, vendor, 40);
CLAP_CHECK_OFFSET(clap_preset_discovery_soundpack, image_path, 48);
CLAP_CHECK_OFFSET(clap_preset_discovery_soundpack, release_timestamp, 56);

// The host's side of indexing: the provider declares what it knows here during its init.
struct clap_preset_discovery_indexer {
    // The version and its padding fill the first 16 bytes, as the offset of name shows.
    clap_version version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version_text;  // "version" in the C headers
    // Belongs to the host, which finds its own object through it when the provider calls back.
    void* indexer_data;
    // The declare calls return false when the host rejects the entry, so a provider can tell that
    // its init didn't fully succeed.
    bool (*declare_filetype)(const clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_filetype* filetype);
    bool (*declare_location)(const clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_location* location);
    bool (*declare_soundpack)(const clap_preset_discovery_indexer* indexer,
                              const clap_preset_discovery_soundpack* soundpack);
    const void* (*get_extension)(const clap_preset_discovery_indexer* indexer, const char* extension_id);
};
CLAP_CHECK_LAYOUT(clap_preset_discovery_indexer, 88);
CLAP_CHECK_OFFSET(clap_preset_discovery_indexer, name, 16);
CLAP_CHECK_OFFSET(clap_preset_discovery_indexer, vendor, 24);
CLAP_CHECK_OFFSET(clap_preset_discovery_indexer, url, 32);
CLAP_CHECK_OFFSET(clap_preset_discovery_indexer, version_text, 40);
CLAP_CHECK_OFFSET(clap_preset_discovery_indexer, indexer_data, 48);
CLAP_CHECK_OFFSET(clap_preset_discovery_indexer, declare_filetype, 56);
CLAP_CHECK_OFFSET(clap_preset_discovery_indexer, declare_location, 64);
CLAP_CHECK_OFFSET(clap_preset_discovery_indexer, declare_soundpack, 72);
CLAP_CHECK_OFFSET(clap_preset_discovery_indexer, get_extension, 80);

// Lets the host identify a provider before creating it; the id is the text that the factory's
// create expects.
struct clap_preset_discovery_provider_descriptor {
    clap_version version;
    const char* id;
    const char* name;
    const char* vendor;
};
CLAP_CHECK_LAYOUT(clap_preset_discovery_provider_descriptor, 40);
CLAP_CHECK_OFFSET(clap_preset_discovery_provider_descriptor, id, 16);
CLAP_CHECK_OFFSET(clap_preset_discovery_provider_descriptor, name, 24);
CLAP_CHECK_OFFSET(clap_preset_discovery_provider_descriptor, vendor, 32);

// The order is create, init, any number of get_metadata calls, then destroy, after which the
// pointer is dead. Every function gets the provider itself, from which the implementation reaches
// its state through provider_data.
struct clap_preset_discovery_provider {
    const clap_preset_discovery_provider_descriptor* desc;
    void* provider_data;
    // The place for the indexer's declare calls; during the factory's create it is too early to
    // call the host back.
    bool (*init)(const clap_preset_discovery_provider* provider);
    void (*destroy)(const clap_preset_discovery_provider* provider);
    // Reads one file or the built-in set and reports through the receiver before returning. One
    // location can hold several presets, each opened by its own begin_preset with its own load
    // key; the location is null for kLocationPlugin.
    bool (*get_metadata)(const clap_preset_discovery_provider* provider, uint32_t location_kind, const char* location,
                         const clap_preset_discovery_metadata_receiver* metadata_receiver);
    const void* (*get_extension)(const clap_preset_discovery_provider* provider, const char* extension_id);
};
CLAP_CHECK_LAYOUT(clap_preset_discovery_provider, 48);
CLAP_CHECK_OFFSET(clap_preset_discovery_provider, provider_data, 8);
CLAP_CHECK_OFFSET(clap_preset_discovery_provider, init, 16);
CLAP_CHECK_OFFSET(clap_preset_discovery_provider, destroy, 24);
CLAP_CHECK_OFFSET(clap_preset_discovery_provider, get_metadata, 32);
CLAP_CHECK_OFFSET(clap_preset_discovery_provider, get_extension, 40);

// Every function is thread-safe.
struct clap_preset_discovery_factory {
    // Bounds the index for get_descriptor: valid positions run from 0 to count - 1.
    uint32_t (*count)(const clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor* (*get_descriptor)(const clap_preset_discovery_factory* factory,
                                                                       uint32_t index);
    // Takes an id from a descriptor and returns null when it can't build that provider. The
    // indexer must stay alive as long as the provider, and the host frees the result through the
    // provider's own destroy.
    const clap_preset_discovery_provider* (*create)(const clap_preset_discovery_factory* factory,
                                                    const clap_preset_discovery_indexer* indexer,
                                                    const char* provider_id);
};
CLAP_CHECK_LAYOUT(clap_preset_discovery_factory, 24);
CLAP_CHECK_OFFSET(clap_preset_discovery_factory, get_descriptor, 8);
CLAP_CHECK_OFFSET(clap_preset_discovery_factory, create, 16);

// ---- preset-load -----------------------------------------------------------------------------

struct clap_plugin_preset_load {
    // Takes the same kind, location and load key that discovery reported. The load key can be null
    // for a file that holds a single preset.
    bool (*from_location)(const clap_plugin* plugin, uint32_t location_kind, const char* location,
                          const char* load_key);
};
CLAP_CHECK_LAYOUT(clap_plugin_preset_load, 8);

// The outcome goes back to the host here with the same three values, so the host can tell which
// preset it concerns.
struct clap_host_preset_load {
    void (*on_error)(const clap_host* host, uint32_t location_kind, const char* location, const char* load_key,
                     int32_t os_error, const char* msg);
    // Lets the host mark the current preset in its browser, including when the plug-in itself
    // started the load.
    void (*loaded)(const clap_host* host, uint32_t location_kind, const char* location, const char* load_key);
};
CLAP_CHECK_LAYOUT(clap_host_preset_load, 16);
CLAP_CHECK_OFFSET(clap_host_preset_load, loaded, 8);

}  // namespace clap
