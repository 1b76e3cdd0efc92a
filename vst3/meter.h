// Orvel-comp's own read-only meter interface, beside the standard ones: what
// the editor's gain-reduction meter reads, for tools that drive the plug-in as
// a host does. Its identifier is ours alone, so other hosts never ask for it;
// the component answers it in queryInterface.
#pragma once

#include "vst3/base.h"

namespace vst3 {

class IGainReductionMeter : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x65C6F024, 0x32A64DAA, 0x8F1014B1, 0x861B2053};

    // The largest gain reduction of the last block processed, in dB (0 or more).
    virtual double VST3_API lastBlockGainReductionDb() = 0;
};

}  // namespace vst3
