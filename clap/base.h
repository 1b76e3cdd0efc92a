#pragma once
// Our declarations of the CLAP binary interface: version, entry, factory, descriptor, the
// plug-in and host tables. Plain C layout, natural alignment; every struct's size and member
// offsets are checked below against the measured facts for x86-64 (Linux and Windows). The
// tables hold C function pointers; GCC makes no difference between C and C++ linkage of a
// function type, so the structs need no extern "C".

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) || defined(__CYGWIN__)
#define CLAP_EXPORT __attribute__((dllexport))
#else
#define CLAP_EXPORT __attribute__((visibility("default")))
#endif

// The offset checks are the point of these asserts: standard layout is what makes them valid.
#define CLAP_CHECK_LAYOUT(type, size) static_assert(sizeof(type) == (size), #type " size")
#define CLAP_CHECK_OFFSET(type, member, offset) static_assert(offsetof(type, member) == (offset), #type "::" #member)

namespace clap {

using clap_id = uint32_t;
using beattime = int64_t;
using sectime = int64_t;
using process_status = int32_t;

inline constexpr clap_id kInvalidId = 0xFFFFFFFFu;
inline constexpr uint32_t kNameSize = 256;
inline constexpr uint32_t kPathSize = 1024;
inline constexpr uint16_t kCoreEventSpaceId = 0;
inline constexpr int64_t kBeatTimeFactor = int64_t{1} << 31;
inline constexpr int64_t kSecTimeFactor = int64_t{1} << 31;

struct clap_version {
    uint32_t major, minor, revision;
};
CLAP_CHECK_LAYOUT(clap_version, 12);
CLAP_CHECK_OFFSET(clap_version, minor, 4);
CLAP_CHECK_OFFSET(clap_version, revision, 8);

inline constexpr clap_version kVersion{1, 2, 10};
// 0.x were development versions without a stable binary interface.
constexpr bool VersionIsCompatible(const clap_version& v) { return v.major >= 1; }

struct clap_plugin_entry {
    clap_version version;
    bool (*init)(const char* plugin_path);
    void (*deinit)();
    const void* (*get_factory)(const char* factory_id);
};
CLAP_CHECK_LAYOUT(clap_plugin_entry, 40);
CLAP_CHECK_OFFSET(clap_plugin_entry, init, 16);
CLAP_CHECK_OFFSET(clap_plugin_entry, deinit, 24);
CLAP_CHECK_OFFSET(clap_plugin_entry, get_factory, 32);

struct clap_plugin_descriptor {
    clap_version version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version_text;  // "version" in the C headers; the name is taken by the first member here
    const char* description;
    const char* const* features;  // null-terminated
};
CLAP_CHECK_LAYOUT(clap_plugin_descriptor, 88);
CLAP_CHECK_OFFSET(clap_plugin_descriptor, id, 16);
CLAP_CHECK_OFFSET(clap_plugin_descriptor, name, 24);
CLAP_CHECK_OFFSET(clap_plugin_descriptor, vendor, 32);
CLAP_CHECK_OFFSET(clap_plugin_descriptor, url, 40);
CLAP_CHECK_OFFSET(clap_plugin_descriptor, manual_url, 48);
CLAP_CHECK_OFFSET(clap_plugin_descriptor, support_url, 56);
CLAP_CHECK_OFFSET(clap_plugin_descriptor, version_text, 64);
CLAP_CHECK_OFFSET(clap_plugin_descriptor, description, 72);
CLAP_CHECK_OFFSET(clap_plugin_descriptor, features, 80);

struct clap_process;

struct clap_host {
    clap_version version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version_text;
    const void* (*get_extension)(const clap_host* host, const char* extension_id);
    void (*request_restart)(const clap_host* host);
    void (*request_process)(const clap_host* host);
    void (*request_callback)(const clap_host* host);
};
CLAP_CHECK_LAYOUT(clap_host, 88);
CLAP_CHECK_OFFSET(clap_host, host_data, 16);
CLAP_CHECK_OFFSET(clap_host, name, 24);
CLAP_CHECK_OFFSET(clap_host, vendor, 32);
CLAP_CHECK_OFFSET(clap_host, url, 40);
CLAP_CHECK_OFFSET(clap_host, version_text, 48);
CLAP_CHECK_OFFSET(clap_host, get_extension, 56);
CLAP_CHECK_OFFSET(clap_host, request_restart, 64);
CLAP_CHECK_OFFSET(clap_host, request_process, 72);
CLAP_CHECK_OFFSET(clap_host, request_callback, 80);

struct clap_plugin {
    const clap_plugin_descriptor* desc;
    void* plugin_data;
    bool (*init)(const clap_plugin* plugin);
    void (*destroy)(const clap_plugin* plugin);
    bool (*activate)(const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                     uint32_t max_frames_count);
    void (*deactivate)(const clap_plugin* plugin);
    bool (*start_processing)(const clap_plugin* plugin);
    void (*stop_processing)(const clap_plugin* plugin);
    void (*reset)(const clap_plugin* plugin);
    process_status (*process)(const clap_plugin* plugin, const clap_process* process);
    const void* (*get_extension)(const clap_plugin* plugin, const char* id);
    void (*on_main_thread)(const clap_plugin* plugin);
};
CLAP_CHECK_LAYOUT(clap_plugin, 96);
CLAP_CHECK_OFFSET(clap_plugin, plugin_data, 8);
CLAP_CHECK_OFFSET(clap_plugin, init, 16);
CLAP_CHECK_OFFSET(clap_plugin, destroy, 24);
CLAP_CHECK_OFFSET(clap_plugin, activate, 32);
CLAP_CHECK_OFFSET(clap_plugin, deactivate, 40);
CLAP_CHECK_OFFSET(clap_plugin, start_processing, 48);
CLAP_CHECK_OFFSET(clap_plugin, stop_processing, 56);
CLAP_CHECK_OFFSET(clap_plugin, reset, 64);
CLAP_CHECK_OFFSET(clap_plugin, process, 72);
CLAP_CHECK_OFFSET(clap_plugin, get_extension, 80);
CLAP_CHECK_OFFSET(clap_plugin, on_main_thread, 88);

inline constexpr const char kPluginFactoryId[] = "clap.plugin-factory";

struct clap_plugin_factory {
    uint32_t (*get_plugin_count)(const clap_plugin_factory* factory);
    const clap_plugin_descriptor* (*get_plugin_descriptor)(const clap_plugin_factory* factory, uint32_t index);
    const clap_plugin* (*create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                        const char* plugin_id);
};
CLAP_CHECK_LAYOUT(clap_plugin_factory, 24);
CLAP_CHECK_OFFSET(clap_plugin_factory, get_plugin_descriptor, 8);
CLAP_CHECK_OFFSET(clap_plugin_factory, create_plugin, 16);

// Feature strings a descriptor lists.
namespace feature {
inline constexpr const char kAudioEffect[] = "audio-effect";
inline constexpr const char kCompressor[] = "compressor";
inline constexpr const char kMono[] = "mono";
inline constexpr const char kStereo[] = "stereo";
}  // namespace feature

}  // namespace clap
