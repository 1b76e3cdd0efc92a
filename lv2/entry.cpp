// The LV2 plug-ins' descriptors, one per plug-in of the bundle: thin calls into Instance.
#include <lv2/core/lv2.h>

#include <cstring>
#include <iterator>

#include "lv2/instance.h"

namespace orvel::lv2 {
namespace {

// The handle is the very Instance pointer that Create returned, so the cast back from void* must
// name Instance, not its IPlugHost base.
Instance* Of(LV2_Handle h) { return static_cast<Instance*>(h); }

LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double rate, const char*, const LV2_Feature* const* features) {
    // All descriptors share this function: the URI picks the Plugin, and a null or unknown one
    // yields a null handle.
    const Plugin* plugin = PluginByUri(descriptor ? descriptor->URI : nullptr);
    // The plug-in's own limits decide which rates it takes.
    return plugin ? Instance::Create(*plugin, rate, features) : nullptr;
}

void ConnectPort(LV2_Handle h, uint32_t port, void* data) { Of(h)->Connect(port, data); }
void Activate(LV2_Handle h) { Of(h)->Activate(); }
void Run(LV2_Handle h, uint32_t frames) { Of(h)->Run(frames); }
void Deactivate(LV2_Handle h) { Of(h)->Deactivate(); }
// Create made the instance with new; its destructor unlinks the UI before it stops the core's idle
// work.
void Cleanup(LV2_Handle h) { delete Of(h); }
InlineDisplaySurface* RenderStrip(LV2_Handle h, uint32_t maxWidth, uint32_t maxHeight) {
    return Of(h)->RenderStrip(maxWidth, maxHeight);
}
constexpr InlineDisplayInterface kInlineDisplay{&RenderStrip};

const void* ExtensionData(const char* uri) {
    return uri && std::strcmp(uri, kInlineDisplayInterfaceUri) == 0 ? &kInlineDisplay : nullptr;
}

constexpr LV2_Descriptor DescriptorOf(const Plugin& p) {
    return {p.uri, &Instantiate, &ConnectPort, &Activate, &Run, &Deactivate, &Cleanup, &ExtensionData};
}

const LV2_Descriptor kDescriptors[] = {DescriptorOf(kPlugins[0]), DescriptorOf(kPlugins[1]), DescriptorOf(kPlugins[2]),
                                       DescriptorOf(kPlugins[3])};
// A plug-in added to kPlugins without an entry above stops the build here.
static_assert(std::size(kDescriptors) == std::size(kPlugins));

}  // namespace
}  // namespace orvel::lv2

// Hosts count up from 0 until they get null: 0 to 3 give descriptors, 4 ends the list.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index < std::size(orvel::lv2::kDescriptors) ? &orvel::lv2::kDescriptors[index] : nullptr;
}
