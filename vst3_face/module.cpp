// The VST 3 module's entry points and its class factory: every class the plug-in offers.
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "framework/plugin_class.h"
#include "vst3/plugin_factory.h"
#include "vst3/strings.h"
#include "vst3_face/plug_vst3.h"

namespace {

int gLoadCount = 0;
vst3::CPluginFactory* gFactory = nullptr;

vst3::FUnknown* CreateInstance(void* context) {
    const auto& cls = *static_cast<const iplug::PluginClass*>(context);
    // Instances are constructed one at a time, process-wide.
    static std::mutex creationLock;
    std::lock_guard lock(creationLock);
    std::unique_ptr<iplug::IPlug> core(cls.create());
    if (!core) return nullptr;
    auto* plugin = new (std::nothrow) iplug::IPlugVST3(std::move(core));
    return plugin ? static_cast<vst3::IAudioProcessor*>(plugin) : nullptr;
}

vst3::IPtr<vst3::FUnknown> FactoryHostContext() {
    return gFactory ? gFactory->hostContext() : vst3::IPtr<vst3::FUnknown>();
}

vst3::PClassInfo2 ClassInfo(const iplug::PluginClass& cls) {
    vst3::PClassInfo2 info{};
    vst3::FUID(cls.id[0], cls.id[1], cls.id[2], cls.id[3]).toTUID(info.cid);
    info.cardinality = vst3::PClassInfo::kManyInstances;
    vst3::copyToChar8(vst3::kVstAudioEffectClass, info.category);
    vst3::copyToChar8(cls.name, info.name);
    info.classFlags = vst3::kSimpleModeSupported;
    vst3::copyToChar8(cls.categories, info.subCategories);
    vst3::copyToChar8("", info.vendor);  // hosts take the factory's vendor
    vst3::copyToChar8(cls.version, info.version);
    vst3::copyToChar8(vst3::kVstVersionString, info.sdkVersion);
    return info;
}

}  // namespace

extern "C" {

VST3_EXPORT bool InitDll() {
    ++gLoadCount;
    return true;
}

VST3_EXPORT bool ExitDll() {
    if (gLoadCount <= 0) return false;
    if (--gLoadCount == 0 && gFactory) {
        // The module's own reference: a later GetPluginFactory never sees a freed factory.
        iplug::SetModuleHostContextSource(nullptr);
        std::exchange(gFactory, nullptr)->release();
    }
    return true;
}

VST3_EXPORT vst3::IPluginFactory* GetPluginFactory() {
    if (gFactory) {
        gFactory->addRef();
        return gFactory;
    }
    const auto classes = iplug::PluginClasses();
    if (classes.empty()) return nullptr;
    vst3::PFactoryInfo info{};
    vst3::copyToChar8(classes[0].vendor, info.vendor);
    vst3::copyToChar8(classes[0].vendorUrl, info.url);
    vst3::copyToChar8(classes[0].vendorEmail, info.email);
    info.flags = vst3::PFactoryInfo::kUnicode;
    auto* factory = new (std::nothrow) vst3::CPluginFactory(info);
    if (!factory) return nullptr;
    // Filled once per process.
    static const std::vector<vst3::PClassInfo2> infos = [&] {
        std::vector<vst3::PClassInfo2> all;
        for (const auto& cls : classes) all.push_back(ClassInfo(cls));
        return all;
    }();
    for (size_t i = 0; i < classes.size(); ++i)
        factory->registerClass(infos[i], &CreateInstance, const_cast<iplug::PluginClass*>(&classes[i]));
    gFactory = factory;
    gFactory->addRef();  // kept by the module until it unloads; the other one is the caller's
    iplug::SetModuleHostContextSource(&FactoryHostContext);
    return factory;
}

}  // extern "C"
