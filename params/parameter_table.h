// The host parameters, each described once: id, name, symbol, kind, range, default, step,
// unit, texts, shape and the engine field it feeds. The VST 3 parameters, the engine copy,
// the editor's rows and any format that describes its ports at build time derive from it.
// Standard library only, so a build-time program can read it without the engine.
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace orvel {

// Texts two rows share (a parameter and its Side copy).
#define ORVEL_RATIO_TEXTS "1:1", "1.5:1", "2:1", "3:1", "4:1", "6:1", "8:1", "12:1", "20:1", "inf:1"
#define ORVEL_ATTACK_TEXTS \
    "Fast 1 (50us)", "Fast 2 (200us)", "Fast 3 (800us)", "1/1024", "1/512", "1/256", "1/128", "1/64", "1/32", "1/16"
#define ORVEL_RELEASE_TEXTS "1/128", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1"

// One row per parameter, in id order. Two row forms:
//   LIST(id, name, symbol, engine field, default, texts...)   values 0..n-1, step 1
//   CONTINUOUS(id, name, symbol, engine field, default, min, max, step, unit, shape)
// The symbol is lower-case and stable: formats that address ports by name keep it forever.
// The engine field is the CompressorEngine member the value is copied to.
#define ORVEL_PARAMETERS(LIST, CONTINUOUS)                                                                            \
    LIST(kType, "Type", "type", type, 0, "Opto", "VCA")                                                               \
    CONTINUOUS(kThreshold, "Threshold", "threshold", threshold, -18, -60, 0, 0.1, "dB", kLinear)                      \
    LIST(kRatio, "Ratio", "ratio", ratio, 4, ORVEL_RATIO_TEXTS)                                                       \
    LIST(kAttack, "Attack", "attack", attack, 5, ORVEL_ATTACK_TEXTS)                                                  \
    LIST(kAttackModifier, "Attack Modifier", "attack_modifier", attackModifier, 0, "straight", "dotted", "triplet")   \
    LIST(kRelease, "Release", "release", release, 4, ORVEL_RELEASE_TEXTS)                                             \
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

// The Pro class's parameters after the 22: the engine's settings the narrow class keeps to
// the editor. Ids and symbols are appended, never renumbered. A third row form:
//   INTEGER(id, name, symbol, engine field, default, min, max)   whole numbers, no texts
#define ORVEL_PRO_PARAMETERS(LIST, CONTINUOUS, INTEGER)                                                              \
    LIST(kTypeOption, "All-Button / Nuke", "type_option", typeOption, 0, "off", "on")                                \
    CONTINUOUS(kAnalogAmount, "Analog", "analog_amount", analogAmount, 5, 0, 100, 1, "%", kLinear)                   \
    INTEGER(kAnalogUnit, "Analog Unit", "analog_unit", analogUnit, 1, 1, 16)                                         \
    LIST(kMains60Hz, "Mains", "mains", mains60Hz, 0, "50 Hz", "60 Hz")                                               \
    LIST(kGroove, "Groove Release", "groove", groove, 0, "off", "on")                                                \
    CONTINUOUS(kSwing, "Swing", "swing", swing, 50, 50, 75, 1, "%", kLinear)                                         \
    CONTINUOUS(kAccent, "Accent", "accent", accent, 0, -6, 6, 0.1, "dB", kLinear)                                    \
    LIST(kAccentTarget, "Accent Target", "accent_target", accentTarget, 0, "beats", "bar 1", "2 + 4")                \
    LIST(kSoftClip, "Soft Clip", "soft_clip", softClip, 1, "off", "on")                                              \
    LIST(kMsMode, "M/S Mode", "ms_mode", msMode, 0, "L/R", "M + S", "Mid only", "Side only")                         \
    LIST(kMsListen, "M/S Listen", "ms_listen", msListen, 0, "off", "Mid", "Side")                                    \
    CONTINUOUS(kMidGain, "Mid Gain", "mid_gain", midGain, 0, -12, 12, 0.1, "dB", kLinear)                            \
    CONTINUOUS(kSideGain, "Side Gain", "side_gain", sideGain, 0, -12, 12, 0.1, "dB", kLinear)                        \
    CONTINUOUS(kSideThreshold, "Side Threshold", "side_threshold", sideThreshold, -18, -60, 0, 0.1, "dB", kLinear)   \
    LIST(kSideRatio, "Side Ratio", "side_ratio", sideRatio, 4, ORVEL_RATIO_TEXTS)                                    \
    LIST(kSideAttack, "Side Attack", "side_attack", sideAttack, 5, ORVEL_ATTACK_TEXTS)                               \
    LIST(kSideAttackModifier, "Side Attack Modifier", "side_attack_modifier", sideAttackModifier, 0, "straight",     \
         "dotted", "triplet")                                                                                        \
    LIST(kSideRelease, "Side Release", "side_release", sideRelease, 4, ORVEL_RELEASE_TEXTS)                          \
    LIST(kSideReleaseModifier, "Side Release Modifier", "side_release_modifier", sideReleaseModifier, 0, "straight", \
         "dotted", "triplet")                                                                                        \
    CONTINUOUS(kSideColor, "Side Color", "side_color", sideColor, 30, 0, 100, 1, "%", kLinear)                       \
    CONTINUOUS(kSideMix, "Side Mix", "side_mix", sideMix, 100, 0, 100, 1, "%", kLinear)                              \
    LIST(kKeyListen, "Key Listen", "key_listen", keyListen, 0, "off", "on")                                          \
    LIST(kDeltaListen, "Delta Listen", "delta_listen", deltaListen, 0, "off", "on")                                  \
    CONTINUOUS(kLookahead, "Lookahead", "lookahead", lookahead, 0, 0, 10, 0.1, "ms", kLinear)

// The parameter ids, which are also the host's parameter ids. The narrow class has the first
// kNumParams, the Pro class all kNumProParams.
enum EParam : int {
#define ORVEL_PARAMETER_ID(id, ...) id,
    ORVEL_PARAMETERS(ORVEL_PARAMETER_ID, ORVEL_PARAMETER_ID) kNumParams,
    kLastNarrowParam = kNumParams - 1,  // the Pro ids continue from kNumParams
    ORVEL_PRO_PARAMETERS(ORVEL_PARAMETER_ID, ORVEL_PARAMETER_ID, ORVEL_PARAMETER_ID)
#undef ORVEL_PARAMETER_ID
        kNumProParams
};

struct ParameterDescription {
    // Integer: whole numbers shown as numbers (no texts), stepped for the host.
    enum class Kind { kList, kContinuous, kInteger };
    // Exponential: the host's 0..1 maps to the range logarithmically (times in ms).
    enum class Shape { kLinear, kExponential };

    EParam id{};
    const char* name;
    const char* symbol;
    Kind kind;
    double minValue, maxValue, defaultValue, step;
    const char* unit;
    Shape shape;
    std::span<const char* const> texts;  // one per value of a list; empty for continuous ones
    const char* engineField;             // the CompressorEngine member's name
    // False for a setting that changes the latency, which hosts take only when they start
    // processing again: not offered for automation or modulation.
    bool automatable = true;
};

namespace parameter_texts {
#define ORVEL_LIST_TEXTS(id, name, symbol, field, def, ...) inline constexpr const char* id[] = {__VA_ARGS__};
#define ORVEL_NO_TEXTS(...)
ORVEL_PARAMETERS(ORVEL_LIST_TEXTS, ORVEL_NO_TEXTS)
ORVEL_PRO_PARAMETERS(ORVEL_LIST_TEXTS, ORVEL_NO_TEXTS, ORVEL_NO_TEXTS)
#undef ORVEL_LIST_TEXTS
#undef ORVEL_NO_TEXTS
// The Pro class's Type offers every model, in the engine's model order.
inline constexpr const char* kProType[] = {"Opto", "FET", "Vari-Mu", "VCA", "Diode", "Stress"};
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

constexpr ParameterDescription IntegerRow(EParam id, const char* name, const char* symbol, const char* field,
                                          double defaultValue, double minValue, double maxValue) {
    ParameterDescription row = ContinuousRow(id, name, symbol, field, defaultValue, minValue, maxValue, 1, "",
                                             ParameterDescription::Shape::kLinear);
    row.kind = ParameterDescription::Kind::kInteger;
    return row;
}

#define ORVEL_LIST_ROW(id, name, symbol, field, def, ...) ListRow(id, name, symbol, #field, def, parameter_texts::id),
#define ORVEL_CONTINUOUS_ROW(id, name, symbol, field, def, lo, hi, step, unit, shape) \
    ContinuousRow(id, name, symbol, #field, def, lo, hi, step, unit, ParameterDescription::Shape::shape),
#define ORVEL_INTEGER_ROW(id, name, symbol, field, def, lo, hi) IntegerRow(id, name, symbol, #field, def, lo, hi),

// The narrow class's table: 22 rows, unchanged forever.
inline constexpr ParameterDescription kParameters[kNumParams] = {
    ORVEL_PARAMETERS(ORVEL_LIST_ROW, ORVEL_CONTINUOUS_ROW)};

// The Pro class's table: the same rows with Type over all six models, then its own.
constexpr std::array<ParameterDescription, kNumProParams> MakeProParameters() {
    std::array<ParameterDescription, kNumProParams> table{};
    for (int i = 0; i < kNumParams; ++i) table[i] = kParameters[i];
    table[kType] = ListRow(kType, "Type", "type", "type", 0, parameter_texts::kProType);
    const ParameterDescription own[] = {ORVEL_PRO_PARAMETERS(ORVEL_LIST_ROW, ORVEL_CONTINUOUS_ROW, ORVEL_INTEGER_ROW)};
    for (int i = kNumParams; i < kNumProParams; ++i) table[i] = own[i - kNumParams];
    table[kLookahead].automatable = false;
    return table;
}
inline constexpr std::array<ParameterDescription, kNumProParams> kProParameters = MakeProParameters();

#undef ORVEL_LIST_ROW
#undef ORVEL_CONTINUOUS_ROW
#undef ORVEL_INTEGER_ROW

// The plug-in classes: the narrow one the behaviour describes, and the full edition.
enum class Edition { kNarrow, kPro };

constexpr std::span<const ParameterDescription> ParameterTable(Edition edition) {
    if (edition == Edition::kPro) return kProParameters;
    return kParameters;
}

}  // namespace orvel
