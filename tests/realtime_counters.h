// Counting operator new and pthread lock hooks for the real-time tests: an executable that
// includes this (once, in its one source file) replaces the global operator new and delete,
// and its definitions of the pthread lock functions come before the C library's for every
// caller in the process, a loaded plug-in module and the standard library included. Both
// count only on a thread that armed them (`armed`), into `allocations` and `locks`.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

thread_local bool armed = false;
thread_local long allocations = 0, locks = 0;

void* Allocate(std::size_t n, std::size_t alignment = 0) {
    if (armed) ++allocations;
    if (n == 0) n = 1;
    void* p = alignment ? std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment) : std::malloc(n);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return Allocate(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return Allocate(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

// The C library's functions behind the hooks, looked up on first use. The lookup takes
// no lock through these hooks and happens long before anything is armed.
template <typename F>
F Next(std::atomic<F>& slot, const char* name) {
    F f = slot.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        slot.store(f, std::memory_order_release);
    }
    return f;
}

#define ORVEL_LOCK_HOOK(name, type)                       \
    extern "C" int name(type* lock) {                     \
        static std::atomic<int (*)(type*)> next{nullptr}; \
        if (armed) ++locks;                               \
        return Next(next, #name)(lock);                   \
    }
ORVEL_LOCK_HOOK(pthread_mutex_lock, pthread_mutex_t)
ORVEL_LOCK_HOOK(pthread_mutex_trylock, pthread_mutex_t)
ORVEL_LOCK_HOOK(pthread_rwlock_rdlock, pthread_rwlock_t)
ORVEL_LOCK_HOOK(pthread_rwlock_wrlock, pthread_rwlock_t)
#undef ORVEL_LOCK_HOOK

// Counts what `run` allocates and locks on this thread.
template <typename Run>
void Armed(Run run) {
    armed = true;
    run();
    armed = false;
}

// The harness itself, in every executable that includes it.
TEST(RealTimeCounters, SeeWhatTheyCount) {
    allocations = locks = 0;
    std::mutex m;
    Armed([&] {
        delete new int(1);
        std::lock_guard<std::mutex> hold(m);
    });
    EXPECT_EQ(allocations, 1);
    EXPECT_EQ(locks, 1);
    delete new int(2);
    EXPECT_EQ(allocations, 1) << "disarmed, nothing counts";
}
