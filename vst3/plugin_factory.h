#pragma once
// The module's class factory: the classes a module registers, their info for
// host scans, instance creation, and the host context a host may hand over.

#include <mutex>
#include <vector>

#include "vst3/factory.h"
#include "vst3/ptr.h"
#include "vst3/ref_counted.h"

namespace vst3 {

class CPluginFactory final : public RefCounted<IPluginFactory3> {
public:
    // Makes one new instance and returns it with one reference, or null on
    // failure. `context` is the pointer given at registration.
    using CreateFunction = FUnknown* (*)(void* context);

    // Starts with one reference, which the module hands to the first caller
    // of GetPluginFactory.
    explicit CPluginFactory(const PFactoryInfo& info);

    // Stores a copy whose text fields are zero-terminated and zero-filled.
    // Refused (false) without a create function or for a class id already taken.
    // Register everything before the factory is handed out: the class list
    // itself is not locked.
    bool registerClass(const PClassInfo2& info, CreateFunction create, void* context = nullptr);

    // The context of the latest setHostContext, or null. On Linux it may offer
    // Linux::IRunLoop.
    IPtr<FUnknown> hostContext() const;

    tresult VST3_API getFactoryInfo(PFactoryInfo* info) override;
    int32 VST3_API countClasses() override;
    tresult VST3_API getClassInfo(int32 index, PClassInfo* info) override;
    tresult VST3_API createInstance(FIDString cid, FIDString iid, void** obj) override;
    tresult VST3_API getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult VST3_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult VST3_API setHostContext(FUnknown* context) override;

private:
    struct ClassEntry {
        PClassInfo2 info;
        CreateFunction create;
        void* context;
    };

    ~CPluginFactory() override = default;
    const ClassEntry* entry(int32 index) const;

    PFactoryInfo factoryInfo_;
    std::vector<ClassEntry> classes_;
    mutable std::mutex hostContextMutex_;  // hosts may set it while instances read it
    IPtr<FUnknown> hostContext_;
};

}  // namespace vst3
