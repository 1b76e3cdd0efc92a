// The 22 host parameters: their ids (params/parameter_table.h) and how each is created.
#pragma once

#include "framework/iparam.h"
#include "params/parameter_table.h"

namespace orvel {

// Creates parameter `index` on `param` from its row of the parameter table.
void InitParameter(int index, iplug::IParam& param);

}  // namespace orvel
