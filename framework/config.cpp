/*
 * Turns the channel I/O string into bus layouts, then merges them into one list of buses per
 * direction. ParseSide reads each half of an entry, and OfferedBuses works on the configurations
 * that ParseChannelIO kept.
 */
#include "framework/config.h"

#include <sstream>

namespace iplug {

namespace {

bool ParseSide(const std::string& side, std::vector<BusDescription>& buses) {
    if (side.empty()) return false;
    std::stringstream in(side);
    std::string count;
    while (std::getline(in, count, '.')) {
        // Two digits at most keeps std::stoi in range; "2..2" fails on its empty count.
        if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos || count.size() > 2)
            return false;
        buses.push_back({std::stoi(count), {}});
    }
    return !buses.empty();
}

}  // namespace

std::vector<IOConfig> ParseChannelIO(const std::string& text) {
    std::vector<IOConfig> configs;
    std::stringstream in(text);
    std::string item;
    while (in >> item) {
        const auto dash = item.find('-');
        if (dash == std::string::npos) continue;
        IOConfig c;
        // A half-filled c is dropped here, so a bad output side discards its inputs too.
        if (!ParseSide(item.substr(0, dash), c.inputs) || !ParseSide(item.substr(dash + 1), c.outputs)) continue;
        configs.push_back(std::move(c));
    }
    return configs;
}

std::vector<BusDescription> OfferedBuses(const std::vector<IOConfig>& configs, bool input) {
    std::vector<BusDescription> buses;
    for (const IOConfig& c : configs) {
        const auto& side = input ? c.inputs : c.outputs;
        // The list only grows: inputs "2" and then "1.2" give two buses, each 2 wide.
        if (side.size() > buses.size()) buses.resize(side.size());
        for (size_t i = 0; i < side.size(); ++i)
            if (side[i].channels > buses[i].channels) buses[i].channels = side[i].channels;
    }
    // A direction's only bus is "Input" or "Output"; with two or more, "Main" then "Aux".
    for (size_t i = 0; i < buses.size(); ++i)
        buses[i].name = buses.size() == 1 ? (input ? "Input" : "Output") : (i == 0 ? "Main" : "Aux");
    return buses;
}

}  // namespace iplug
