// The class identifier as a VST 3 host asks the module's factory for it: for orvel, the
// benchmarks and the tests, which load the bundle as any host does. The plug-in does not
// include this.
#pragma once

#include "plugin/identity.h"
#include "vst3/base.h"

namespace orvel {

inline constexpr vst3::FUID kClassId{kClassIdWords[0], kClassIdWords[1], kClassIdWords[2], kClassIdWords[3]};
inline constexpr vst3::FUID kProClassId{kProClassIdWords[0], kProClassIdWords[1], kProClassIdWords[2],
                                        kProClassIdWords[3]};

}  // namespace orvel
