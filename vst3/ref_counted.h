#pragma once
// Base for our implementations of interfaces: an atomic reference count and a
// queryInterface driven by the list of implemented interfaces.

#include <atomic>
#include <tuple>
#include <type_traits>

#include "vst3/base.h"

namespace vst3 {

namespace detail {
// Walks from the listed interface `Via` up its chain of extended interfaces;
// casting through `Via` keeps shared bases (IPluginBase) unambiguous.
template <class I, class Via, class Object>
void* findInChain(Object* self, const TUID iid) {
    if constexpr (std::is_same_v<I, FUnknown>) {
        return nullptr;
    } else {
        static_assert(I::iid != I::ParentInterface::iid, "interface without its own iid");
        if (tuidEqual(iid, I::iid)) return static_cast<I*>(static_cast<Via*>(self));
        return findInChain<typename I::ParentInterface, Via>(self, iid);
    }
}
}  // namespace detail

// Implements FUnknown for `Interfaces...`. queryInterface answers FUnknown,
// each listed interface and every interface it extends (IPluginFactory3 also
// answers IPluginFactory2 and IPluginFactory); the first listed match wins.
// The count starts at 1 (the creator's reference); the object deletes itself
// when release() brings it to 0.
template <class... Interfaces>
class RefCounted : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0);
    static_assert((std::is_base_of_v<FUnknown, Interfaces> && ...));

public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    tresult VST3_API queryInterface(const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (void* found = iid ? findInterface(iid) : nullptr) {
            addRef();
            *obj = found;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 VST3_API addRef() override { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

    uint32 VST3_API release() override {
        // acq_rel: every earlier use of the object happens before the delete.
        const uint32 count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) delete this;
        return count;
    }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

    // The sub-object answering `iid` (not addRef'd), or null. For subclasses
    // that answer further interfaces in their own queryInterface.
    void* findInterface(const TUID iid) {
        void* found = nullptr;
        ((found = found ? found : detail::findInChain<Interfaces, Interfaces>(this, iid)), ...);
        if (!found && tuidEqual(iid, FUnknown::iid)) found = static_cast<FUnknown*>(static_cast<FirstInterface*>(this));
        return found;
    }

private:
    // Helpers live outside the class: a member function of ours could collide
    // with a method of the implemented interfaces.
    using FirstInterface = std::tuple_element_t<0, std::tuple<Interfaces...>>;

    std::atomic<uint32> refCount_{1};
};

}  // namespace vst3
