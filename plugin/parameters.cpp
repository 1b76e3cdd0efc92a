/*
 * Turns one row of the parameter table into a host parameter: list rows become enums over their
 * texts, all others become doubles with a linear or exponential shape.
 */
#include "plugin/parameters.h"

#include <string>
#include <vector>

namespace orvel {

using iplug::IParam;

void InitParameter(int index, IParam& p) {
    // An index outside 0 to kNumParams - 1 leaves the parameter untouched and the table unread.
    if (index < 0 || index >= kNumParams) return;
    const ParameterDescription& info = kParameters[index];
    if (info.kind == ParameterDescription::Kind::kList) {
        p.InitEnum(info.name, static_cast<int>(info.defaultValue),
                   std::vector<std::string>(info.texts.begin(), info.texts.end()));
        return;
    }
    const auto shape = info.shape == ParameterDescription::Shape::kExponential ? IParam::EShape::kExponential
                                                                               : IParam::EShape::kLinear;
    p.InitDouble(info.name, info.defaultValue, info.minValue, info.maxValue, info.step, info.unit, shape);
}

}  // namespace orvel
