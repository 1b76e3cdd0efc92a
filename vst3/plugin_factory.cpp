/*
 * Keeps a list of registered classes and answers the host's scan and creation calls from it. The
 * info calls look a class up by index and copy its stored record into the layout asked for, while
 * createInstance searches by class id and runs the registered function. The host context is
 * separate state with its own mutex.
 */
#include "vst3/plugin_factory.h"

#include <algorithm>
#include <cstring>

#include "vst3/strings.h"

namespace vst3 {
namespace {

// Re-copies a text field so that it ends in a zero and is zero-filled behind,
// whatever the caller left in it.
template <std::size_t N>
void sanitize(char8 (&field)[N]) {
    // The text passes through a separate string, so source and target do not overlap. A 4-byte
    // field holding "abcd" with no zero becomes "abc" and a zero.
    copyToChar8(toUtf8(field), field);
}

}  // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo_(info) {
    sanitize(factoryInfo_.vendor);
    sanitize(factoryInfo_.url);
    sanitize(factoryInfo_.email);
}

bool CPluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context) {
    if (!create) return false;
    const bool taken = std::any_of(classes_.begin(), classes_.end(),
                                   [&](const ClassEntry& e) { return tuidEqual(e.info.cid, info.cid); });
    if (taken) return false;

    ClassEntry e{info, create, context};
    sanitize(e.info.category);
    sanitize(e.info.name);
    sanitize(e.info.subCategories);
    sanitize(e.info.vendor);
    sanitize(e.info.version);
    sanitize(e.info.sdkVersion);
    // Growing the vector can move its elements, which would leave pointers obtained from entry()
    // dangling.
    classes_.push_back(e);
    return true;
}

IPtr<FUnknown> CPluginFactory::hostContext() const {
    std::lock_guard lock(hostContextMutex_);
    // The copy takes its reference while the lock is held; otherwise setHostContext could release
    // the object between reading the pointer and addRef.
    return hostContext_;
}

const CPluginFactory::ClassEntry* CPluginFactory::entry(int32 index) const {
    if (index < 0 || index >= static_cast<int32>(classes_.size())) return nullptr;
    return &classes_[static_cast<std::size_t>(index)];
}

tresult VST3_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    *info = factoryInfo_;
    return kResultOk;
}

int32 VST3_API CPluginFactory::countClasses() { return static_cast<int32>(classes_.size()); }

tresult VST3_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    const ClassEntry* e = entry(index);
    if (!e || !info) return kInvalidArgument;
    std::memcpy(info->cid, e->info.cid, sizeof(TUID));
    info->cardinality = e->info.cardinality;
    // Copies the whole field, terminator and zero fill included. The length comes from the
    // destination, so both structs must give this field the same size.
    std::memcpy(info->category, e->info.category, sizeof info->category);
    std::memcpy(info->name, e->info.name, sizeof info->name);
    return kResultOk;
}

tresult VST3_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    const ClassEntry* e = entry(index);
    if (!e || !info) return kInvalidArgument;
    *info = e->info;
    return kResultOk;
}

tresult VST3_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    const ClassEntry* e = entry(index);
    if (!e || !info) return kInvalidArgument;
    const PClassInfo2& from = e->info;
    std::memcpy(info->cid, from.cid, sizeof(TUID));
    info->cardinality = from.cardinality;
    std::memcpy(info->category, from.category, sizeof info->category);
    // Name, vendor and the two versions are widened to UTF-16, while category and subCategories
    // stay 8-bit in this layout.
    copyToUtf16(toUtf8(from.name), info->name);
    info->classFlags = from.classFlags;
    std::memcpy(info->subCategories, from.subCategories, sizeof info->subCategories);
    copyToUtf16(toUtf8(from.vendor), info->vendor);
    copyToUtf16(toUtf8(from.version), info->version);
    copyToUtf16(toUtf8(from.sdkVersion), info->sdkVersion);
    return kResultOk;
}

tresult VST3_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // The output is already null here, so the early returns below leave the caller no stale
    // pointer.
    if (!cid || !iid) return kInvalidArgument;

    const auto e =
        std::find_if(classes_.begin(), classes_.end(), [&](const ClassEntry& c) { return tuidEqual(c.info.cid, cid); });
    if (e == classes_.end()) return kNoInterface;

    FUnknown* instance = nullptr;
    try {
        instance = e->create(e->context);
    } catch (...) {
        // A throwing create function must not unwind into the host.
        return kInternalError;
    }
    if (!instance) return kInternalError;

    // The caller gets the reference queryInterface adds; the creation reference goes.
    const tresult result = instance->queryInterface(iid, obj);
    // On success the count goes from 1 to 2 and back to 1, now the caller's. If the interface is
    // not supported, it drops from 1 to 0 and the new object is destroyed here.
    instance->release();
    return result;
}

tresult VST3_API CPluginFactory::setHostContext(FUnknown* context) {
    IPtr<FUnknown> previous(context);
    {
        std::lock_guard lock(hostContextMutex_);
        // The old context moves into the outer variable, whose destructor runs after the unlock.
        // Released under the lock, a context that called back into hostContext would deadlock, as
        // the mutex is not recursive.
        std::swap(previous, hostContext_);
    }
    return kResultOk;  // the old context is released outside the lock
}

}  // namespace vst3
