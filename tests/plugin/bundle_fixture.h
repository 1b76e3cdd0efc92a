// The built bundle, loaded through our host the way any host loads it.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "host/module.h"
#include "host/plugin.h"
#include "tools/vst3_class_id.h"

namespace orvel::test {

// Feeds test signals through the plug-in and measures what comes out. One module, loaded on first
// use and kept until exit, backs each instance made here. Sine builds a stereo input, Render
// pushes it through an instance in blocks, and RmsDb reduces one output channel to a level. Render
// does not reset the instance, so successive calls continue from its current state.
inline const host::Module& BundleModule() {
    static const host::Module module(ORVEL_BUNDLE);
    return module;
}

inline std::unique_ptr<host::Plugin> MakeInstance() { return std::make_unique<host::Plugin>(BundleModule(), kClassId); }
inline std::unique_ptr<host::Plugin> MakeProInstance() {
    return std::make_unique<host::Plugin>(BundleModule(), kProClassId);
}

// Stereo blocks through an instance; returns the output of `frames` frames of `source`.
template <class Sample = float>
std::vector<std::vector<Sample>> Render(host::Plugin& p, const std::vector<std::vector<Sample>>& in, int block = 512,
                                        const std::vector<std::vector<Sample>>* key = nullptr, bool inPlace = false) {
    const size_t frames = in[0].size();
    std::vector<std::vector<Sample>> out(2, std::vector<Sample>(frames));
    // A copy, because in-place rendering overwrites its input and the caller's signal must
    // survive.
    std::vector<std::vector<Sample>> work = in;
    for (size_t start = 0; start < frames; start += block) {
        host::AudioBlock<Sample> b;
        // The last block may be shorter: 1000 frames at 512 run as 512 and 488.
        b.numSamples = static_cast<vst3::int32>(std::min<size_t>(block, frames - start));
        b.inputs.push_back({work[0].data() + start, work[1].data() + start});
        if (key) {
            auto& k = const_cast<std::vector<std::vector<Sample>>&>(*key);
            b.inputs.push_back({k[0].data() + start, k[1].data() + start});
        } else {
            // Without a key the sidechain bus is still present, with no channels, so the block has
            // two inputs either way.
            b.inputs.push_back({});
        }
        if (inPlace)
            b.outputs.push_back({work[0].data() + start, work[1].data() + start});
        else
            b.outputs.push_back({out[0].data() + start, out[1].data() + start});
        p.process(b);
    }
    return inPlace ? work : out;
}

template <class Sample = float>
std::vector<std::vector<Sample>> Sine(double amplitude, double hz, size_t frames, double rate = 48000) {
    std::vector<std::vector<Sample>> s(2, std::vector<Sample>(frames));
    for (size_t i = 0; i < frames; ++i)
        s[0][i] = s[1][i] = static_cast<Sample>(amplitude * std::sin(2 * M_PI * hz * i / rate));
    return s;
}

// `from` skips a settling stretch and must be below the size, or the mean has no samples.
template <class Sample>
double RmsDb(const std::vector<Sample>& x, size_t from = 0) {
    double sum = 0;
    for (size_t i = from; i < x.size(); ++i) sum += double(x[i]) * double(x[i]);
    // The tiny term keeps silence finite, at -300 dB; a sine of amplitude 1 reads about -3 dB.
    return 10 * std::log10(sum / double(x.size() - from) + 1e-30);
}

}  // namespace orvel::test
