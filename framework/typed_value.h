// How a typed value is read for a parameter: the one grammar of what a user may type, shared
// by the editor's value field and the command-line tool's --set. It knows parameters only as
// a title, units, a range or a list of texts. Numbers are read the same in every locale.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace iplug {

class IParam;

struct ParamDescription {
    long id = 0;                     // the parameter's id
    std::string title;               // "Attack ms (fallback)"
    std::string units;               // "ms", "%", or empty
    std::vector<std::string> texts;  // a list parameter's display texts by position; empty otherwise
    double low = 0, high = 1;        // a continuous parameter's plain range

    bool isList() const { return !texts.empty(); }
};

// What the grammar needs of a framework parameter, under `id`.
ParamDescription Describe(const IParam& p, long id);

// A value as read: a list position, or a plain value of a continuous parameter
// (possibly outside the range: the caller clamps it).
struct ParsedValue {
    int position = -1;
    double plain = 0;
};

// The reading of a text: the value, or why it was refused (a sentence naming what is
// accepted); `note` when it was readable but likely mistyped.
struct ValueReading {
    std::optional<ParsedValue> value;
    std::string refusal;
    std::string note;
};

// The value `text` means for `p`. Lists take one of their texts whole or by an
// unambiguous prefix of a word (any case; "fast1", "dot", "ext"), the part in
// brackets ("h2"), on/off spellings for two-state lists, the number a text
// stands for ("8" for 8:1, "24" for 24 dB/oct, "4" for 4x, "inf" or "∞" for
// inf:1), or "#N" for position N. Continuous parameters take a number,
// optionally with their units; a decimal comma and the typographic minus read too.
ValueReading ReadValue(const ParamDescription& p, const std::string& text);

// What a host's text field reads for `p`, in every face: the plain value `text` means by
// ReadValue, held in the parameter's range; false where the text is refused.
bool TextToPlain(const IParam& p, const std::string& text, double& plain);

// A whole typed number, optionally followed by `units` (any case, blanks ignored; dBFS
// for dB).
bool ReadTypedNumber(const std::string& typed, const std::string& units, double& value);

// Text as typed: lower case (ASCII); without leading and trailing blanks; a title without
// its remark in brackets ("Attack ms (fallback)" is "Attack ms"); lower case without blanks.
std::string Lower(std::string s);
std::string Trim(const std::string& s);
std::string WithoutRemark(const std::string& title);
std::string Compact(const std::string& text);

// A value as "%g" writes it in the C locale, for messages.
std::string NumberText(double v);

}  // namespace iplug
