// The module's entry points and its class factory.
#include <mutex>
#include <new>
#include <utility>

#include "plugin/identity.h"
#include "plugin/orvel_comp.h"
#include "vst3/plugin_factory.h"
#include "vst3/strings.h"

namespace {

int gLoadCount = 0;
vst3::CPluginFactory* gFactory = nullptr;

vst3::FUnknown* CreateInstance(void*) {
    // Instances are constructed one at a time, process-wide.
    static std::mutex creationLock;
    std::lock_guard lock(creationLock);
    try {
        auto* plugin = new orvel::OrvelComp();
        return static_cast<vst3::IAudioProcessor*>(plugin);
    } catch (...) {
        return nullptr;
    }
}

vst3::IPtr<vst3::FUnknown> FactoryHostContext() {
    return gFactory ? gFactory->hostContext() : vst3::IPtr<vst3::FUnknown>();
}

vst3::PClassInfo2 ClassInfo() {
    vst3::PClassInfo2 info{};
    orvel::kClassId.toTUID(info.cid);
    info.cardinality = vst3::PClassInfo::kManyInstances;
    vst3::copyToChar8(vst3::kVstAudioEffectClass, info.category);
    vst3::copyToChar8(orvel::kPluginName, info.name);
    info.classFlags = vst3::kSimpleModeSupported;
    vst3::copyToChar8(orvel::kSubCategories, info.subCategories);
    vst3::copyToChar8("", info.vendor);  // hosts take the factory's vendor
    vst3::copyToChar8(orvel::kVersionText, info.version);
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
    vst3::PFactoryInfo info{};
    vst3::copyToChar8(orvel::kMfrName, info.vendor);
    vst3::copyToChar8(orvel::kMfrUrl, info.url);
    vst3::copyToChar8(orvel::kMfrEmail, info.email);
    info.flags = vst3::PFactoryInfo::kUnicode;
    auto* factory = new (std::nothrow) vst3::CPluginFactory(info);
    if (!factory) return nullptr;
    static const vst3::PClassInfo2 classInfo = ClassInfo();  // filled once per process
    factory->registerClass(classInfo, &CreateInstance, nullptr);
    gFactory = factory;
    gFactory->addRef();  // kept by the module until it unloads; the other one is the caller's
    iplug::SetModuleHostContextSource(&FactoryHostContext);
    return factory;
}

}  // extern "C"
