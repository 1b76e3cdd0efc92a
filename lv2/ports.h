// The LV2 plug-in's ports, in index order, and its addresses. The Turtle generator,
// the adapter and the tests read this one layout.
#pragma once

#include "params/parameter_table.h"

namespace orvel::lv2 {

// Port indices: the parameters first, at their own ids, so that a port's index is the
// parameter it carries; then bypass, audio, the time input and the two outputs.
enum Port : unsigned {
    kEnabled = kNumParams,  // lv2:enabled, 1 = processing (bypass inverted)
    kInputLeft,
    kInputRight,
    kOutputLeft,
    kOutputRight,
    kKeyLeft,  // the sidechain; optional
    kKeyRight,
    kControl,        // atom sequence: time:Position
    kGainReduction,  // dB of the last block, optional
    kLatency,        // always 0
    kNumPorts
};

inline constexpr const char* kPluginUri = "https://www.brennwald-audio.example/plugins/orvel-comp";
inline constexpr const char* kUiUri = "https://www.brennwald-audio.example/plugins/orvel-comp#ui";
inline constexpr const char* kPresetUriPrefix = "https://www.brennwald-audio.example/plugins/orvel-comp/presets#";
inline constexpr const char* kBinaryName = "OrvelComp.so";

// The gain-reduction output's range, as hosts show it.
inline constexpr double kGainReductionMaxDb = 40;

}  // namespace orvel::lv2
