// The host's bypass switch. It holds two values because the host keeps two: the host side
// (controller, texts, the saved state) and the audio side. Only automation that arrives with
// the audio reaches the audio side; a restored state or the controller side set the host side
// alone, and the audio follows when the host next sends bypass with the audio. Both are
// relaxed atomics: the UI and audio threads touch them and no order between them matters.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace iplug {

class BypassParam {
public:
    // The id hosts store it under, beside the parameters' own (0, 1, ...).
    static constexpr uint32_t kId = 0x10000;
    // How many bytes it takes at the end of a state.
    static constexpr int kStateBytes = 4;

    // Host side: the latest of automation, the controller side and a restored state.
    bool HostOn() const { return mHostOn.load(std::memory_order_relaxed); }
    double Normalized() const { return HostOn() ? 1.0 : 0.0; }
    // Controller side: the host side only. NaN leaves it as it was.
    void SetNormalized(double normalized) {
        if (!std::isnan(normalized)) mHostOn.store(normalized > 0.5, std::memory_order_relaxed);
    }

    // Audio side: what the processor obeys.
    bool AudioOn() const { return mAudioOn.load(std::memory_order_relaxed); }
    // Automation with the audio sets both sides. NaN leaves them as they were.
    void SetFromAutomation(double normalized) {
        if (std::isnan(normalized)) return;
        mAudioOn.store(normalized > 0.5, std::memory_order_relaxed);
        mHostOn.store(normalized > 0.5, std::memory_order_relaxed);
    }

    static double Snap(double v) { return v > 0.5 ? 1.0 : 0.0; }
    static const char* Text(double normalized) { return normalized > 0.5 ? "on" : "off"; }
    static bool FromText(std::string_view text, double& normalized);

    // The host side as a little-endian 32-bit flag; any non-zero value reads as on.
    void Serialize(uint8_t (&bytes)[kStateBytes]) const;
    void Unserialize(const uint8_t (&bytes)[kStateBytes]);

private:
    std::atomic<bool> mHostOn{false};
    std::atomic<bool> mAudioOn{false};
};

}  // namespace iplug
