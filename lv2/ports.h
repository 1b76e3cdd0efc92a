// The LV2 plug-ins of the bundle, their ports in index order, and their addresses. The
// Turtle generator, the adapter and the tests read this one layout.
#pragma once

#include <string_view>

#include "params/parameter_table.h"
#include "plugin/identity.h"

namespace orvel::lv2 {

// Port indices: the parameters first, at their own ids, so that a port's index is the
// parameter it carries; then bypass, audio (main in, out, the optional key: one port per
// channel each), the time input and the two outputs.
inline constexpr unsigned kEnabled = kNumParams;  // lv2:enabled, 1 = processing (bypass inverted)

struct PortMap {
    int channels;  // of each audio bus
    constexpr unsigned Input(int c) const { return kEnabled + 1 + c; }
    constexpr unsigned Output(int c) const { return kEnabled + 1 + channels + c; }
    constexpr unsigned Key(int c) const { return kEnabled + 1 + 2 * channels + c; }
    constexpr unsigned Control() const { return kEnabled + 1 + 3 * channels; }  // atom sequence: time:Position
    constexpr unsigned GainReduction() const { return Control() + 1; }          // dB of the last block
    constexpr unsigned Latency() const { return Control() + 2; }
    constexpr unsigned Count() const { return Control() + 3; }
};

// One LV2 plug-in: a URI and a channel count around the same plug-in class. Mono has a URI
// of its own because LV2 ports are fixed per plug-in: hosts put it on mono tracks.
struct Plugin {
    const char* uri;
    const char* name;
    const char* ttlFile;
    PortMap ports;
};

// The plug-in class both are made from (plugin/classes.cpp lists it under this address).
inline constexpr const char* kClassUri = kPluginUri;
inline constexpr Plugin kStereo{kClassUri, "Orvel-comp", "orvel_comp.ttl", {2}};
inline constexpr Plugin kMono{
    "https://www.brennwald-audio.example/plugins/orvel-comp/mono", "Orvel-comp Mono", "orvel_comp_mono.ttl", {1}};
inline constexpr Plugin kPlugins[] = {kStereo, kMono};

inline constexpr const char* kUiUri = "https://www.brennwald-audio.example/plugins/orvel-comp#ui";
// The mixer strip's picture (inline display): the interface the plug-in offers and the
// host's feature that asks for a new one.
inline constexpr const char* kInlineDisplayInterfaceUri = "http://harrisonconsoles.com/lv2/inlinedisplay#interface";
inline constexpr const char* kInlineDisplayQueueDrawUri = "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw";
inline constexpr const char* kPresetUriPrefix = "https://www.brennwald-audio.example/plugins/orvel-comp/presets#";
inline constexpr const char* kBinaryName = "OrvelComp.so";

// The gain-reduction output's range, as hosts show it.
inline constexpr double kGainReductionMaxDb = 40;

// The plug-in with address `uri`, or null.
inline const Plugin* PluginByUri(const char* uri) {
    if (!uri) return nullptr;
    for (const Plugin& p : kPlugins)
        if (std::string_view(p.uri) == uri) return &p;
    return nullptr;
}

}  // namespace orvel::lv2
