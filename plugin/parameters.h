// The host parameters: their ids (params/parameter_table.h) and how each is created.
#pragma once

#include "framework/iparam.h"
#include "params/parameter_table.h"

namespace orvel {

// Creates `param` from its row of a parameter table.
void InitParameter(const ParameterDescription& row, iplug::IParam& param);

}  // namespace orvel
