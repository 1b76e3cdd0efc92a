// The host parameters, each described once: id, name, symbol, kind, range, default, step,
// unit, texts, shape and the engine field it feeds. The VST 3 parameters, the engine copy,
// the editor's rows and any format that describes its ports at build time derive from it.
// Standard library only, so a build-time program can read it without the engine.
#pragma once

#include <cstddef>
#include <span>

namespace orvel {

// One row per parameter, in id order. Two row forms:
//   LIST(id, name, symbol, engine field, default, texts...)   values 0..n-1, step 1
//   CONTINUOUS(id, name, symbol, engine field, default, min, max, step, unit, shape)
// The symbol is lower-case and stable: formats that address ports by name keep it forever.
// The engine field is the CompressorEngine member the value is copied to.
#define ORVEL_PARAMETERS(LIST, CONTINUOUS)                                                                            \
    LIST(kType, "Type", "type", type, 0, "Opto", "VCA")                                                               \
    CONTINUOUS(kThreshold, "Threshold", "threshold", threshold, -18, -60, 0, 0.1, "dB", kLinear)                      \
    LIST(kRatio, "Ratio", "ratio", ratio, 4, "1:1", "1.5:1", "2:1", "3:1", "4:1", "6:1", "8:1", "12:1", "20:1",       \
         "inf:1")                                                                                                     \
    LIST(kAttack, "Attack", "attack", attack, 5, "Fast 1 (50us)", "Fast 2 (200us)", "Fast 3 (800us)", "1/1024",       \
         "1/512", "1/256", "1/128", "1/64", "1/32", "1/16")                                                           \
    LIST(kAttackModifier, "Attack Modifier", "attack_modifier", attackModifier, 0, "straight", "dotted", "triplet")   \
    LIST(kRelease, "Release", "release", release, 4, "1/128", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1")     \
    LIST(kReleaseModifier, "Release Modifier", "release_modifier", releaseModifier, 0, "straight", "dotted",          \
         "triplet")                                                                                                   \
    CONTINUOUS(kColor, "Color", "color", color, 30, 0, 100, 1, "%", kLinear)                                          \
    CONTINUOUS(kMix, "Mix", "mix", mix, 100, 0, 100, 1, "%", kLinear)                                                 \
    CONTINUOUS(kSidechainHpf, "Sidechain HPF", "sidechain_hpf", sidechainHpf, 80, 0, 300, 1, "Hz", kLinear)           \
    LIST(kSidechainSource, "Sidechain Source", "sidechain_source", sidechainSource, 0, "internal",                    \
         "external (ch 3/4)")                                                                                         \
    LIST(kAutoGain, "Auto Gain", "auto_gain", autoGain, 1, "off", "on")                                               \
    /* "Output"; named apart from the interface's kOutput bus direction */                                            \
    CONTINUOUS(kOutputLevel, "Output", "output", output, 0, -12, 12, 0.1, "dB", kLinear)                              \
    CONTINUOUS(kStereoLink, "Stereo Link", "stereo_link", stereoLink, 100, 0, 100, 1, "%", kLinear)                   \
    LIST(kAutoRelease, "Auto Release (VCA only)", "auto_release", autoRelease, 0, "off", "on")                        \
    LIST(kTimeMode, "Time Mode", "time_mode", timeMode, 0, "Sync", "ms")                                              \
    CONTINUOUS(kAttackMs, "Attack ms (fallback)", "attack_ms", attackMs, 10, 0.05, 200, 0.01, "ms", kExponential)     \
    CONTINUOUS(kReleaseMs, "Release ms (fallback)", "release_ms", releaseMs, 200, 20, 2000, 0.01, "ms", kExponential) \
    LIST(kOversampling, "Oversampling (Color)", "oversampling", oversampling, 0, "2x", "4x")                          \
    LIST(kSidechainHpfSlope, "Sidechain HPF Slope", "sidechain_hpf_slope", sidechainHpfSlope, 1, "6 dB/oct",          \
         "12 dB/oct", "18 dB/oct", "24 dB/oct")                                                                       \
    CONTINUOUS(kLearnTargetGr, "Learn Target GR", "learn_target_gr", learnTargetGr, 3, 1, 12, 0.5, "dB", kLinear)     \
    LIST(kHarmonics, "Harmonics", "harmonics", harmonics, 0, "type", "even (H2)", "odd (H3)")

// The parameter ids, which are also the host's parameter ids and the state's order.
enum EParam : int {
#define ORVEL_PARAMETER_ID(id, ...) id,
    ORVEL_PARAMETERS(ORVEL_PARAMETER_ID, ORVEL_PARAMETER_ID)
#undef ORVEL_PARAMETER_ID
        kNumParams
};

struct ParameterDescription {
    enum class Kind { kList, kContinuous };
    // Exponential: the host's 0..1 maps to the range logarithmically (times in ms).
    enum class Shape { kLinear, kExponential };

    EParam id;
    const char* name;
    const char* symbol;
    Kind kind;
    double minValue, maxValue, defaultValue, step;
    const char* unit;
    Shape shape;
    std::span<const char* const> texts;  // one per value of a list; empty for continuous ones
    const char* engineField;             // the CompressorEngine member's name
};

namespace parameter_texts {
#define ORVEL_LIST_TEXTS(id, name, symbol, field, def, ...) inline constexpr const char* id[] = {__VA_ARGS__};
#define ORVEL_NO_TEXTS(...)
ORVEL_PARAMETERS(ORVEL_LIST_TEXTS, ORVEL_NO_TEXTS)
#undef ORVEL_LIST_TEXTS
#undef ORVEL_NO_TEXTS
}  // namespace parameter_texts

constexpr ParameterDescription ListRow(EParam id, const char* name, const char* symbol, const char* field,
                                       double defaultValue, std::span<const char* const> texts) {
    return {.id = id,
            .name = name,
            .symbol = symbol,
            .kind = ParameterDescription::Kind::kList,
            .minValue = 0,
            .maxValue = static_cast<double>(texts.size()) - 1,
            .defaultValue = defaultValue,
            .step = 1,
            .unit = "",
            .shape = ParameterDescription::Shape::kLinear,
            .texts = texts,
            .engineField = field};
}

constexpr ParameterDescription ContinuousRow(EParam id, const char* name, const char* symbol, const char* field,
                                             double defaultValue, double minValue, double maxValue, double step,
                                             const char* unit, ParameterDescription::Shape shape) {
    return {.id = id,
            .name = name,
            .symbol = symbol,
            .kind = ParameterDescription::Kind::kContinuous,
            .minValue = minValue,
            .maxValue = maxValue,
            .defaultValue = defaultValue,
            .step = step,
            .unit = unit,
            .shape = shape,
            .texts = {},
            .engineField = field};
}

inline constexpr ParameterDescription kParameters[kNumParams] = {
#define ORVEL_LIST_ROW(id, name, symbol, field, def, ...) ListRow(id, name, symbol, #field, def, parameter_texts::id),
#define ORVEL_CONTINUOUS_ROW(id, name, symbol, field, def, lo, hi, step, unit, shape) \
    ContinuousRow(id, name, symbol, #field, def, lo, hi, step, unit, ParameterDescription::Shape::shape),
    ORVEL_PARAMETERS(ORVEL_LIST_ROW, ORVEL_CONTINUOUS_ROW)
#undef ORVEL_LIST_ROW
#undef ORVEL_CONTINUOUS_ROW
};

}  // namespace orvel
