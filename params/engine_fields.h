// The engine field each host parameter feeds, as a member pointer: for code that has the
// engine. Expanded from the one parameter table.
#pragma once

#include "dsp/compressor_engine.h"
#include "params/parameter_table.h"

namespace orvel {

// By parameter id, for either class's table (the Pro ids extend the narrow ones).
inline constexpr double CompressorEngine::*kEngineFields[kNumProParams] = {
#define ORVEL_ENGINE_FIELD(id, name, symbol, field, ...) &CompressorEngine::field,
    ORVEL_PARAMETERS(ORVEL_ENGINE_FIELD, ORVEL_ENGINE_FIELD)
        ORVEL_PRO_PARAMETERS(ORVEL_ENGINE_FIELD, ORVEL_ENGINE_FIELD, ORVEL_ENGINE_FIELD)
#undef ORVEL_ENGINE_FIELD
};

}  // namespace orvel
