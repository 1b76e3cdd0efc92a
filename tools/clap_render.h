// The CLAP face for `orvel render --plugin-format clap`: the OrvelComp.clap module loaded
// through our CLAP host as a CLAP host loads it, one instance, the settings as plain values
// (set before activation and again at the first block's frame 0, as the VST 3 render gives
// them), and the transport with every block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/clap_host.h"

namespace orvel::tool {

// Where the tool looks for the CLAP module without --plugin: beside the VST 3 candidates,
// then in ~/.clap.
std::filesystem::path FindClapModule(const std::optional<std::string>& explicitPath);

class ClapRender {
public:
    struct Transport {
        double bpm;
        int numerator, denominator;
    };
    // Plug-in failure if the module offers no Orvel-comp or refuses to start at `rate`
    // with blocks of up to `maxBlock`.
    // `pro`: the full edition's class, else the narrow one.
    ClapRender(const std::filesystem::path& module, double rate, int maxBlock, bool pro = false);

    // A parameter's plain value by its id (Bypass's too), before the first Run.
    void SetValue(std::uint32_t id, double plain);
    void UseKey(bool key) { key_ = key; }
    // Each block then carries the position of its first frame, playing.
    void StartTransport(const Transport& t) { transport_ = t; }
    template <class Sample>
    void Run(Sample* const in[2], Sample* const key[2], Sample* const out[2], std::uint32_t frames);

private:
    std::unique_ptr<host::ClapModule> module_;
    std::unique_ptr<host::ClapPlugin> plugin_;
    host::ClapEvents first_;  // the settings, for the first block
    double rate_;
    int maxBlock_;
    bool key_ = false, started_ = false;
    std::optional<Transport> transport_;
    std::int64_t position_ = 0;
};

}  // namespace orvel::tool
