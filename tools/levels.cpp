/*
 * Measures the input and output of a render side by side and formats the result as text. Add
 * updates peaks, the clip count and short-window sums on the caller's thread, and hands a copy of
 * the samples to two loudness meters that each have a worker thread. AddGainReduction sets the
 * value that Add charges to the frames after it, so it belongs before the Add for the same frames.
 * Finish comes last and once: it closes the final window, waits for the workers and moves the
 * collected series into the summary that SummaryText prints.
 */
#include "tools/levels.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include <ebur128.h>

#include "tools/true_peak.h"

namespace orvel::tool {

// One meter: integrated loudness from libebur128; the loudness range from its 100 ms energies
// (EBU Tech 3342: 3 s short-term loudness every 100 ms, which libebur128's own range takes only
// every second, too few on a short file); the true peak from TruePeak. The meter costs
// about the plug-in's own time, so it runs on a thread of its own: the caller's frames are copied into batches of about
// kBatchFrames and the thread replays them call by call, so the meter sees exactly the calls it would have.
struct LevelMeter::Loudness {
    // The size is tested after a call has been appended, so calls are not split and a batch can
    // run over. Calls of 512 frames fill a batch with exactly 32 of them.
    static constexpr std::size_t kBatchFrames = 16384;
    // Bounds the memory when the meter is slower than the caller: 8 batches of 16384 frames are
    // 131072 frames, about 2.7 s at 48 kHz.
    static constexpr std::size_t kMaxQueued = 8;  // batches in flight; the caller waits beyond

    struct Batch {
        std::vector<float> floats;
        std::vector<double> doubles;
        // The call lengths let the worker cut the joined samples back into the original calls.
        std::vector<std::size_t> calls;  // frames per Add call, in order
        std::size_t frames = 0;
    };

    Loudness(int channels, double rate)
        : state(ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I)),
          channels(channels),
          stepFrames(static_cast<std::size_t>(rate) / 10),
          peakMeter(channels, rate) {
        // Started in the body, when all members it uses have been constructed. If libebur128 gave
        // no state, no thread exists, and Add and Finish return early.
        if (state) worker = std::thread([this] { Run(); });
    }
    ~Loudness() {
        // The worker uses the state, so it has to be joined before the state is destroyed. After
        // Finish this call does nothing.
        Stop();
        if (state) ebur128_destroy(&state);
    }

    template <class Sample>
    void Add(const Sample* frames, std::size_t n) {
        // Appends to the batch that belongs to the caller, so no lock is taken until Hand. One
        // batch must hold one sample type, because Run replays the floats whenever there are any.
        if (!state) return;
        std::vector<Sample>& samples = Samples<Sample>(filling);
        samples.insert(samples.end(), frames, frames + n * static_cast<std::size_t>(channels));
        filling.calls.push_back(n);
        filling.frames += n;
        if (filling.frames >= kBatchFrames) Hand();
    }

    void Finish(double& integrated, double& range, double& truePeak) {
        // Minus infinity is the answer for silence and also what remains when there is no state to
        // ask.
        integrated = range = truePeak = -HUGE_VAL;
        if (!state) return;
        // Once the worker is joined, its state, steps and peakMeter can be read without the lock.
        // No Add may follow, as nothing would empty the queue any more.
        Stop();
        ebur128_loudness_global(state, &integrated);
        range = LoudnessRange(steps);
        const double peak = peakMeter.Peak();
        // Linear peak to decibels: 0.5 becomes about -6.02, and zero stays at minus infinity
        // instead of going through the logarithm.
        truePeak = peak > 0 ? 20 * std::log10(peak) : -HUGE_VAL;
    }

private:
    template <class Sample>
    static std::vector<Sample>& Samples(Batch& b) {
        if constexpr (std::is_same_v<Sample, float>)
            return b.floats;
        else
            return b.doubles;
    }

    void Hand() {
        std::unique_lock lock(mutex);
        // Blocks the caller while the queue is full; the worker's notice after taking a batch
        // wakes it.
        changed.wait(lock, [this] { return queue.size() < kMaxQueued; });
        queue.push_back(std::move(filling));
        // A moved-from batch keeps its frame count, since a plain integer is merely copied, so
        // filling must be replaced as a whole. A spare batch is empty but still has its vectors'
        // capacity, which saves allocating them again.
        if (!spare.empty()) {
            filling = std::move(spare.back());
            spare.pop_back();
        } else {
            filling = Batch{};
        }
        changed.notify_all();
    }

