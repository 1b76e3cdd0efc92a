// A value typed for the other Time Mode: a time ("10ms", "0.2 s") for a synced
// Attack or Release, or a note value ("1/8") for an ms time. Every command that
// takes --set reads it the same way: Time Mode switches and the value goes to
// the parameter of that mode.
#pragma once

#include <optional>
#include <string>

namespace orvel::tool {

struct TimeModeSwitch {
    std::string modeText;  // the Time Mode to set: "ms" or "Sync"
    int target = 0;        // the parameter id that takes the value
    std::string value;     // the value for it ("10 ms", or the note value as typed)
};

// The switch `typed` asks for when set on parameter `id`, if any.
std::optional<TimeModeSwitch> TimeModeSwitchFor(int id, const std::string& typed);

// The note saying so: `name`=`typed` as given, `targetTitle` the parameter that took it.
std::string TimeModeSwitchNote(const std::string& name, const std::string& typed, const TimeModeSwitch& s,
                               const std::string& targetTitle);

}  // namespace orvel::tool
