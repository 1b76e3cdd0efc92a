#pragma once
// The module's class factory: IPluginFactory, 2 and 3 and their info records.
// These records use the compiler's default packing (no VST3_ALIGN_PUSH), which is
// natural layout on every 64-bit target.

#include "vst3/base.h"

namespace vst3 {

struct PFactoryInfo {
    enum FactoryFlags : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,  // class list may change; hosts must not cache it
        kLicenseCheck = 1 << 1,        // deprecated, ignored
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4,
    };
    static constexpr int32 kURLSize = 256;
    static constexpr int32 kEmailSize = 128;
    static constexpr int32 kNameSize = 64;

    char8 vendor[kNameSize];
    char8 url[kURLSize];
    char8 email[kEmailSize];
    int32 flags;
};

struct PClassInfo {
    static constexpr int32 kManyInstances = 0x7FFFFFFF;
    static constexpr int32 kCategorySize = 32;
    static constexpr int32 kNameSize = 64;

    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];
};

struct PClassInfo2 {
    static constexpr int32 kCategorySize = PClassInfo::kCategorySize;
    static constexpr int32 kNameSize = PClassInfo::kNameSize;
    static constexpr int32 kVendorSize = 64;
    static constexpr int32 kVersionSize = 64;
    static constexpr int32 kSubCategoriesSize = 128;

    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];  // parts joined by '|', e.g. "Fx|Dynamics"
    char8 vendor[kVendorSize];                // empty: hosts show the factory's vendor
    char8 version[kVersionSize];
    char8 sdkVersion[kVersionSize];
};

// Same as PClassInfo2, but the display texts are UTF-16; category and
// sub-categories stay 8-bit.
struct PClassInfoW {
    static constexpr int32 kCategorySize = PClassInfo::kCategorySize;
    static constexpr int32 kNameSize = PClassInfo::kNameSize;
    static constexpr int32 kVendorSize = PClassInfo2::kVendorSize;
    static constexpr int32 kVersionSize = PClassInfo2::kVersionSize;
    static constexpr int32 kSubCategoriesSize = PClassInfo2::kSubCategoriesSize;

    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char16 name[kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];
    char16 vendor[kVendorSize];
    char16 version[kVersionSize];
    char16 sdkVersion[kVersionSize];
};

static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
static_assert(offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320 &&
              offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
static_assert(offsetof(PClassInfo, cardinality) == 16 && offsetof(PClassInfo, category) == 20 &&
              offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
static_assert(offsetof(PClassInfo2, classFlags) == 116 && offsetof(PClassInfo2, subCategories) == 120 &&
              offsetof(PClassInfo2, vendor) == 248 && offsetof(PClassInfo2, version) == 312 &&
              offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4);
static_assert(offsetof(PClassInfoW, name) == 52 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
              offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568);

// PClassInfo2::classFlags of an audio effect class.
enum ComponentFlags : uint32 {
    kDistributable = 1 << 0,  // processor and controller may run on different machines
    kSimpleModeSupported = 1 << 1,
};

inline constexpr int32 kDefaultFactoryFlags = PFactoryInfo::kUnicode;

inline constexpr const char8* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char8* kVstComponentControllerClass = "Component Controller Class";
inline constexpr const char8* kVstVersionString = "VST 3.8.1";

namespace PlugType {
inline constexpr const char8* kFx = "Fx";
inline constexpr const char8* kFxDynamics = "Fx|Dynamics";
inline constexpr const char8* kStereo = "Stereo";
}  // namespace PlugType

class IPluginFactory : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F};

    virtual tresult VST3_API getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 VST3_API countClasses() = 0;
    virtual tresult VST3_API getClassInfo(int32 index, PClassInfo* info) = 0;
    // Both ids are raw 16-byte identifiers; the caller owns the returned reference.
    virtual tresult VST3_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
public:
    using ParentInterface = IPluginFactory;
    static constexpr FUID iid{0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB};

    virtual tresult VST3_API getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    using ParentInterface = IPluginFactory2;
    static constexpr FUID iid{0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931};

    virtual tresult VST3_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    // On Linux the context may offer Linux::IRunLoop.
    virtual tresult VST3_API setHostContext(FUnknown* context) = 0;
};

}  // namespace vst3
