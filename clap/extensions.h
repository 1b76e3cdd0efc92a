/*
 * Declares the function tables and data structs through which a host and a plug-in reach each
 * other's optional features, each feature looked up by a text id. A table holds only function
 * pointers, and the plug-in or host it acts on is passed as the first argument, so state stays
 * with that object. The plug-in's tables are called by the host and the host's tables by the
 * plug-in, with results written into memory the caller supplies. Both sides are compiled
 * separately, so member order and types are a binary contract, pinned beside each struct for
 * 8-byte pointers.
 */
#pragma once
// The plug-in extensions the face offers and the host tables it asks for.

#include "clap/events.h"
#include "clap/streams.h"

namespace clap {

namespace ext {
// The ids are matched by their text, because the two modules hold different copies of the string;
// a changed character makes the feature invisible to the other side.
inline constexpr const char kParams[] = "clap.params";
inline constexpr const char kState[] = "clap.state";
inline constexpr const char kAudioPorts[] = "clap.audio-ports";
inline constexpr const char kAudioPortsConfig[] = "clap.audio-ports-config";
inline constexpr const char kLatency[] = "clap.latency";
inline constexpr const char kTail[] = "clap.tail";
inline constexpr const char kRender[] = "clap.render";
}  // namespace ext

// ---- params ----------------------------------------------------------------------------------

namespace param {
// These bits are OR-ed into clap_param_info::flags. The gaps at bits 6 to 9 and 11 to 14 belong to
// the format's per-note, per-key, per-channel and per-port variants, so they can't be used for
// anything else.
inline constexpr uint32_t kIsStepped = 1u << 0;
inline constexpr uint32_t kIsPeriodic = 1u << 1;
inline constexpr uint32_t kIsHidden = 1u << 2;
inline constexpr uint32_t kIsReadonly = 1u << 3;
inline constexpr uint32_t kIsBypass = 1u << 4;
inline constexpr uint32_t kIsAutomatable = 1u << 5;
inline constexpr uint32_t kIsModulatable = 1u << 10;
inline constexpr uint32_t kRequiresProcess = 1u << 15;
inline constexpr uint32_t kIsEnum = 1u << 16;

// A separate set for clap_host_params::rescan that reuses the same low values: 1u << 0 is
// kRescanValues here but kIsStepped in a parameter's flags, so the two sets must not be mixed.
inline constexpr uint32_t kRescanValues = 1u << 0;
inline constexpr uint32_t kRescanText = 1u << 1;
inline constexpr uint32_t kRescanInfo = 1u << 2;
inline constexpr uint32_t kRescanAll = 1u << 3;
}  // namespace param

struct clap_param_info {
    // The id is what saved projects and automation refer to, so it has to stay the same for a
    // parameter even if its index moves.
    clap_id id;
    uint32_t flags;
    // An opaque pointer of the plug-in's that the host hands back in parameter events to spare a
    // lookup. It may arrive null, so the id must be enough to find the parameter.
    void* cookie;
    // The texts are stored inline, terminator included: the offsets give name 272 - 16 = 256 bytes
    // and module 1296 - 272 = 1024.
    char name[kNameSize];
    char module[kPathSize];
    double min_value, max_value, default_value;
};
CLAP_CHECK_LAYOUT(clap_param_info, 1320);
CLAP_CHECK_OFFSET(clap_param_info, flags, 4);
CLAP_CHECK_OFFSET(clap_param_info, cookie, 8);
CLAP_CHECK_OFFSET(clap_param_info, name, 16);
CLAP_CHECK_OFFSET(clap_param_info, module, 272);
CLAP_CHECK_OFFSET(clap_param_info, min_value, 1296);
CLAP_CHECK_OFFSET(clap_param_info, max_value, 1304);
CLAP_CHECK_OFFSET(clap_param_info, default_value, 1312);

struct clap_plugin_params {
    uint32_t (*count)(const clap_plugin* plugin);
    // Takes a position from 0 to count() - 1, while the calls below take the id that this one
    // reported; the two are not interchangeable.
    bool (*get_info)(const clap_plugin* plugin, uint32_t param_index, clap_param_info* param_info);
    bool (*get_value)(const clap_plugin* plugin, clap_id param_id, double* out_value);
    // The capacity counts the terminating zero, so the text itself can have at most
    // out_buffer_capacity - 1 bytes.
    bool (*value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer,
                          uint32_t out_buffer_capacity);
    bool (*text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* param_value_text, double* out_value);
    // Carries parameter events when no process call does; it must not run at the same time as
    // process.
    void (*flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};
CLAP_CHECK_LAYOUT(clap_plugin_params, 48);
CLAP_CHECK_OFFSET(clap_plugin_params, get_info, 8);
CLAP_CHECK_OFFSET(clap_plugin_params, get_value, 16);
CLAP_CHECK_OFFSET(clap_plugin_params, value_to_text, 24);
CLAP_CHECK_OFFSET(clap_plugin_params, text_to_value, 32);
CLAP_CHECK_OFFSET(clap_plugin_params, flush, 40);

struct clap_host_params {
    void (*rescan)(const clap_host* host, uint32_t flags);
    void (*clear)(const clap_host* host, clap_id param_id, uint32_t flags);
    // Asks for a later flush or process call, so the plug-in can't expect its events to have been
    // taken when this returns.
    void (*request_flush)(const clap_host* host);
};
CLAP_CHECK_LAYOUT(clap_host_params, 24);
CLAP_CHECK_OFFSET(clap_host_params, clear, 8);
CLAP_CHECK_OFFSET(clap_host_params, request_flush, 16);

// ---- state -----------------------------------------------------------------------------------

struct clap_plugin_state {
    // A stream call may move only part of the data, so save and load have to loop until every byte
    // has moved or the stream reports an error.
    bool (*save)(const clap_plugin* plugin, const clap_ostream* stream);
    bool (*load)(const clap_plugin* plugin, const clap_istream* stream);
};
CLAP_CHECK_LAYOUT(clap_plugin_state, 16);
CLAP_CHECK_OFFSET(clap_plugin_state, load, 8);

struct clap_host_state {
    void (*mark_dirty)(const clap_host* host);
};
CLAP_CHECK_LAYOUT(clap_host_state, 8);

// ---- audio-ports -----------------------------------------------------------------------------

inline constexpr const char kPortMono[] = "mono";
inline constexpr const char kPortStereo[] = "stereo";

namespace port {
// OR-ed into clap_audio_port_info::flags. The main port has to be the one at index 0 of its
// direction.
inline constexpr uint32_t kIsMain = 1u << 0;
inline constexpr uint32_t kSupports64Bits = 1u << 1;
inline constexpr uint32_t kPrefers64Bits = 1u << 2;
inline constexpr uint32_t kRequiresCommonSampleSize = 1u << 3;
}  // namespace port

// The id and name end at 4 + 256 = 260. The channel count ends at 268, so 4 bytes of padding put
// the pointer at 272, and 4 more after in_place_pair round 284 up to 288.
struct clap_audio_port_info {
    clap_id id;
    char name[kNameSize];
    uint32_t flags;
    uint32_t channel_count;
    // Only the pointer is stored, unlike the name, so the text must outlive the call that fills
    // the struct.
    const char* port_type;
    // The id of a port in the opposite direction that may share this one's buffer, or the invalid
    // id when processing in place isn't supported.
    clap_id in_place_pair;
};
CLAP_CHECK_LAYOUT(clap_audio_port_info, 288);
CLAP_CHECK_OFFSET(clap_audio_port_info, name, 4);
CLAP_CHECK_OFFSET(clap_audio_port_info, flags, 260);
CLAP_CHECK_OFFSET(clap_audio_port_info, channel_count, 264);
CLAP_CHECK_OFFSET(clap_audio_port_info, port_type, 272);
CLAP_CHECK_OFFSET(clap_audio_port_info, in_place_pair, 280);

struct clap_plugin_audio_ports {
    // Inputs and outputs are counted and indexed separately, so index 0 exists once for each
    // direction.
    uint32_t (*count)(const clap_plugin* plugin, bool is_input);
    bool (*get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);
};
CLAP_CHECK_LAYOUT(clap_plugin_audio_ports, 16);
CLAP_CHECK_OFFSET(clap_plugin_audio_ports, get, 8);

// ---- audio-ports-config ----------------------------------------------------------------------

struct clap_audio_ports_config {
    clap_id id;
    char name[kNameSize];
    uint32_t input_port_count;
    uint32_t output_port_count;
    // One byte at 268 followed by three of padding, since the next count needs a multiple of 4;
    // has_main_output at 288 is followed by the same gap, up to 292.
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
};
CLAP_CHECK_LAYOUT(clap_audio_ports_config, 304);
CLAP_CHECK_OFFSET(clap_audio_ports_config, name, 4);
CLAP_CHECK_OFFSET(clap_audio_ports_config, input_port_count, 260);
CLAP_CHECK_OFFSET(clap_audio_ports_config, output_port_count, 264);
CLAP_CHECK_OFFSET(clap_audio_ports_config, has_main_input, 268);
CLAP_CHECK_OFFSET(clap_audio_ports_config, main_input_channel_count, 272);
CLAP_CHECK_OFFSET(clap_audio_ports_config, main_input_port_type, 280);
CLAP_CHECK_OFFSET(clap_audio_ports_config, has_main_output, 288);
CLAP_CHECK_OFFSET(clap_audio_ports_config, main_output_channel_count, 292);
CLAP_CHECK_OFFSET(clap_audio_ports_config, main_output_port_type, 296);

struct clap_plugin_audio_ports_config {
    uint32_t (*count)(const clap_plugin* plugin);
    bool (*get)(const clap_plugin* plugin, uint32_t index, clap_audio_ports_config* config);
    // Takes the id from clap_audio_ports_config, not the index given to get. It is for a
    // deactivated plug-in, and the ports have to be read again afterwards.
    bool (*select)(const clap_plugin* plugin, clap_id config_id);
};
CLAP_CHECK_LAYOUT(clap_plugin_audio_ports_config, 24);
CLAP_CHECK_OFFSET(clap_plugin_audio_ports_config, get, 8);
CLAP_CHECK_OFFSET(clap_plugin_audio_ports_config, select, 16);

// ---- latency, tail, render -------------------------------------------------------------------

struct clap_plugin_latency {
    uint32_t (*get)(const clap_plugin* plugin);
};
CLAP_CHECK_LAYOUT(clap_plugin_latency, 8);

// Only inside the plug-in's activate; while active, host->request_restart instead.
struct clap_host_latency {
    void (*changed)(const clap_host* host);
};
CLAP_CHECK_LAYOUT(clap_host_latency, 8);

struct clap_plugin_tail {
    // In samples, like the latency; a value of INT32_MAX or more stands for an endless tail.
    uint32_t (*get)(const clap_plugin* plugin);
};
CLAP_CHECK_LAYOUT(clap_plugin_tail, 8);

namespace render {
inline constexpr int32_t kRealtime = 0;
inline constexpr int32_t kOffline = 1;
}  // namespace render

struct clap_plugin_render {
    // True tells the host that the plug-in can't run faster than real time, which rules out
    // kOffline.
    bool (*has_hard_realtime_requirement)(const clap_plugin* plugin);
    bool (*set)(const clap_plugin* plugin, int32_t mode);
};
CLAP_CHECK_LAYOUT(clap_plugin_render, 16);
CLAP_CHECK_OFFSET(clap_plugin_render, set, 8);

}  // namespace clap
