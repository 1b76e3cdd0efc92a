// The engine's modes and list values by name, and facts about the six compressor models that
// the engine and the editor both go by.
//
// The record stores every selector as a double; code reads one through ModeOf, which names
// the whole number the field holds (within 1e-5, as SelectorIs decides) and compares names,
// never bare numbers.
#pragma once

#include <cmath>

namespace orvel {

// The six characters by internal index; Type's two values select Opto and VCA.
enum class Model : int { kOpto = 0, kFet = 1, kVariMu = 2, kVca = 3, kDiode = 4, kStress = 5 };
inline constexpr int kNumModels = 6;

// Attack Modifier, Release Modifier and their Side copies.
enum class NoteModifier : int { kStraight = 0, kDotted = 1, kTriplet = 2 };
enum class TimeMode : int { kSync = 0, kMs = 1 };
enum class SidechainSource : int { kInternal = 0, kExternal = 1 };
enum class Oversampling : int { k2x = 0, k4x = 1 };
enum class HpfSlope : int { k6dB = 0, k12dB = 1, k18dB = 2, k24dB = 3 };
enum class Harmonics : int { kType = 0, kEven = 1, kOdd = 2 };
// msMode: L/R; M+S (both compressed, the Side with its own settings); Mid only; Side only.
enum class MsMode : int { kLeftRight = 0, kMidSide = 1, kMidOnly = 2, kSideOnly = 3 };
enum class MsListen : int { kOff = 0, kMid = 1, kSide = 2 };
// What the output carries: the compressor's output, the key after the sidechain high-pass, or
// what the compression takes away (dry minus compressed, before make-up and mix).
enum class Listen : int { kOff = 0, kKey = 1, kDelta = 2 };
// Where the accent falls: every beat, the bar's first beat, beats 2 and 4.
enum class AccentTarget : int { kBeats = 0, kBar1 = 1, kTwoAndFour = 2 };
enum class DetectorMode : int { kPeak = 0, kRms = 1, kPeakTimesRms = 2 };
// What the editor's Learn line shows.
enum class LearnState : int { kIdle = 0, kListening = 1, kThresholdSet = 2, kNoSignal = 3 };

// The value a selector field holds as its mode: the whole number within 1e-5 of it, or no mode
// at all (a value no enumerator has, -1) when it is not that close to one.
// Rounded by a conversion to int, not std::floor: on x86-64's baseline that is a library call,
// and the signal path reads modes every frame.
template <typename Mode>
inline Mode ModeOf(double value) {
    if (!(std::fabs(value) < 1e6)) return static_cast<Mode>(-1);  // NaN and infinities too
    const int k = static_cast<int>(value < 0 ? value - 0.5 : value + 0.5);
    return std::fabs(value - k) < 1e-5 ? static_cast<Mode>(k) : static_cast<Mode>(-1);
}

// The stored form of a mode.
template <typename Mode>
constexpr double ValueOf(Mode m) {
    return static_cast<double>(static_cast<int>(m));
}

// The model a Type value selects: the two-type form offers Opto and VCA only.
inline double ModelOfType(double type, bool twoTypeMode) {
    if (twoTypeMode) return std::fabs(type) < 1e-5 ? ValueOf(Model::kOpto) : ValueOf(Model::kVca);
    if (!(type >= 0)) return ValueOf(Model::kOpto);
    if (type >= ValueOf(Model::kStress)) return ValueOf(Model::kStress);
    return std::floor(type + 0.5);
}

// Attack indices 0..2 are the "Fast" attacks; FET, VCA and Stress offer them, the others
// begin at the first note value.
inline constexpr int kFirstNoteAttack = 3;
inline bool HasFastAttacks(double model) {
    const Model m = ModeOf<Model>(model);
    return m == Model::kFet || m == Model::kVca || m == Model::kStress;
}

}  // namespace orvel