    // Hands over what is left and waits for the thread to measure it.
    void Stop() {
        // Makes a second call harmless and covers the case where no thread was started.
        if (!worker.joinable()) return;
        if (filling.frames > 0) Hand();
        {
            std::lock_guard lock(mutex);
            // Set under the lock, after the last batch was queued, so the worker cannot miss it
            // between testing its condition and going to sleep.
            closed = true;
        }
        changed.notify_all();
        worker.join();
    }

    void Run() {
        for (;;) {
            Batch b;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return !queue.empty() || closed; });
                // Looks at the queue and not at closed: batches still waiting at the end are
                // measured before the thread leaves.
                if (queue.empty()) return;
                b = std::move(queue.front());
                queue.pop_front();
            }
            // Sent as soon as a place is free, so the caller can go on while this batch is
            // measured outside the lock.
            changed.notify_all();
            std::size_t at = 0;
            for (std::size_t n : b.calls) {
                if (!b.floats.empty()) {
                    Measure(b.floats.data() + at, n);
                    peakMeter.Add(b.floats.data() + at, n);
                } else {
                    Measure(b.doubles.data() + at, n);
                    peakMeter.Add(b.doubles.data() + at, n);
                }
                // Counts samples, not frames: after a stereo call of 512 frames the next one
                // starts at 1024.
                at += n * static_cast<std::size_t>(channels);
            }
            // clear keeps the capacity, which is the reason for returning the batch to spare.
            b.floats.clear();
            b.doubles.clear();
            b.calls.clear();
            b.frames = 0;
            std::lock_guard lock(mutex);
            spare.push_back(std::move(b));
        }
    }

    // The frames to libebur128, and the energy of every complete 100 ms step.
    template <class Sample>
    void Measure(const Sample* frames, std::size_t n) {
        // Cuts the input at step boundaries. At 48 kHz a step is 4800 frames; with calls of 512,
        // the tenth finds 4608 in the step, takes 192 to complete it and puts the other 320 into
        // the next. The test of stepFrames prevents an endless loop, since a step of zero would
        // take nothing on each turn.
        while (n > 0 && stepFrames > 0) {
            const std::size_t take = std::min(n, stepFrames - inStep);
            if constexpr (std::is_same_v<Sample, float>)
                ebur128_add_frames_float(state, frames, take);
            else
                ebur128_add_frames_double(state, frames, take);
            frames += take * static_cast<std::size_t>(channels);
            n -= take;
            inStep += take;
            if (inStep == stepFrames) {
                inStep = 0;
                double loudness = -HUGE_VAL;
                // Asked exactly when a step is complete, so the last 100 ms are that step and
                // successive steps do not overlap.
                ebur128_loudness_window(state, 100, &loudness);
                // Turns loudness back into energy, because energies can be averaged and decibels
                // cannot: -0.691 LUFS is 1.0, and 10 dB less is 0.1. Silence comes as minus
                // infinity and is stored as 0.
                steps.push_back(std::isfinite(loudness) ? std::pow(10.0, (loudness + 0.691) / 10) : 0.0);
            }
        }
    }

    ebur128_state* state;
    int channels;
    std::size_t stepFrames, inStep = 0;
    std::vector<double> steps;  // energies of the 100 ms steps, channel weights applied
    TruePeak peakMeter;
    Batch filling;  // the caller's
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Batch> queue;
    std::vector<Batch> spare;
    bool closed = false;
    // Declared last, so the members the thread works with exist before it does.
    std::thread worker;
};

