#include "tools/set_grammar.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "tools/failure.h"

namespace orvel::tool {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Names as typed on a command line: case, '-', '_' and repeated blanks do not matter.
std::string NameKey(const std::string& name) {
    std::string key;
    for (char c : Lower(Trim(name))) {
        if (c == '-' || c == '_' || c == '\t') c = ' ';
        if (c == ' ' && (key.empty() || key.back() == ' ')) continue;
        key += c;
    }
    while (!key.empty() && key.back() == ' ') key.pop_back();
    return key;
}

// "Attack ms (fallback)" is also "Attack ms".
std::string WithoutRemark(const std::string& title) {
    const auto open = title.find(" (");
    return open == std::string::npos || title.back() != ')' ? title : title.substr(0, open);
}

// Values as typed: case and blanks do not matter ("24dB/oct", "Fast 1").
std::string Compact(const std::string& text) {
    std::string key;
    for (char c : Lower(text))
        if (c != ' ' && c != '\t') key += c;
    return key;
}

// The number a list text stands for: 8 for "8:1", 24 for "24 dB/oct", 2 for
// "2x", infinity for "inf:1". Fractions ("1/16") and words stand for none.
bool TextNumber(const std::string& text, double& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    if (end == begin || std::isnan(value)) return false;
    return !(end[0] == '/' && std::isdigit(static_cast<unsigned char>(end[1])));
}

// A whole typed number, optionally followed by `units` (any case, blanks
// ignored; dBFS for dB). A decimal comma reads as a point ("-24,5").
bool TypedNumber(const std::string& typed, const std::string& units, double& value) {
    std::string text = typed;
    if (text.find('.') == std::string::npos && std::count(text.begin(), text.end(), ',') == 1)
        text[text.find(',')] = '.';
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    if (end == begin || std::isnan(value)) return false;
    const std::string rest = Compact(end);
    if (rest.empty() || units.empty()) return rest.empty();
    return rest == Compact(units) || (Compact(units) == "db" && rest == "dbfs");
}

// Edits (insertions, deletions, substitutions) from `a` to `b`.
std::size_t EditDistance(const std::string& a, const std::string& b) {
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

std::string ListAccepted(const ParamDescription& p) {
    std::string accepted;
    for (const std::string& t : p.texts) accepted += (accepted.empty() ? "" : ", ") + t;
    return accepted + ", or a position #0 to #" + std::to_string(p.texts.size() - 1);
}

[[noreturn]] void Unreadable(const ParamDescription& p, const std::string& text) {
    const std::string accepted = p.isList() ? ListAccepted(p)
                                            : "a number from " + Number(p.low) + " to " + Number(p.high) +
                                                  (p.units.empty() ? "" : " " + p.units);
    UsageError("unreadable value " + Quoted(text) + " for " + p.title + "; accepted: " + accepted);
}

int Position(const ParamDescription& p, const std::string& text) {
    const int count = static_cast<int>(p.texts.size());
    // Its own spelling, any case and blanks.
    for (int k = 0; k < count; ++k)
        if (Compact(p.texts[k]) == Compact(text)) return k;

    // "#3": the position itself.
    if (text.size() > 1 && text[0] == '#') {
        char* end = nullptr;
        const long k = std::strtol(text.c_str() + 1, &end, 10);
        if (*end == '\0' && std::isdigit(static_cast<unsigned char>(text[1])) && k >= 0 && k < count)
            return static_cast<int>(k);
        Unreadable(p, text);
    }

    // Two-state lists: the usual spellings of off and on.
    const std::string key = Compact(text);
    for (int k = 0; k < count; ++k) {
        const std::string own = Compact(p.texts[k]);
        if (own == "off" && (key == "false" || key == "no" || key == "0")) return k;
        if (own == "on" && (key == "true" || key == "yes" || key == "1")) return k;
    }

    // The part in brackets, whole ("50us", "h2").
    for (int k = 0; k < count; ++k) {
        const std::string& own = p.texts[k];
        const auto open = own.find('('), close = own.rfind(')');
        if (open != std::string::npos && close != std::string::npos && close > open &&
            Compact(own.substr(open + 1, close - open - 1)) == key)
            return k;
    }

    // A number: the text standing for that number.
    std::string numeric = text;
    if (numeric == "\u221e" || numeric == "\u221e:1") numeric = "inf";
    double typed = 0;
    if (TypedNumber(numeric, "", typed)) {
        for (int k = 0; k < count; ++k) {
            double own = 0;
            if (TextNumber(p.texts[k], own) && own == typed) return k;
        }
        if (!std::isalpha(static_cast<unsigned char>(numeric[0]))) Unreadable(p, text);
    }

    // Words: an unambiguous prefix of a text, of the part before its brackets or
    // of the part inside them ("fast1", "even", "h2").
    if (!key.empty() && std::isalpha(static_cast<unsigned char>(key[0]))) {
        std::set<int> matches;
        for (int k = 0; k < count; ++k) {
            const std::string& own = p.texts[k];
            std::vector<std::string> forms = {Compact(own), Compact(WithoutRemark(own))};
            if (const auto open = own.find('('), close = own.rfind(')');
                open != std::string::npos && close != std::string::npos && close > open)
                forms.push_back(Compact(own.substr(open + 1, close - open - 1)));
            for (const std::string& form : forms)
                if (form.rfind(key, 0) == 0) matches.insert(k);
        }
        if (matches.size() == 1) return *matches.begin();
        if (matches.size() > 1) {
            std::string which;
            for (int k : matches) which += (which.empty() ? "" : ", ") + p.texts[k];
            UsageError("ambiguous value " + Quoted(text) + " for " + p.title + ": it could be " + which);
        }
    }
    Unreadable(p, text);
}

}  // namespace

std::vector<std::string> Nearest(const std::string& typed, const std::vector<std::string>& names) {
    const std::string key = NameKey(typed);
    if (key.empty()) return {};
    std::size_t best = std::max<std::size_t>(2, key.size() / 4) + 1;
    std::vector<std::string> near, containing;
    for (const std::string& name : names) {
        const std::string whole = NameKey(name), bare = NameKey(WithoutRemark(name));
        if ((" " + whole + " ").find(" " + key + " ") != std::string::npos) containing.push_back(name);
        const std::size_t d = std::min(EditDistance(key, whole), EditDistance(key, bare));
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
    if (TypedNumber(Trim(text), "ms", v) && Compact(text).find("ms") != std::string::npos) return v;
    if (TypedNumber(Trim(text), "s", v) && Compact(text).back() == 's') return v * 1000;
    return std::nullopt;
}

std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::pair<std::string, std::string> SplitAssignment(const std::string& assignment) {
    const auto equals = assignment.find('=');
    if (equals == std::string::npos || Trim(assignment.substr(0, equals)).empty())
        UsageError("--set needs NAME=VALUE, got " + Quoted(assignment) + " (e.g. --set threshold=-24)");
    return {Trim(assignment.substr(0, equals)), Trim(assignment.substr(equals + 1))};
}

std::size_t FindParameter(const std::vector<ParamDescription>& params, const std::string& name) {
    const std::string key = NameKey(name);
    for (std::size_t i = 0; i < params.size(); ++i)
        if (NameKey(params[i].title) == key) return i;
    for (std::size_t i = 0; i < params.size(); ++i)
        if (NameKey(WithoutRemark(params[i].title)) == key) return i;
    char* end = nullptr;
    const long id = std::strtol(key.c_str(), &end, 10);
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

ParsedValue ParseValue(const ParamDescription& p, const std::string& rawText, const NoteSink& note) {
    const std::string text = Trim(rawText);
    ParsedValue v;
    if (text.empty()) Unreadable(p, text);
    if (p.isList()) {
        v.position = Position(p, text);
        return v;
    }
    double plain = 0;
    if (!TypedNumber(text, p.units, plain) || !std::isfinite(plain)) Unreadable(p, text);
    v.plain = plain;
    // 0.5 on a 0-100 % scale is far more often a fraction meant as 50 %.
    const bool bare = TypedNumber(text, "", plain);
    if (bare && p.units == "%" && p.low == 0 && p.high == 100 && plain > 0 && plain < 1)
        note(p.title + " " + Number(plain) + " % is almost nothing; did you mean " + Number(plain * 100) +
             " %? (the value is used as typed)");
    return v;
}

}  // namespace orvel::tool
