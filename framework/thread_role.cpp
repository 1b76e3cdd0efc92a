#include "framework/thread_role.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace iplug::thread_role {

namespace {

const char* Name(EThreadRole role) {
    switch (role) {
        case EThreadRole::kMain: return "the main thread";
        case EThreadRole::kAudio: return "the audio thread";
        case EThreadRole::kAny: return "any thread";
    }
    return "?";
}

void Abort(const char* entry, EThreadRole expected) {
    std::fprintf(stderr, "%s is for %s: the host called it from the wrong one\n", entry, Name(expected));
    std::abort();
}

std::atomic<FailureHandler> gHandler{&Abort};
#if defined(ORVEL_THREAD_CHECKS)
std::atomic<bool> gChecked{true};
#else
std::atomic<bool> gChecked{false};
#endif
// Whether this thread is inside an audio callback. Touched only while the checks run: the
// first use of a thread-local in a loaded module may allocate, which an audio thread must not.
thread_local bool tInAudio = false;

}  // namespace

void SetFailureHandler(FailureHandler handler) { gHandler.store(handler ? handler : &Abort); }

bool Checked() { return gChecked.load(std::memory_order_relaxed); }

void SetChecked(bool on) { gChecked.store(on, std::memory_order_relaxed); }

AudioScope::AudioScope(const char* entry, std::atomic<int>& busy, const HostThreads* host)
    : mBusy(busy), mCounted(Checked()), mEntered(false) {
    if (!mCounted) return;
    Check(entry, EThreadRole::kAudio, host);
    // Another instance's callback inside this one is a host's nesting, which is fine; this
    // instance's twice at once is not.
    if (mBusy.fetch_add(1, std::memory_order_relaxed) > 0) gHandler.load()(entry, EThreadRole::kAudio);
    mEntered = !tInAudio;
    tInAudio = true;
}

AudioScope::~AudioScope() {
    if (!mCounted) return;
    mBusy.fetch_sub(1, std::memory_order_relaxed);
    if (mEntered) tInAudio = false;
}

void Check(const char* entry, EThreadRole role, const HostThreads* host) {
    if (!Checked()) return;
    bool wrong = false;
    if (role == EThreadRole::kMain)
        wrong = tInAudio || (host && host->IsAudioThread() && !host->IsMainThread());
    else if (role == EThreadRole::kAudio)
        wrong = host && !host->IsAudioThread();
    if (wrong) gHandler.load()(entry, role);
}

}  // namespace iplug::thread_role
