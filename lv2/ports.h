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
struct PortMap {
    int params;                                                                   // of the plug-in class's table
    int channels;                                                                 // of each audio bus
    constexpr unsigned Enabled() const { return static_cast<unsigned>(params); }  // lv2:enabled, 1 = processing
    constexpr unsigned Input(int c) const { return Enabled() + 1 + c; }
    constexpr unsigned Output(int c) const { return Enabled() + 1 + channels + c; }
    constexpr unsigned Key(int c) const { return Enabled() + 1 + 2 * channels + c; }
    constexpr unsigned Control() const { return Enabled() + 1 + 3 * channels; }  // atom sequence: time:Position
    constexpr unsigned GainReduction() const { return Control() + 1; }           // dB of the last block
    constexpr unsigned Latency() const { return Control() + 2; }
    constexpr unsigned Count() const { return Control() + 3; }
};

// The narrow class's Enabled port.
inline constexpr unsigned kEnabled = kNumParams;

// One LV2 plug-in: a URI and a channel count around one plug-in class. Mono has a URI of
// its own because LV2 ports are fixed per plug-in: hosts put it on mono tracks.
struct Plugin {
    const char* uri;
    const char* name;
    const char* ttlFile;
    const char* classUri;  // plugin/classes.cpp lists the class under this address
    Edition edition;       // whose parameter table the ports carry
    PortMap ports;
};

// The narrow class's address is the project's.
inline constexpr const char* kClassUri = kPluginUri;
inline constexpr Plugin kStereo{kClassUri, "Orvel-comp",     "orvel_comp.ttl",
                                kClassUri, Edition::kNarrow, {kNumParams, 2}};
inline constexpr Plugin kMono{"https://www.brennwald-audio.example/plugins/orvel-comp/mono",
                              "Orvel-comp Mono",
                              "orvel_comp_mono.ttl",
                              kClassUri,
                              Edition::kNarrow,
                              {kNumParams, 1}};
inline constexpr Plugin kProStereo{kProPluginUri, "Orvel-comp Pro", "orvel_comp_pro.ttl",
                                   kProPluginUri, Edition::kPro,    {kNumProParams, 2}};
inline constexpr Plugin kProMono{"https://www.brennwald-audio.example/plugins/orvel-comp-pro/mono",
                                 "Orvel-comp Pro Mono",
                                 "orvel_comp_pro_mono.ttl",
                                 kProPluginUri,
                                 Edition::kPro,
                                 {kNumProParams, 1}};
inline constexpr Plugin kPlugins[] = {kStereo, kMono, kProStereo, kProMono};
// The most ports any plug-in of the bundle has.
inline constexpr unsigned kMaxPorts = kProStereo.ports.Count();

inline constexpr const char* kUiUri = "https://www.brennwald-audio.example/plugins/orvel-comp#ui";
// The mixer strip's picture (inline display): the interface the plug-in offers and the
// host's feature that asks for a new one.
inline constexpr const char* kInlineDisplayInterfaceUri = "http://harrisonconsoles.com/lv2/inlinedisplay#interface";
inline constexpr const char* kInlineDisplayQueueDrawUri = "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw";
// Each class's factory presets.
inline constexpr const char* PresetUriPrefix(Edition edition) {
    return edition == Edition::kPro ? "https://www.brennwald-audio.example/plugins/orvel-comp-pro/presets#"
                                    : "https://www.brennwald-audio.example/plugins/orvel-comp/presets#";
}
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