// Slides a 30-step window along by one step, drops quiet windows by two gates, and returns the
// distance between the 10th and 95th percentile in LU. Fewer than 30 steps give NaN, for "not
// measurable"; a long enough file with nothing above the absolute gate gives 0.
double LoudnessRange(const std::vector<double>& stepEnergies) {
    constexpr std::size_t kShortTermSteps = 30;  // 3 s
    if (stepEnergies.size() < kShortTermSteps) return std::nan("");
    auto lufs = [](double energy) { return -0.691 + 10 * std::log10(energy); };
    std::vector<double> shortTerm;  // energies, every 100 ms, those above the absolute gate
    // The number of windows is the step count less 29: 30 steps give one, 31 give two.
    for (std::size_t end = kShortTermSteps; end <= stepEnergies.size(); ++end) {
        double sum = 0;
        for (std::size_t i = end - kShortTermSteps; i < end; ++i) sum += stepEnergies[i];
        const double energy = sum / kShortTermSteps;
        // The test for a positive energy comes first, as it keeps zero out of the logarithm.
        if (energy > 0 && lufs(energy) >= -70) shortTerm.push_back(energy);
    }
    if (shortTerm.empty()) return 0;
    double gated = 0;
    for (double e : shortTerm) gated += e;
    // The mean is taken over energies and then converted; the gate lies 20 LU below it. The
    // loudest window is never below the mean, so kept cannot be empty when percentile indexes it.
    const double relativeGate = lufs(gated / double(shortTerm.size())) - 20;
    std::vector<double> kept;
    for (double e : shortTerm)
        if (lufs(e) >= relativeGate) kept.push_back(lufs(e));
    std::sort(kept.begin(), kept.end());
    auto percentile = [&](double p) {
        // Takes the nearest rank without interpolating: of 21 values, 0.95 picks index 19 and 0.10
        // picks index 2.
        return kept[static_cast<std::size_t>(std::lround(double(kept.size() - 1) * p))];
    };
    return percentile(0.95) - percentile(0.10);
}

// A window has at least one frame, so inWindow_ can reach its length even at a tiny sample rate.
// Without loudness the two meters stay null, and Add and Finish go by that.
LevelMeter::LevelMeter(double sampleRate, int inChannels, int outChannels, bool loudness)
    : sampleRate_(sampleRate),
      windowFrames_(std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(sampleRate * kWindowSeconds)))),
      outChannels_(outChannels) {
    if (loudness) {
        loudnessIn_ = std::make_unique<Loudness>(inChannels, sampleRate);
        loudnessOut_ = std::make_unique<Loudness>(outChannels, sampleRate);
    }
}

LevelMeter::~LevelMeter() = default;

template <class Sample>
void LevelMeter::Add(const Sample* in, int inChannels, const Sample* out, std::size_t frames) {
    if (loudnessIn_) {
        loudnessIn_->Add(in, frames);
        // The output buffer holds two samples per frame whatever outChannels_ says. For a meter
        // built with another count, the first of each pair is copied out, so that the data matches
        // the one channel expected.
        if (outChannels_ == 2) {
            loudnessOut_->Add(out, frames);
        } else {
            mid_.resize(frames);
            for (std::size_t i = 0; i < frames; ++i) mid_[i] = out[2 * i];
            loudnessOut_->Add(mid_.data(), frames);
        }
    }
    for (std::size_t i = 0; i < frames; ++i) {
        double frameIn = 0, frameOut = 0;
        const Sample* const frame = in + i * static_cast<std::size_t>(inChannels);
        for (int c = 0; c < 2; ++c) {
            // Picks the first and the last input channel: for mono both are index 0, so the one
            // channel counts twice and the division by 2 in the means stays right. Stereo gives
            // indices 0 and 1.
            const double x = frame[c * (inChannels - 1)], y = out[2 * i + static_cast<std::size_t>(c)];
            peakIn_ = std::max(peakIn_, std::fabs(x));
            peakOut_ = std::max(peakOut_, std::fabs(y));
            // Counts samples, not frames, so a frame at full scale on both sides adds 2.
            if (std::fabs(y) >= 1.0) ++clipped_;
            frameIn += x * x;
            frameOut += y * y;
        }
        windowIn_ += frameIn;
        windowOut_ += frameOut;
        // The latest value from AddGainReduction is added per frame, which makes the window's
        // figure a mean weighted by time even when the value changes within it.
        windowGr_ += currentGr_;
        ++frames_;
        if (++inWindow_ == windowFrames_) CloseWindow();
    }
}

template void LevelMeter::Add<float>(const float*, int, const float*, std::size_t);
template void LevelMeter::Add<double>(const double*, int, const double*, std::size_t);

