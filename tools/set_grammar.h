// The one reading of `--set NAME=VALUE`, shared by every command that takes it:
// which parameter a name denotes and which value a text means. It knows
// parameters only as a title, units, a range or a list of texts, so it works
// the same on a module loaded through VST 3 and on an in-process instance.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvel::tool {

struct ParamDescription {
    long id = 0;                     // what `orvel info` lists
    std::string title;               // "Attack ms (fallback)"
    std::string units;               // "ms", "%", or empty
    std::vector<std::string> texts;  // a list parameter's display texts by position; empty otherwise
    double low = 0, high = 1;        // a continuous parameter's plain range

    bool isList() const { return !texts.empty(); }
};

// A value as read: a list position, or a plain value of a continuous parameter
// (possibly outside the range: the caller clamps it and says so).
struct ParsedValue {
    int position = -1;
    double plain = 0;
};

using NoteSink = std::function<void(const std::string&)>;

// "NAME=VALUE" split at the first '=', both sides trimmed; usage failure if not of that form.
std::pair<std::string, std::string> SplitAssignment(const std::string& assignment);

// The index in `params` of the one `name` denotes: the title in any case, with
// '-', '_' or blanks between words, with or without its "(...)" remark, or the
// id. Usage failure listing the titles if none.
std::size_t FindParameter(const std::vector<ParamDescription>& params, const std::string& name);

// The value `text` means for `p`. Lists take one of their texts whole or by an
// unambiguous prefix of a word (any case; "fast1", "dot", "ext"), the part in
// brackets ("h2"), on/off spellings for two-state lists, the number a text
// stands for ("8" for 8:1, "24" for 24 dB/oct, "4" for 4x, "inf" or "∞" for
// inf:1), or "#N" for position N. Continuous parameters take a number,
// optionally with their units. Usage failure naming what is accepted otherwise;
// `note` hears about values that are readable but likely mistyped.
ParsedValue ParseValue(const ParamDescription& p, const std::string& text, const NoteSink& note);

// The names closest to `typed` by edit distance (ignoring case, blanks and
// remarks), else those that have it as a whole word; empty if none is close.
std::vector<std::string> Nearest(const std::string& typed, const std::vector<std::string>& names);
// "a, b or c".
std::string JoinedOr(const std::vector<std::string>& items);
// A time typed with its unit ("10ms", "0.2 s") in milliseconds.
std::optional<double> TimeInMs(const std::string& text);

// "%g" of a value, for messages.
std::string Number(double v);

}  // namespace orvel::tool
