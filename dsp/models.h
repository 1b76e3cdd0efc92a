// Facts about the six compressor models that the engine and the editor both go by.
#pragma once

#include <cmath>

namespace orvel {

inline constexpr int kModelOpto = 0, kModelFet = 1, kModelVariMu = 2, kModelVca = 3, kModelDiode = 4, kModelStress = 5,
                     kNumModels = 6;

// The model a Type value selects: the two-type form offers Opto and VCA only.
inline double ModelOfType(double type, bool twoTypeMode) {
    if (twoTypeMode) return std::fabs(type) < 1e-5 ? kModelOpto : kModelVca;
    if (!(type >= 0)) return kModelOpto;
    if (type >= kModelStress) return kModelStress;
    return std::floor(type + 0.5);
}

// Attack indices 0..2 are the "Fast" attacks; FET, VCA and Stress offer them, the others
// begin at the first note value.
inline constexpr int kFirstNoteAttack = 3;
inline bool HasFastAttacks(double model) {
    const long m = std::lround(model);
    return m == kModelFet || m == kModelVca || m == kModelStress;
}

}  // namespace orvel
