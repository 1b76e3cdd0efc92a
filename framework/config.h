// What a plug-in tells the framework about itself when it is constructed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace iplug {

struct Config {
    int32_t nParams = 0;
    int32_t nPresets = 0;
    const char* channelIOStr = "";
    // The buses' names as hosts show them, main first; a bus without one gets a plain name.
    std::vector<std::string> inputBusNames, outputBusNames;
    const char* pluginName = "";
    const char* productName = "";
    const char* mfrName = "";
    int32_t vendorVersion = 0;
    int32_t uniqueID = 0;
    int32_t mfrID = 0;
    int32_t latency = 0;
    // The longest latency the plug-in's settings may ask for (IPlug::LatencyMs), in ms: the
    // delay line is sized for it at the highest rate, once.
    double maxLatencyMs = 0;
    // Host sample rates the plug-in is built for; others are refused at set-up.
    double minSampleRate = 1, maxSampleRate = 1e6;
    bool plugDoesMidiIn = false;
    bool plugDoesMidiOut = false;
    bool plugDoesChunks = false;
    int32_t plugType = 0;  // 0 effect, 1 instrument
    bool plugHasUI = false;
    int32_t plugWidth = 0;
    int32_t plugHeight = 0;
    int32_t plugMaxWidth = 0;
    int32_t plugMinHeight = 0;
    int32_t plugMaxHeight = 0;
};

// One bus of an I/O configuration.
struct BusDescription {
    int channels = 0;
    std::string name;
};

// One configuration of the channel I/O string: "2.2-2" is a stereo main input and a
// stereo second input to one stereo output.
struct IOConfig {
    std::vector<BusDescription> inputs, outputs;
};

// Parses a space-separated list of "in-out" configurations; a side lists its buses'
// channel counts separated by points. Malformed entries are skipped.
std::vector<IOConfig> ParseChannelIO(const std::string& text);

// The buses offered to the host in one direction: as many as the largest configuration
// has, each as wide as its widest use, named as hosts expect.
std::vector<BusDescription> OfferedBuses(const std::vector<IOConfig>& configs, bool input);

}  // namespace iplug
