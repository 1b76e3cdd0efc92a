/*
 * Turns one row of a parameter table into a framework parameter, with one initialiser for each
 * kind of value.
 */
#include "plugin/parameters.h"

#include <string>
#include <vector>

namespace orvel {

using iplug::IParam;

void InitParameter(const ParameterDescription& info, IParam& p) {
    p.SetAutomatable(info.automatable);
    // A list takes its range from the number of texts, not from minValue and maxValue; its default
    // is the index of an entry.
    if (info.kind == ParameterDescription::Kind::kList) {
        p.InitEnum(info.name, static_cast<int>(info.defaultValue),
                   std::vector<std::string>(info.texts.begin(), info.texts.end()));
        return;
    }
    if (info.kind == ParameterDescription::Kind::kInteger) {
        p.InitInt(info.name, static_cast<int>(info.defaultValue), static_cast<int>(info.minValue),
                  static_cast<int>(info.maxValue), info.unit);
        return;
    }
    const auto shape = info.shape == ParameterDescription::Shape::kExponential ? IParam::EShape::kExponential
                                                                               : IParam::EShape::kLinear;
    // The continuous kind is what remains here, and the only one to use the row's step and shape.
    p.InitDouble(info.name, info.defaultValue, info.minValue, info.maxValue, info.step, info.unit, shape);
}

}  // namespace orvel
