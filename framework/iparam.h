// A host-automatable parameter: plain value in its own units, atomic, with its
// range, shape, step and display texts.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace iplug {

class IParam {
public:
    enum class EKind { kList, kContinuous };
    enum class EShape { kLinear, kExponential };

    // List parameter: values 0..n-1, step 1, one text per value.
    void InitEnum(const char* name, int defaultIndex, std::vector<std::string> texts);
    // Whole numbers from min to max, shown as numbers: stepped, one step per number.
    void InitInt(const char* name, int defaultValue, int min, int max, const char* label = "");
    // Continuous parameter: the step only sets the decimals shown.
    void InitDouble(const char* name, double defaultValue, double min, double max, double step, const char* label = "",
                    EShape shape = EShape::kLinear);

    const std::string& Name() const { return mName; }
    const std::string& Label() const { return mLabel; }
    EKind Kind() const { return mKind; }
    EShape Shape() const { return mShape; }
    double Min() const { return mMin; }
    double Max() const { return mMax; }
    double Step() const { return mStep; }
    double Default() const { return mDefault; }
    bool Stepped() const { return mKind == EKind::kList || mWhole; }
    // Offered to the host for automation and modulation (a setting that changes the latency
    // is not).
    bool Automatable() const { return mAutomatable; }
    void SetAutomatable(bool automatable) { mAutomatable = automatable; }
    int Decimals() const { return mDecimals; }
    // Steps the host sees: n-1 for lists, max-min for whole numbers, 0 for continuous parameters.
    int NSteps() const;
    int NDisplayTexts() const { return static_cast<int>(mTexts.size()); }
    const std::string& DisplayText(int i) const { return mTexts[i]; }

    double Value() const { return mValue.load(std::memory_order_relaxed); }
    // Constrains and stores. NaN leaves the value as it is; infinities clamp to the range ends.
    void Set(double plain);
    void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }
    double GetNormalized() const { return ToNormalized(Value()); }
    double DefaultNormalized() const { return ToNormalized(mDefault); }

    // Snap (stepped parameters) and clamp; NaN is returned as it is.
    double Constrain(double plain) const;
    double ToNormalized(double plain) const;
    double FromNormalized(double normalized) const;

    // What the host shows for a plain value.
    std::string ValueToText(double plain) const;
    std::string DisplayValue() const { return ValueToText(Value()); }
    // A display text (any case, blanks around it ignored), or for continuous parameters a
    // decimal number. False when the text is neither; the value is then left alone.
    bool TextToValue(const std::string& text, double& plain) const;

private:
    std::string mName, mLabel;
    EKind mKind = EKind::kContinuous;
    EShape mShape = EShape::kLinear;
    bool mWhole = false;  // InitInt
    bool mAutomatable = true;
    double mMin = 0, mMax = 1, mStep = 1, mDefault = 0;
    double mExpA = 0, mExpB = 1;  // exponential shape: plain = exp(a + n b)
    int mDecimals = 0;
    std::vector<std::string> mTexts;
    std::atomic<double> mValue{0};
};

}  // namespace iplug
