/*
 * Turns the two halves of a --set assignment into a parameter index and a value. Names are
 * compared through NameKey, so what was typed and the titles are folded the same way before any
 * comparison. FindParameter goes from the strictest match to the loosest and, when nothing fits,
 * asks Nearest for suggestions to put in the failure message. Reading the value itself is left to
 * iplug::ReadValue, whose refusal ends in a usage failure.
 */
#include "tools/set_grammar.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

#include "tools/failure.h"

namespace orvel::tool {

using iplug::Compact;
using iplug::Lower;
using iplug::Trim;
using iplug::WithoutRemark;

namespace {

// Names as typed on a command line: case, '-', '_' and repeated blanks do not matter.
std::string NameKey(const std::string& name) {
    // "Auto__Release-" becomes "auto release": the second '_' is dropped because the key already
    // ends in a blank, and the blank made from the final '-' is popped.
    std::string key;
    for (char c : Lower(Trim(name))) {
        if (c == '-' || c == '_' || c == '\t') c = ' ';
        if (c == ' ' && (key.empty() || key.back() == ' ')) continue;
        key += c;
    }
    while (!key.empty() && key.back() == ' ') key.pop_back();
    return key;
}

// Edits (insertions, deletions, substitutions) from `a` to `b`.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    // One row of the distance table is enough: `diagonal` saves the previous row's left neighbour
    // before it is overwritten.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::vector<std::string> Nearest(const std::string& typed, const std::vector<std::string>& names) {
    const std::string key = NameKey(typed);
    if (key.empty()) return {};
    // One more than the largest distance accepted: keys of up to 11 characters allow 2 edits, a
    // key of 12 allows 3.
    std::size_t best = std::max<std::size_t>(2, key.size() / 4) + 1;
    std::vector<std::string> near, containing;
    for (const std::string& name : names) {
        const std::string whole = NameKey(name), bare = NameKey(WithoutRemark(name));
        // The blanks on both sides restrict this to whole words: "punch" is found in "drum punch",
        // "pun" is not.
        if ((" " + whole + " ").find(" " + key + " ") != std::string::npos) containing.push_back(name);
        const std::size_t d = std::min(EditDistance(key, whole), EditDistance(key, bare));
        // A strictly better distance discards the earlier names; equal ones are kept together, in
        // list order.
        if (d < best) {
            best = d;
            near.clear();
        }
        if (d == best) near.push_back(name);
    }
    // A word of a name ("punch") points at every name that has it.
    return near.empty() ? containing : near;
}

std::string JoinedOr(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
    return text;
}

std::optional<double> TimeInMs(const std::string& text) {
    double v = 0;
    // Looking for the unit in the text rules out bare numbers, which give nullopt. Milliseconds
    // are tried first because "10ms" ends in 's' too.
    if (iplug::ReadTypedNumber(Trim(text), "ms", v) && Compact(text).find("ms") != std::string::npos) return v;
    if (iplug::ReadTypedNumber(Trim(text), "s", v) && Compact(text).back() == 's') return v * 1000;
    return std::nullopt;
}

std::string Number(double v) { return iplug::NumberText(v); }

std::pair<std::string, std::string> SplitAssignment(const std::string& assignment) {
    // Only the first '=' splits, so "a=b=c" gives "a" and "b=c". An empty value passes; an empty
    // name does not.
    const auto equals = assignment.find('=');
    if (equals == std::string::npos || Trim(assignment.substr(0, equals)).empty())
        UsageError("--set needs NAME=VALUE, got " + Quoted(assignment) + " (e.g. --set threshold=-24)");
    return {Trim(assignment.substr(0, equals)), Trim(assignment.substr(equals + 1))};
}

std::size_t FindParameter(const std::vector<ParamDescription>& params, const std::string& name) {
    // Full titles go before titles without their remark, then ids, then shorter forms, so an exact
    // title wins even if it also begins a longer one. Within the first three passes the lowest
    // index wins.
    const std::string key = NameKey(name);
    for (std::size_t i = 0; i < params.size(); ++i)
        if (NameKey(params[i].title) == key) return i;
    for (std::size_t i = 0; i < params.size(); ++i)
        if (NameKey(WithoutRemark(params[i].title)) == key) return i;
    char* end = nullptr;
    const long id = std::strtol(key.c_str(), &end, 10);
    // The whole key must be a number. An empty key also leaves `end` at the terminator and would
    // read as id 0, hence the first test.
    if (!key.empty() && *end == '\0')
        for (std::size_t i = 0; i < params.size(); ++i)
            if (params[i].id == id) return i;
    // Shorter forms, if only one title has them: the start of the title
    // ("thresh", "auto r") or whole words of it ("link", "slope").
    if (!key.empty() && std::isalpha(static_cast<unsigned char>(key[0]))) {
        std::vector<std::size_t> matches;
        for (std::size_t i = 0; i < params.size(); ++i) {
            const std::string title = " " + NameKey(params[i].title) + " ";
            if (title.rfind(" " + key, 0) == 0 || title.find(" " + key + " ") != std::string::npos)
                matches.push_back(i);
        }
        if (matches.size() == 1) return matches[0];
        if (matches.size() > 1) {
            std::vector<std::string> titles;
            for (std::size_t i : matches) titles.push_back(params[i].title);
            UsageError("ambiguous parameter " + Quoted(Trim(name)) + ": it could be " + JoinedOr(titles) +
                       "; name one");
        }
    }
    std::vector<std::string> titles;
    for (const ParamDescription& p : params) titles.push_back(p.title);
    const std::vector<std::string> near = Nearest(name, titles);
    if (!near.empty())
        UsageError("unknown parameter " + Quoted(Trim(name)) + "; did you mean " + JoinedOr(near) +
                   "? (orvel info lists them all)");
    std::string accepted;
    for (const ParamDescription& p : params) accepted += (accepted.empty() ? "" : ", ") + p.title;
    UsageError("unknown parameter " + Quoted(Trim(name)) + "; accepted: " + accepted +
               " (any case, or the id `orvel info` lists)");
}

ParsedValue ParseValue(const ParamDescription& p, const std::string& text, const NoteSink& note) {
    // A refusal ends here, so `note` hears only about values that were accepted.
    const iplug::ValueReading reading = iplug::ReadValue(p, text);
    if (!reading.value) UsageError(reading.refusal);
    if (!reading.note.empty()) note(reading.note);
    return *reading.value;
}

}  // namespace orvel::tool
