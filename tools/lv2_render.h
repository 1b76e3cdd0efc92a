// The LV2 face for `orvel render --plugin-format lv2`: the bundle loaded through liblilv as an
// LV2 host loads it, one instance, the settings as plain port values, the transport as one
// time:Position at the start, and a run per block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lv2/ports.h"

namespace orvel::tool {

// Where the tool looks for the LV2 bundle without --plugin: beside the VST 3 candidates.
std::filesystem::path FindLv2Bundle(const std::optional<std::string>& explicitPath);

class Lv2Render {
public:
    struct Transport {
        double bpm;
        int numerator, denominator;
    };
    // Plug-in failure if the bundle offers no plug-in or refuses to start at `rate`.
    Lv2Render(const std::filesystem::path& bundle, const lv2::Plugin& plugin, double rate);
    ~Lv2Render();
    Lv2Render(const Lv2Render&) = delete;
    Lv2Render& operator=(const Lv2Render&) = delete;

    // A control port's plain value, by the index LV2 gives it (a parameter's id), and Enabled.
    void SetControl(std::uint32_t index, float plain);
    void SetEnabled(bool enabled);
    // The key's ports stay unconnected without one.
    void UseKey(bool key) { key_ = key; }
    // The first run then carries the position: frame 0, bar 0, playing.
    void StartTransport(const Transport& t) { transport_ = t; }

    void Run(float* const in[2], float* const key[2], float* const out[2], std::uint32_t frames);
    float GainReduction() const { return gainReduction_; }

private:
    void WriteEvents();

    struct World;
    std::unique_ptr<World> world_;
    lv2::PortMap ports_;
    std::vector<float> controls_;
    float gainReduction_ = 0, latency_ = 0;
    bool key_ = false;
    std::optional<Transport> transport_;
    std::vector<std::uint64_t> events_;  // 8-byte aligned, as atoms want
};

}  // namespace orvel::tool