// Turns the running sums into one window's figures and clears them. Add calls it for full windows,
// Finish for the remainder.
void LevelMeter::CloseWindow() {
    // A last window shorter than half counts as too little to judge.
    if (inWindow_ * 2 >= windowFrames_) {
        const double meanIn = windowIn_ / (2.0 * inWindow_);
        const double meanOut = windowOut_ / (2.0 * inWindow_);
        // Quiet input is left out, because a ratio to near silence says nothing about the level
        // change.
        if (meanIn > 0 && 10 * std::log10(meanIn) >= kWindowFloorDb) {
            // The floor under the output keeps the logarithm finite: input at 0.01 with silent
            // output gives -280 dB, not minus infinity.
            const double difference = 10 * std::log10(std::max(meanOut, 1e-30) / meanIn);
            differenceSum_ += difference;
            if (windows_ == 0 || std::fabs(difference) > std::fabs(largest_)) {
                largest_ = difference;
                // frames_ already includes this window, so subtracting its length gives the time
                // at which it starts.
                largestAt_ = double(frames_ - static_cast<std::int64_t>(inWindow_)) / sampleRate_;
            }
            ++windows_;
        }
    }
    // The series takes the short last window too, so that a curve drawn from it reaches the end;
    // the division uses the actual frame count.
    if (inWindow_ > 0) {
        auto db = [](double mean) { return 10 * std::log10(std::max(mean, 1e-20)); };
        series_.push_back({double(frames_ - static_cast<std::int64_t>(inWindow_)) / sampleRate_,
                           db(windowIn_ / (2.0 * inWindow_)), db(windowOut_ / (2.0 * inWindow_)),
                           windowGr_ / double(inWindow_)});
    }
    // The totals for the whole-file RMS are gathered here and not in Add, so frames count towards
    // it once their window is closed.
    sumIn_ += windowIn_;
    sumOut_ += windowOut_;
    windowIn_ = windowOut_ = windowGr_ = 0;
    inWindow_ = 0;
}

// Values are reductions in positive dB, weighted by the frames they cover: 2 dB for 100 frames and
// 0 dB for 300 average 0.5 dB. More than 1 dB counts as compressing.
void LevelMeter::AddGainReduction(double db, std::size_t frames) {
    hasGr_ = true;
    currentGr_ = db;
    grSum_ += db * double(frames);
    grLargest_ = std::max(grLargest_, db);
    grFrames_ += static_cast<std::int64_t>(frames);
    if (db > 1.0) compressingFrames_ += static_cast<std::int64_t>(frames);
}

LevelSummary LevelMeter::Finish() {
    // Must come before the totals are read, since the frames of an unfinished window are not yet
    // in sumIn_, sumOut_ or the series.
    if (inWindow_ > 0) CloseWindow();
    LevelSummary s;
    s.hasGainReduction = hasGr_ && grFrames_ > 0;
    if (s.hasGainReduction) {
        s.averageGrDb = grSum_ / double(grFrames_);
        s.largestGrDb = grLargest_;
        s.compressingShare = double(compressingFrames_) / double(grFrames_);
    }
    s.clippedOut = clipped_;
    // Moves the series out, which is one reason this can be called just once.
    s.series = std::move(series_);
    s.frames = frames_;
    s.sampleRate = sampleRate_;
    s.peakIn = peakIn_;
    s.peakOut = peakOut_;
    if (frames_ > 0) {
        // Divided by two samples per frame, matching the two that Add sums. An empty run skips
        // this and the division by zero.
        s.rmsIn = std::sqrt(sumIn_ / (2.0 * double(frames_)));
        s.rmsOut = std::sqrt(sumOut_ / (2.0 * double(frames_)));
    }
    s.windows = windows_;
    if (windows_ > 0) s.averageDifferenceDb = differenceSum_ / windows_;
    s.largestDifferenceDb = largest_;
    s.largestAtSeconds = largestAt_;
    if (loudnessIn_) {
        loudnessIn_->Finish(s.lufsIn, s.rangeIn, s.truePeakIn);
        loudnessOut_->Finish(s.lufsOut, s.rangeOut, s.truePeakOut);
    } else {
        // NaN says "not measured", as opposed to the minus infinity that stands for silence.
        s.lufsIn = s.lufsOut = s.rangeIn = s.rangeOut = s.truePeakIn = s.truePeakOut = std::nan("");
    }
    return s;
}

