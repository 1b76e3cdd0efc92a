/*
 * Decides from a parameter id and the typed text whether a value belongs to the other Time Mode,
 * and words the note about it. Nothing is set here: applying the returned switch is up to the
 * caller.
 */
#include "tools/time_mode_switch.h"

#include "params/parameter_table.h"
#include "tools/set_grammar.h"

namespace orvel::tool {

std::optional<TimeModeSwitch> TimeModeSwitchFor(int id, const std::string& typed) {
    const bool synced = id == kAttack || id == kRelease;
    const bool timed = id == kAttackMs || id == kReleaseMs;
    if (synced) {
        const std::optional<double> ms = TimeInMs(typed);
        if (!ms) return std::nullopt;
        return TimeModeSwitch{"ms", id == kAttack ? kAttackMs : kReleaseMs, Number(*ms) + " ms"};
    }
    // A slash alone marks a note value; the text is passed on as typed, without checking that it
    // names one.
    if (timed && typed.find('/') != std::string::npos)
        return TimeModeSwitch{"Sync", id == kAttackMs ? kAttack : kRelease, typed};
    return std::nullopt;
}

std::string TimeModeSwitchNote(const std::string& name, const std::string& typed, const TimeModeSwitch& s,
                               const std::string& targetTitle) {
    return name + "=" + typed + " is " + (s.modeText == "ms" ? "a time" : "a note value") + ": Time Mode set to " +
           s.modeText + " and " + targetTitle + " to " + s.value;
}

}  // namespace orvel::tool
