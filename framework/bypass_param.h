// The host's bypass switch: one value shared by automation, the controller side and the
// state, so the three can never disagree. Relaxed: the audio thread only reads it.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "vst3/edit_controller.h"

namespace iplug {

class BypassParam {
public:
    static constexpr vst3::ParamID kId = 0x10000;
    // How many bytes it takes at the end of a state.
    static constexpr int kStateBytes = 4;

    bool On() const { return mOn.load(std::memory_order_relaxed); }
    double Normalized() const { return On() ? 1.0 : 0.0; }
    // NaN leaves it as it was.
    void SetNormalized(double normalized) {
        if (!std::isnan(normalized)) mOn.store(normalized > 0.5, std::memory_order_relaxed);
    }

    static double Snap(double v) { return v > 0.5 ? 1.0 : 0.0; }
    static const char* Text(double normalized) { return normalized > 0.5 ? "on" : "off"; }
    static bool FromText(std::string_view text, double& normalized);
    static void FillInfo(vst3::ParameterInfo& info);

    // A little-endian 32-bit flag; any non-zero value reads as on.
    void Serialize(uint8_t (&bytes)[kStateBytes]) const;
    void Unserialize(const uint8_t (&bytes)[kStateBytes]);

private:
    std::atomic<bool> mOn{false};
};

}  // namespace iplug
