#pragma once
// An owning pointer to an interface: holds one reference, releases it once.

#include <cstddef>
#include <utility>

#include "vst3/base.h"

namespace vst3 {

template <class I>
class IPtr {
public:
    IPtr() = default;
    IPtr(std::nullptr_t) {}
    // Shares: takes a reference of its own.
    explicit IPtr(I* object) : object_(object) {
        if (object_) object_->addRef();
    }
    // Takes over the reference the caller owns (e.g. from createInstance).
    static IPtr adopt(I* object) {
        IPtr p;
        p.object_ = object;
        return p;
    }

    IPtr(const IPtr& other) : IPtr(other.object_) {}
    IPtr(IPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    IPtr& operator=(IPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~IPtr() { reset(); }

    void reset() {
        if (object_) std::exchange(object_, nullptr)->release();
    }
    // Hands the reference to the caller.
    [[nodiscard]] I* take() { return std::exchange(object_, nullptr); }

    I* get() const { return object_; }
    I* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    friend bool operator==(const IPtr& a, const IPtr& b) { return a.object_ == b.object_; }

private:
    I* object_ = nullptr;
};

// The `I` interface of `object` (own reference), or null if it has none.
template <class I, class Object>
IPtr<I> queryAs(Object* object) {
    void* found = nullptr;
    if (!object || object->queryInterface(I::iid, &found) != kResultOk || !found) return {};
    return IPtr<I>::adopt(static_cast<I*>(found));
}

}  // namespace vst3
