#include "framework/typed_value.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

#include "framework/iparam.h"

namespace iplug {

namespace {

// A refusal on its way out of the reading; never leaves this file.
struct Refused {
    std::string message;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

[[noreturn]] void UsageError(const std::string& message) { throw Refused{message}; }

// The number at the start of `text` in the C locale's notation ('+', '-' or the typographic
// minus, digits, '.', exponent, "inf"), whatever locale the process runs in; `end` after it.
bool LeadingNumber(const std::string& text, double& value, std::size_t& end) {
    std::size_t i = 0;
    bool negative = false;
    if (text.compare(0, 3, "\xE2\x88\x92") == 0) {  // U+2212 MINUS SIGN
        negative = true;
        i = 3;
    } else if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return false;
    const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large, or too small to tell from zero.
        const std::string digits(text.data() + i, ptr);
        value = digits.find("e-") != std::string::npos || digits.find("E-") != std::string::npos ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc()) {
        return false;
    }
    if (std::isnan(value)) return false;
    if (negative) value = -value;
    end = static_cast<std::size_t>(ptr - text.data());
    return true;
}

// The number a list text stands for: 8 for "8:1", 24 for "24 dB/oct", 2 for
// "2x", infinity for "inf:1". Fractions ("1/16") and words stand for none.
bool TextNumber(const std::string& text, double& value) {
    std::size_t end = 0;
    if (!LeadingNumber(text, value, end)) return false;
    return !(end + 1 < text.size() && text[end] == '/' && std::isdigit(static_cast<unsigned char>(text[end + 1])));
}

}  // namespace

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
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

bool ReadTypedNumber(const std::string& typed, const std::string& units, double& value) {
    std::string text = typed;
    // A decimal comma reads as a point ("-24,5").
    if (text.find('.') == std::string::npos && std::count(text.begin(), text.end(), ',') == 1)
        text[text.find(',')] = '.';
    const auto first = text.find_first_not_of(" \t");
    text.erase(0, first == std::string::npos ? text.size() : first);
    std::size_t end = 0;
    if (!LeadingNumber(text, value, end)) return false;
    const std::string rest = Compact(text.substr(end));
    if (rest.empty() || units.empty()) return rest.empty();
    return rest == Compact(units) || (Compact(units) == "db" && rest == "dbfs");
}

ParamDescription Describe(const IParam& p, long id) {
    ParamDescription d;
    d.id = id;
    d.title = p.Name();
    d.units = p.Label();
    if (p.Kind() == IParam::EKind::kList)
        for (int k = 0; k < p.NDisplayTexts(); ++k) d.texts.push_back(p.DisplayText(k));
    d.low = p.Min();
    d.high = p.Max();
    return d;
}

bool TextToPlain(const IParam& p, const std::string& text, double& plain) {
    const ValueReading reading = ReadValue(Describe(p, 0), text);
    if (!reading.value) return false;
    plain = p.Constrain(p.Kind() == IParam::EKind::kList ? reading.value->position : reading.value->plain);
    return true;
}

std::string NumberText(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

namespace {

std::string ListAccepted(const ParamDescription& p) {
    std::string accepted;
    for (const std::string& t : p.texts) accepted += (accepted.empty() ? "" : ", ") + t;
    return accepted + ", or a position #0 to #" + std::to_string(p.texts.size() - 1);
}

[[noreturn]] void Unreadable(const ParamDescription& p, const std::string& text) {
    const std::string accepted = p.isList() ? ListAccepted(p)
                                            : "a number from " + NumberText(p.low) + " to " + NumberText(p.high) +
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
    if (ReadTypedNumber(numeric, "", typed)) {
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

ValueReading ReadValue(const ParamDescription& p, const std::string& rawText) {
    ValueReading reading;
    try {
        const std::string text = Trim(rawText);
        ParsedValue v;
        if (text.empty()) Unreadable(p, text);
        if (p.isList()) {
            v.position = Position(p, text);
            reading.value = v;
            return reading;
        }
        double plain = 0;
        if (!ReadTypedNumber(text, p.units, plain) || !std::isfinite(plain)) Unreadable(p, text);
        v.plain = plain;
        reading.value = v;
        // 0.5 on a 0-100 % scale is far more often a fraction meant as 50 %.
        const bool bare = ReadTypedNumber(text, "", plain);
        if (bare && p.units == "%" && p.low == 0 && p.high == 100 && plain > 0 && plain < 1)
            reading.note = p.title + " " + NumberText(plain) + " % is almost nothing; did you mean " +
                           NumberText(plain * 100) + " %? (the value is used as typed)";
    } catch (const Refused& refused) {
        reading.value.reset();
        reading.refusal = refused.message;
    }
    return reading;
}

}  // namespace iplug
