/*
 * Sets up a parameter's range and converts its value between plain units, the host's 0..1 scale
 * and display text. One of the Init methods has to run first, as it fixes the kind, shape, range
 * and step that the conversions read. Constrain is the shared gate: defaults, stored values, both
 * scale conversions and typed numbers pass through it. Only the current value is atomic; the other
 * fields are plain, so an Init must not overlap with use from another thread.
 */
#include "framework/iparam.h"

#include "framework/number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace iplug {

void IParam::InitEnum(const char* name, int defaultIndex, std::vector<std::string> texts) {
    mName = name;
    mLabel.clear();
    mKind = EKind::kList;
    mWhole = false;
    mShape = EShape::kLinear;
    mTexts = std::move(texts);
    mMin = 0;
    mMax = std::max<int>(0, static_cast<int>(mTexts.size()) - 1);
    mStep = 1;
    mDecimals = 0;
    // Constrain reads the kind, step and range, so these must be set before the default.
    mDefault = Constrain(defaultIndex);
    mValue.store(mDefault);
}

void IParam::InitDouble(const char* name, double defaultValue, double min, double max, double step, const char* label,
                        EShape shape) {
    mName = name;
    mLabel = label;
    mKind = EKind::kContinuous;
    mWhole = false;
    mShape = shape;
    mTexts.clear();
    mMin = std::min(min, max);
    mMax = std::max(min, max);
    mStep = step;
    if (mShape == EShape::kExponential) {
        const double lo = mMin > 0 ? mMin : 1e-8;
        mExpA = std::log(lo);
        mExpB = std::log(mMax / lo);
    }
    mDecimals = 0;
    // Counts the tenfold shifts that make the step whole, at most 6: 0.25, 2.5, 25 gives 2
    // decimals.
    for (double s = step; mDecimals < 6 && std::fabs(s - std::round(s)) > 1e-9; s *= 10) ++mDecimals;
    mDefault = Constrain(defaultValue);
    mValue.store(mDefault);
}

void IParam::InitInt(const char* name, int defaultValue, int min, int max, const char* label) {
    InitDouble(name, defaultValue, min, max, 1, label);
    mWhole = true;
    // InitDouble ran with mWhole off and only clamped the default; constraining again snaps it.
    mDefault = Constrain(mDefault);
    mValue.store(mDefault);
}

int IParam::NSteps() const {
    if (mKind == EKind::kList) return NDisplayTexts() - 1;
    return mWhole ? static_cast<int>(std::lround(mMax - mMin)) : 0;
}

double IParam::Constrain(double v) const {
    if (std::isnan(v)) return v;
    // Snaps to multiples of the step counted from zero, not from mMin. Clamping comes last because
    // rounding can leave the range: in a three-item list 2.6 becomes 3, then 2.
    if (Stepped()) v = mStep * std::round(v / mStep);
    return std::clamp(v, mMin, mMax);
}

void IParam::Set(double plain) {
    if (std::isnan(plain)) return;
    mValue.store(Constrain(plain), std::memory_order_relaxed);
}

double IParam::ToNormalized(double plain) const {
    const double v = Constrain(plain);
    if (std::isnan(v)) return v;
    double n;
    if (mShape == EShape::kExponential)
        n = (std::log(v) - mExpA) / mExpB;
    else
        n = mMax > mMin ? (v - mMin) / (mMax - mMin) : 0.0;
    return std::clamp(n, 0.0, 1.0);
}

double IParam::FromNormalized(double n) const {
    if (std::isnan(n)) return n;
    n = std::clamp(n, 0.0, 1.0);  // infinities end at the range ends
    const double v = mShape == EShape::kExponential ? std::exp(mExpA + n * mExpB) : mMin + n * (mMax - mMin);
    // Stepped parameters land on a real step here: four items at 0.5 give 1.5, then index 2.
    return Constrain(v);
}

std::string IParam::ValueToText(double plain) const {
    if (mKind == EKind::kList) {
        const double v = Constrain(plain);
        const int i = std::isnan(v) ? 0 : static_cast<int>(v);
        return i >= 0 && i < NDisplayTexts() ? mTexts[i] : std::string();
    }
    std::string s = mDecimals == 0 ? std::to_string(static_cast<int>(std::lround(plain))) : FixedText(plain, mDecimals);
    // A value that rounds to zero is shown without a sign.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

namespace {

// Host text boxes hand over what the user typed: surrounding blanks and any case.
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool SameText(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

bool IParam::TextToValue(const std::string& text, double& plain) const {
    const std::string_view typed = Trimmed(text);
    // Texts are tried before numbers; among equal texts the lowest index wins.
    for (int i = 0; i < NDisplayTexts(); ++i) {
        if (SameText(typed, Trimmed(mTexts[i]))) {
            plain = i;
            return true;
        }
    }
    if (mKind == EKind::kList) return false;
    double v = 0;
    if (!ReadLeadingNumber(typed, v)) return false;
    plain = Constrain(v);
    return true;
}

}  // namespace iplug
