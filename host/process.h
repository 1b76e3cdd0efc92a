#pragma once
// What one process() call is made of, in host terms: planar audio per bus,
// parameter changes and the transport.

#include <cstddef>
#include <optional>
#include <vector>

#include "vst3/audio_processor.h"

namespace host {

// The transport as the host reports it; an unset optional is left out of the
// context (its "valid" flag stays clear).
struct Transport {
    bool playing = false;
    vst3::TSamples projectTimeSamples = 0;
    std::optional<double> tempo;  // BPM
    struct TimeSignature {
        vst3::int32 numerator;
        vst3::int32 denominator;
    };
    std::optional<TimeSignature> timeSignature;
    std::optional<vst3::TQuarterNotes> projectTimeMusic;
    std::optional<vst3::TQuarterNotes> barPositionMusic;
};

vst3::ProcessContext toProcessContext(const Transport& transport, double sampleRate);

// One block. inputs[bus][channel] and outputs[bus][channel] point at
// numSamples samples each; a bus with no channels is passed with
// numChannels 0. Outputs may be the very same buffers as inputs (in place).
// The input silence flags are worked out from the samples.
template <class Sample>
struct AudioBlock {
    vst3::int32 numSamples = 0;
    std::vector<std::vector<Sample*>> inputs;
    std::vector<std::vector<Sample*>> outputs;
    vst3::IParameterChanges* inputChanges = nullptr;   // borrowed
    vst3::IParameterChanges* outputChanges = nullptr;  // borrowed; may stay null
    std::optional<Transport> transport;

    // Filled by process(): what the plug-in reported per output bus.
    std::vector<vst3::uint64> outputSilenceFlags;
};

// Planar audio owned by the host: `channels` buffers of `frames` samples.
template <class Sample>
class PlanarBuffer {
public:
    PlanarBuffer(std::size_t channels, std::size_t frames) : data_(channels, std::vector<Sample>(frames)) {}

    std::vector<Sample>& operator[](std::size_t channel) { return data_[channel]; }
    const std::vector<Sample>& operator[](std::size_t channel) const { return data_[channel]; }
    std::size_t channelCount() const { return data_.size(); }
    std::size_t frameCount() const { return data_.empty() ? 0 : data_[0].size(); }

    // Channel pointers starting `offset` frames in, for an AudioBlock.
    std::vector<Sample*> channels(std::size_t offset = 0) {
        std::vector<Sample*> pointers;
        for (auto& channel : data_) pointers.push_back(channel.data() + offset);
        return pointers;
    }

private:
    std::vector<std::vector<Sample>> data_;
};

}  // namespace host
