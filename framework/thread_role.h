// Which thread may call an entry of the plug-in core. Hosts call from the main (UI) thread,
// from the audio thread, or from either; each core entry says which with one of these
// lines. Debug and sanitizer builds (ORVEL_THREAD_CHECKS) check what they can see without
// asking the host: a main-thread entry is not called from inside an audio callback, and one
// instance's audio callback is not entered twice at once. Where the host can say which of
// its threads is calling, a face hands that in (HostThreads) and the checks ask it too.
#pragma once

#include <atomic>

namespace iplug {

enum class EThreadRole { kMain, kAudio, kAny };

namespace thread_role {

// What a host says of the calling thread: its main thread, its audio thread (the thread
// running processing now), both (a host that processes on its main thread) or neither (a
// thread of ours, such as the idle timer's). Callable from any thread.
class HostThreads {
public:
    virtual ~HostThreads() = default;
    virtual bool IsMainThread() const = 0;
    virtual bool IsAudioThread() const = 0;
};

// Called with the entry's name when a check fails; by default it prints and aborts. Tests
// install their own.
using FailureHandler = void (*)(const char* entry, EThreadRole expected);
void SetFailureHandler(FailureHandler handler);
// Whether the checks run: on in debug and sanitizer builds, off otherwise; tests turn them on.
bool Checked();
void SetChecked(bool on);

// Marks the calling thread as inside an audio callback of one instance for its lifetime;
// `busy` counts the instance's callbacks running now.
class AudioScope {
public:
    AudioScope(const char* entry, std::atomic<int>& busy, const HostThreads* host = nullptr);
    ~AudioScope();
    AudioScope(const AudioScope&) = delete;
    AudioScope& operator=(const AudioScope&) = delete;

private:
    std::atomic<int>& mBusy;
    bool mCounted;
    bool mEntered;
};

// With `host`: an audio entry on a thread that is not the host's audio thread fails, and a
// main entry on the host's audio thread that is not also its main thread.
void Check(const char* entry, EThreadRole role, const HostThreads* host = nullptr);

}  // namespace thread_role

}  // namespace iplug

// The first line of a core entry (a member of IPlug or of a plug-in deriving from it):
// IPLUG_THREAD(kMain, "SetState").
#define IPLUG_THREAD(role, entry) ::iplug::thread_role::Check(entry, ::iplug::EThreadRole::role, this->GetHostThreads())
