// The main input delayed by a whole number of frames, for a plug-in that reports a latency:
// a ring per channel, sized once for the longest delay, so that changing the delay while
// running allocates nothing.
#pragma once

#include <vector>

namespace iplug {

class DelayLine {
public:
    static constexpr int kChannels = 2;

    // Room for delays up to `maxFrames`, silent. Main thread, before processing.
    void Allocate(int maxFrames);
    int MaxFrames() const { return mSize - 1; }
    int Delay() const { return mDelay; }
    // The new delay, held in [0, MaxFrames()], starting from silence.
    void SetDelay(int frames);
    // Forgets what it heard.
    void Clear();
    // out[c][i] = the input `Delay()` frames before in[c][i]; in and out do not overlap.
    void Process(const double* const* in, double* const* out, int frames);

private:
    std::vector<double> mRing;  // kChannels rings of mSize frames, one after the other
    int mSize = 1;
    int mWrite = 0;
    int mDelay = 0;
};

}  // namespace iplug
