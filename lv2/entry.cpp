// The LV2 plug-in's descriptor: thin calls into Instance.
#include <lv2/core/lv2.h>

#include "lv2/instance.h"

namespace orvel::lv2 {
namespace {

// The handle is the very pointer Instantiate returned, so casting it back is exact.
Instance* Of(LV2_Handle h) { return static_cast<Instance*>(h); }

// A null result tells the host that no instance could be made.
LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    // The plug-in's own limits decide which rates it takes.
    return Instance::Create(rate, features);
}

void ConnectPort(LV2_Handle h, uint32_t port, void* data) { Of(h)->Connect(port, data); }
void Activate(LV2_Handle h) { Of(h)->Activate(); }
void Run(LV2_Handle h, uint32_t frames) { Of(h)->Run(frames); }
void Deactivate(LV2_Handle h) { Of(h)->Deactivate(); }
// The host owns the instance from Instantiate until here.
void Cleanup(LV2_Handle h) { delete Of(h); }
const void* ExtensionData(const char*) { return nullptr; }

// Initialised by position, so the order must follow the fields of LV2_Descriptor.
const LV2_Descriptor kDescriptor{kPluginUri, &Instantiate, &ConnectPort, &Activate,
                                 &Run,       &Deactivate,  &Cleanup,     &ExtensionData};

}  // namespace
}  // namespace orvel::lv2

// Hosts count up from 0 until they get null, so they find one plug-in here.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &orvel::lv2::kDescriptor : nullptr;
}
