/*
 * Carries what passes between host and plug-in during one process call. The host hands over a
 * clap_process, which points to the audio buffers, an optional transport and two event lists.
 * Events of different sizes travel as pointers to their common header; the reader checks the
 * header's space and type before casting to the full struct. Parameter changes arrive through the
 * input list, and the plug-in reports its own through the output list. Member order and types are
 * binary interface, so a change that moves an offset stops the build at the checks.
 */
#pragma once
// Events, event lists, audio buffers and the process call.

#include "clap/base.h"

namespace clap {

// Must stay the first member of each event struct: with standard layout, a pointer to the header
// is then also a pointer to the whole event.
struct clap_event_header {
    uint32_t size;  // the whole event, header included
    uint32_t time;  // frame in the block
    // A type number has meaning only within its space; the ones in namespace event belong to
    // kCoreEventSpaceId.
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};
CLAP_CHECK_LAYOUT(clap_event_header, 16);
CLAP_CHECK_OFFSET(clap_event_header, time, 4);
CLAP_CHECK_OFFSET(clap_event_header, space_id, 8);
CLAP_CHECK_OFFSET(clap_event_header, type, 10);
CLAP_CHECK_OFFSET(clap_event_header, flags, 12);

inline constexpr uint32_t kEventIsLive = 1u << 0;
inline constexpr uint32_t kEventDontRecord = 1u << 1;

namespace event {
// These numbers are fixed by CLAP and start at 5 because 0 to 4 are its note events.
inline constexpr uint16_t kParamValue = 5;
inline constexpr uint16_t kParamMod = 6;
inline constexpr uint16_t kParamGestureBegin = 7;
inline constexpr uint16_t kParamGestureEnd = 8;
inline constexpr uint16_t kTransport = 9;
}  // namespace event

struct clap_event_param_value {
    clap_event_header header;
    clap_id param_id;
    // The pointer the plug-in published for this parameter, for fast lookup; it may be null, and
    // param_id then has to do.
    void* cookie;
    // In CLAP, -1 in note_id, port_index, channel or key is a wildcard, so a change for the whole
    // parameter has -1 in all four.
    int32_t note_id;
    int16_t port_index, channel, key;
    double value;  // plain, in the parameter's range
};
CLAP_CHECK_LAYOUT(clap_event_param_value, 56);
CLAP_CHECK_OFFSET(clap_event_param_value, param_id, 16);
CLAP_CHECK_OFFSET(clap_event_param_value, cookie, 24);
CLAP_CHECK_OFFSET(clap_event_param_value, note_id, 32);
CLAP_CHECK_OFFSET(clap_event_param_value, port_index, 36);
CLAP_CHECK_OFFSET(clap_event_param_value, channel, 38);
CLAP_CHECK_OFFSET(clap_event_param_value, key, 40);
CLAP_CHECK_OFFSET(clap_event_param_value, value, 48);

// Has the same layout as clap_event_param_value, so only header.type tells whether the double at
// offset 48 is a value or an offset. With a value of 5, an amount of 2 gives 7; a following amount
// of -1 gives 4, not 6.
struct clap_event_param_mod {
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index, channel, key;
    double amount;  // plain offset; replaces the previous amount
};
CLAP_CHECK_LAYOUT(clap_event_param_mod, 56);
CLAP_CHECK_OFFSET(clap_event_param_mod, param_id, 16);
CLAP_CHECK_OFFSET(clap_event_param_mod, cookie, 24);
CLAP_CHECK_OFFSET(clap_event_param_mod, note_id, 32);
CLAP_CHECK_OFFSET(clap_event_param_mod, port_index, 36);
CLAP_CHECK_OFFSET(clap_event_param_mod, channel, 38);
CLAP_CHECK_OFFSET(clap_event_param_mod, key, 40);
CLAP_CHECK_OFFSET(clap_event_param_mod, amount, 48);

// Begin and end share this struct and differ only in header.type. Without a pointer or double it
// aligns to 4 bytes, hence 20 bytes and no tail padding.
struct clap_event_param_gesture {
    clap_event_header header;
    clap_id param_id;
};
CLAP_CHECK_LAYOUT(clap_event_param_gesture, 20);
CLAP_CHECK_OFFSET(clap_event_param_gesture, param_id, 16);

namespace transport {
// Bits for clap_event_transport::flags, not for the header's flags. The kHas bits say which fields
// may be read: without kHasTempo, for example, tempo holds nothing usable.
inline constexpr uint32_t kHasTempo = 1u << 0;
inline constexpr uint32_t kHasBeatsTimeline = 1u << 1;
inline constexpr uint32_t kHasSecondsTimeline = 1u << 2;
inline constexpr uint32_t kHasTimeSignature = 1u << 3;
inline constexpr uint32_t kIsPlaying = 1u << 4;
inline constexpr uint32_t kIsRecording = 1u << 5;
inline constexpr uint32_t kIsLoopActive = 1u << 6;
inline constexpr uint32_t kIsWithinPreRoll = 1u << 7;
}  // namespace transport

struct clap_event_transport {
    clap_event_header header;
    uint32_t flags;
    // Fixed point, scaled by kBeatTimeFactor (2^31): beat 16.5 is stored as 35433480192. Divide as
    // double to get beats; the seconds fields use kSecTimeFactor likewise.
    beattime song_pos_beats;
    sectime song_pos_seconds;
    double tempo;
    // Tempo change per sample, in force until the next transport event.
    double tempo_inc;
    beattime loop_start_beats, loop_end_beats;
    sectime loop_start_seconds, loop_end_seconds;
    beattime bar_start;
    int32_t bar_number;
    uint16_t tsig_num, tsig_denom;
};
CLAP_CHECK_LAYOUT(clap_event_transport, 104);
CLAP_CHECK_OFFSET(clap_event_transport, flags, 16);
CLAP_CHECK_OFFSET(clap_event_transport, song_pos_beats, 24);
CLAP_CHECK_OFFSET(clap_event_transport, song_pos_seconds, 32);
CLAP_CHECK_OFFSET(clap_event_transport, tempo, 40);
CLAP_CHECK_OFFSET(clap_event_transport, tempo_inc, 48);
CLAP_CHECK_OFFSET(clap_event_transport, loop_start_beats, 56);
CLAP_CHECK_OFFSET(clap_event_transport, loop_end_beats, 64);
CLAP_CHECK_OFFSET(clap_event_transport, loop_start_seconds, 72);
CLAP_CHECK_OFFSET(clap_event_transport, loop_end_seconds, 80);
CLAP_CHECK_OFFSET(clap_event_transport, bar_start, 88);
CLAP_CHECK_OFFSET(clap_event_transport, bar_number, 96);
CLAP_CHECK_OFFSET(clap_event_transport, tsig_num, 100);
CLAP_CHECK_OFFSET(clap_event_transport, tsig_denom, 102);

struct clap_input_events {
    void* ctx;
    uint32_t (*size)(const clap_input_events* list);
    // Valid indices run from 0 to size() - 1, in order of time. The list keeps ownership of the
    // event.
    const clap_event_header* (*get)(const clap_input_events* list, uint32_t index);
};
CLAP_CHECK_LAYOUT(clap_input_events, 24);
CLAP_CHECK_OFFSET(clap_input_events, size, 8);
CLAP_CHECK_OFFSET(clap_input_events, get, 16);

struct clap_output_events {
    void* ctx;
    // Takes a copy, so the event may live on the caller's stack; false means it was not queued.
    // Push in order of time.
    bool (*try_push)(const clap_output_events* list, const clap_event_header* event);
};
CLAP_CHECK_LAYOUT(clap_output_events, 16);
CLAP_CHECK_OFFSET(clap_output_events, try_push, 8);

// Samples are indexed [channel][frame], through data32 or data64 according to the width in use.
struct clap_audio_buffer {
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // One bit per channel, bit 0 for channel 0: a mask of 2 says channel 1 holds a single value
    // throughout the block. It is a hint, and the buffer must still be filled.
    uint64_t constant_mask;
};
CLAP_CHECK_LAYOUT(clap_audio_buffer, 32);
CLAP_CHECK_OFFSET(clap_audio_buffer, data64, 8);
CLAP_CHECK_OFFSET(clap_audio_buffer, channel_count, 16);
CLAP_CHECK_OFFSET(clap_audio_buffer, latency, 20);
CLAP_CHECK_OFFSET(clap_audio_buffer, constant_mask, 24);

struct clap_process {
    int64_t steady_time;
    uint32_t frames_count;
    // Null when the host runs free, with no transport to report.
    const clap_event_transport* transport;
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};
CLAP_CHECK_LAYOUT(clap_process, 64);
CLAP_CHECK_OFFSET(clap_process, frames_count, 8);
CLAP_CHECK_OFFSET(clap_process, transport, 16);
CLAP_CHECK_OFFSET(clap_process, audio_inputs, 24);
CLAP_CHECK_OFFSET(clap_process, audio_outputs, 32);
CLAP_CHECK_OFFSET(clap_process, audio_inputs_count, 40);
CLAP_CHECK_OFFSET(clap_process, audio_outputs_count, 44);
CLAP_CHECK_OFFSET(clap_process, in_events, 48);
CLAP_CHECK_OFFSET(clap_process, out_events, 56);

namespace status {
// Results of clap_plugin::process. Zero is the error, so a result must not be tested as if nonzero
// meant failure.
inline constexpr process_status kError = 0;
inline constexpr process_status kContinue = 1;
inline constexpr process_status kContinueIfNotQuiet = 2;
inline constexpr process_status kTail = 3;
inline constexpr process_status kSleep = 4;
}  // namespace status

}  // namespace clap
