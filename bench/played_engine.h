// An engine as the editor sees it during playback, for timing editor frames.
#pragma once

#include <cmath>

#include "dsp/compressor_engine.h"

namespace orvel::bench {

// A set-up engine after a few bars at 120 bpm: a full bar of history in both rings.
inline void PlayedEngine(CompressorEngine& e) {
    e.Reset();
    e.tempoValid = e.syncActive = 1;
    e.beatsPerSample = 2.0 / e.sampleRate;
    e.blockLength = 256;
    e.ppq = 16.5;
    const double last = std::floor(e.ppq * kHistorySlotsPerBeat);
    for (double k = last - 400; k <= last; ++k) {
        const int i = static_cast<int>(k) % kHistorySize;
        const double beat = std::fmod(k / kHistorySlotsPerBeat, 1.0);
        e.grHistory[i] = 4.5 * std::exp(-beat * 4) + 0.8;
        e.grHistoryCh1[i] = 2.0 * std::exp(-beat * 3);
        e.grHistorySlot[i] = k;
    }
    e.historyLastSlot = last;
}

}  // namespace orvel::bench
