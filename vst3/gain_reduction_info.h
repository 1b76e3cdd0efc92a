// The gain-reduction interface mixers read: a host that knows it shows the plug-in's gain
// reduction in its channel strip, asking the edit controller now and then from its UI
// thread. Not part of the SDK; its identifier and its one slot are the binary interface.
#pragma once

#include "vst3/base.h"

namespace vst3 {

class IGainReductionInfo : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x8E3C292C, 0x95924F9D, 0xB2590B1E, 0x100E4198};

    // The gain reduction now: 0 (none) or a negative figure in dB, shown as it is; 0 while
    // bypassed.
    virtual double VST3_API getGainReductionValueInDb() = 0;
};

}  // namespace vst3