std::string Dbfs(double linear) {
    // Written as a negation so that NaN takes this way out as well as zero. Otherwise 0.5 gives
    // "-6.0 dBFS".
    if (!(linear > 0)) return "-inf dBFS";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f dBFS", 20 * std::log10(linear));
    return buf;
}

std::string LoudnessText(double value, const char* unit) {
    char buf[32];
    // Values below -200 are treated as silence, so no meaningless large negative number is
    // printed.
    if (!std::isfinite(value) || value < -200) return std::string("-inf ") + unit;
    std::snprintf(buf, sizeof buf, "%.1f %s", value, unit);
    return buf;
}

std::string SummaryText(const LevelSummary& s) {
    char buf[512];
    std::string text;
    // One buffer serves all lines and is appended to text after each; snprintf cuts an overlong
    // line and does not write past the end.
    std::snprintf(buf, sizeof buf, "  duration    %.3f s (%lld frames) at %.0f Hz\n",
                  s.sampleRate > 0 ? double(s.frames) / s.sampleRate : 0.0, static_cast<long long>(s.frames),
                  s.sampleRate);
    text += buf;
    std::snprintf(buf, sizeof buf, "  peak        in %-12s out %s\n", Dbfs(s.peakIn).c_str(), Dbfs(s.peakOut).c_str());
    text += buf;
    std::snprintf(buf, sizeof buf, "  RMS         in %-12s out %s\n", Dbfs(s.rmsIn).c_str(), Dbfs(s.rmsOut).c_str());
    text += buf;
    if (s.hasGainReduction) {
        std::snprintf(buf, sizeof buf,
                      "  GR          average %.2f dB, largest %.2f dB, over 1 dB %.0f %% of the time\n", s.averageGrDb,
                      s.largestGrDb, 100 * s.compressingShare);
        text += buf;
    }
    std::snprintf(buf, sizeof buf, "  loudness    in %-12s out %s (integrated)\n",
                  LoudnessText(s.lufsIn, "LUFS").c_str(), LoudnessText(s.lufsOut, "LUFS").c_str());
    text += buf;
    // The frame count is tested along with NaN, so the message about a short file appears just
    // when the length really is the cause.
    if (std::isnan(s.rangeIn) && double(s.frames) < kShortTermSeconds * s.sampleRate)
        std::snprintf(buf, sizeof buf, "  range       none: the file is shorter than one 3 s short-term window\n");
    else
        std::snprintf(buf, sizeof buf, "  range       in %-12s out %s\n", LoudnessText(s.rangeIn, "LU").c_str(),
                      LoudnessText(s.rangeOut, "LU").c_str());
    text += buf;
    std::snprintf(buf, sizeof buf, "  true peak   in %-12s out %s\n", LoudnessText(s.truePeakIn, "dBTP").c_str(),
                  LoudnessText(s.truePeakOut, "dBTP").c_str());
    text += buf;
    std::snprintf(buf, sizeof buf, "  clipped     %lld output samples at or beyond 0 dBFS\n",
                  static_cast<long long>(s.clippedOut));
    text += buf;
    // Gain reduction, make-up, Mix and Output together: with Auto Gain the level
    // can rise while the GR line shows compression.
    if (s.windows > 0) {
        std::snprintf(buf, sizeof buf,
                      "  level change average %+.2f dB, largest %+.2f dB at %.2f s (out - in over %d windows of "
                      "50 ms, make-up included)\n",
                      s.averageDifferenceDb, s.largestDifferenceDb, s.largestAtSeconds, s.windows);
    } else {
        // No window was judged for one of two reasons, and the length tells them apart: the file
        // is too short, or its input never reached the floor.
        if (double(s.frames) < kWindowSeconds * s.sampleRate)
            std::snprintf(buf, sizeof buf, "  level change the file is shorter than one %.0f ms window\n",
                          kWindowSeconds * 1000);
        else
            std::snprintf(buf, sizeof buf, "  level change no window above %.0f dBFS at the input\n", kWindowFloorDb);
    }
    text += buf;
    return text;
}

}  // namespace orvel::tool
