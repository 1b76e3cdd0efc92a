// The one reading of `--set NAME=VALUE`, shared by every command that takes it:
// which parameter a name denotes and which value a text means. It knows
// parameters only as a title, units, a range or a list of texts, so it works
// the same on a module loaded through VST 3 and on an in-process instance.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/typed_value.h"

namespace orvel::tool {

// The grammar of a value itself is shared with the editor's value field.
using iplug::ParamDescription;
using iplug::ParsedValue;

using NoteSink = std::function<void(const std::string&)>;

// "NAME=VALUE" split at the first '=', both sides trimmed; usage failure if not of that form.
std::pair<std::string, std::string> SplitAssignment(const std::string& assignment);

// The index in `params` of the one `name` denotes: the title in any case, with
// '-', '_' or blanks between words, with or without its "(...)" remark, or the
// id. Usage failure listing the titles if none.
std::size_t FindParameter(const std::vector<ParamDescription>& params, const std::string& name);

// The value `text` means for `p` (iplug::ReadValue). Usage failure naming what is accepted
// otherwise; `note` hears about values that are readable but likely mistyped.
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
