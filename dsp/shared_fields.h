// The one way between the editor's thread and the audio thread. The editor reads engine
// fields the audio thread writes with relaxed atomic loads (a torn or stale value only shows
// for one frame), and everything it asks of the engine goes through the request flags, which
// the audio thread takes at each point of the control grid, before the control step. A change
// made while a set-up runs is therefore never lost: its flag is still up at the next grid point.
#pragma once

#include <atomic>

#include "dsp/compressor_engine.h"
#include "dsp/models.h"

namespace orvel {

// Relaxed access to a field another thread may touch: the same machine loads and stores as
// plain ones, but defined behaviour.
inline double LoadShared(const double& field) {
    return std::atomic_ref<double>(const_cast<double&>(field)).load(std::memory_order_relaxed);
}
inline void StoreShared(double& field, double value) {
    std::atomic_ref<double>(field).store(value, std::memory_order_relaxed);
}

// ---- Editor side ------------------------------------------------------------------------------

// An editor-only setting: the editor's copy changes at once, the next block sets up with it.
inline void RequestSetting(CompressorEngine& e, double CompressorEngine::*field, double value) {
    StoreShared(e.*field, value);
    StoreShared(e.setupRequest, 1);
    e.requests.setup.store(true, std::memory_order_release);
}

inline void RequestLearnStart(CompressorEngine& e) {
    StoreShared(e.learnRequest, 1);
    e.requests.learnStart.store(true, std::memory_order_release);
}

// Cancel: nothing is set. The panel shows it at once; the audio thread confirms it.
inline void RequestLearnCancel(CompressorEngine& e) {
    StoreShared(e.learnActive, 0);
    StoreShared(e.learnState, ValueOf(LearnState::kIdle));
    e.requests.learnCancel.store(true, std::memory_order_release);
}

// ---- Audio side -------------------------------------------------------------------------------

namespace detail {
inline bool Take(std::atomic<bool>& flag) {
    return flag.load(std::memory_order_relaxed) && flag.exchange(false, std::memory_order_acquire);
}
}  // namespace detail

// At a grid point, before the control step.
inline void TakeEditorRequests(CompressorEngine& e) {
    if (detail::Take(e.requests.learnCancel)) {
        StoreShared(e.learnRequest, 0);
        StoreShared(e.learnActive, 0);
        StoreShared(e.learnState, ValueOf(LearnState::kIdle));
    }
    if (detail::Take(e.requests.learnStart)) StoreShared(e.learnRequest, 1);
    if (detail::Take(e.requests.setup)) StoreShared(e.setupRequest, 1);
}

}  // namespace orvel
