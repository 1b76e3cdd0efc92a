/*
 * Delays each channel through its own ring, all sharing one write position; Allocate fixes the
 * room before SetDelay picks a distance within it.
 */
#include "framework/delay_line.h"

#include <algorithm>

namespace iplug {

void DelayLine::Allocate(int maxFrames) {
    // One frame more than the longest delay: the frame written is read back at once at 0.
    mSize = std::max(maxFrames, 0) + 1;
    mRing.assign(static_cast<size_t>(mSize) * kChannels, 0.0);
    mWrite = mDelay = 0;
}

void DelayLine::SetDelay(int frames) {
    mDelay = std::clamp(frames, 0, MaxFrames());
    // Otherwise frames stored under the old delay would come out at the new distance.
    Clear();
}

void DelayLine::Clear() {
    std::fill(mRing.begin(), mRing.end(), 0.0);
    mWrite = 0;
}

void DelayLine::Process(const double* const* in, double* const* out, int frames) {
    int write = mWrite;
    for (int c = 0; c < kChannels; ++c) {
        double* ring = mRing.data() + static_cast<size_t>(c) * mSize;
        int w = mWrite;
        // With mSize 4, delay 3 and w 1, r is -2 + 4 = 2.
        int r = w - mDelay < 0 ? w - mDelay + mSize : w - mDelay;
        for (int i = 0; i < frames; ++i) {
            // Written before the read, so that a delay of 0 returns this very frame.
            ring[w] = in[c][i];
            out[c][i] = ring[r];
            if (++w == mSize) w = 0;
            if (++r == mSize) r = 0;
        }
        write = w;
    }
    mWrite = write;
}

}  // namespace iplug
