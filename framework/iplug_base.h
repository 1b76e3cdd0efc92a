// The plug-in side of the framework: parameters and their serialisation, host time
// information, edit gestures and the hooks a plug-in overrides. The core (IPlug) derives
// from these.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/config.h"
#include "framework/igraphics/ipopupmenu.h"
#include "framework/iparam.h"

namespace iplug {

enum class EParamSource { kHost, kUI, kPresetRecall, kReset };

// Host time information of the current block.
struct ITimeInfo {
    double mTempo = 0;
    int mNumerator = 0;
    int mDenominator = 0;
    bool mTransportIsRunning = false;
    double mPPQPos = 0;
};

// The host's parameter changes within the block being processed, in no format's terms: for each
// parameter that moves, its points (frame in the block, normalised value) in frame order. Read
// as hosts mean them: linear from the value before the block to the first point, then from
// point to point; the last point holds to the block's end. Room is made before processing:
// nothing here allocates in a block.
//
// The points of all ramps share one bounded pool, a few per ramp (hosts send a handful a
// block): a ramp may take as many as the others leave, and one point stays kept for every
// ramp not begun yet. Beyond the pool a ramp's newest point replaces its last, so that every
// ramp still ends at the host's final value.
class ParamRamps {
public:
    static constexpr int kBypass = -1;  // the ramp of the host's bypass switch
    struct Point {
        int frame;
        double value;
    };
    struct Ramp {
        int param;     // parameter index, or kBypass
        double start;  // the value before the block
        int first, count;
        int cursor;  // first point after the frame last asked for
    };

    // Room for `ramps` ramps and `pointsPerRamp` points each on average (at least one).
    void Reserve(int ramps, int pointsPerRamp) {
        mRamps.resize(ramps);
        mPoints.resize(static_cast<size_t>(ramps) * std::max(pointsPerRamp, 1));
    }
    void Clear() { mNRamps = mNPoints = 0; }
    // A new ramp of `param` from `start`; false when there is no room for one.
    bool Begin(int param, double start) {
        if (mNRamps == static_cast<int>(mRamps.size())) return false;
        mRamps[mNRamps++] = {param, start, mNPoints, 0, 0};
        return true;
    }
    // The next point of the ramp begun last, its frame clamped to [0, frames) and to no earlier
    // than the point before; a value that is no number is left out, others are held in
    // [lo, hi]. Without room the newest point replaces the ramp's last.
    void Add(int frame, double value, int frames, double lo = 0, double hi = 1) {
        if (mNRamps == 0 || std::isnan(value)) return;
        Ramp& r = mRamps[mNRamps - 1];
        frame = frame < 0 ? 0 : frame >= frames ? (frames > 0 ? frames - 1 : 0) : frame;
        if (r.count > 0 && frame < mPoints[r.first + r.count - 1].frame) frame = mPoints[r.first + r.count - 1].frame;
        const Point point{frame, value < lo ? lo : value > hi ? hi : value};
        // A ramp's first point always finds the slot kept for it.
        const int free = static_cast<int>(mPoints.size()) - mNPoints;
        const int kept = static_cast<int>(mRamps.size()) - mNRamps;
        if (free > kept) {
            mPoints[mNPoints++] = point;
            ++r.count;
        } else {
            mPoints[r.first + r.count - 1] = point;
        }
    }

    int NRamps() const { return mNRamps; }
    Ramp& GetRamp(int i) { return mRamps[i]; }
    const Ramp& GetRamp(int i) const { return mRamps[i]; }
    // The ramp's value at `frame`; frames asked for must not go back within a block.
    double ValueAt(Ramp& r, int frame) const {
        const Point* p = mPoints.data() + r.first;
        while (r.cursor < r.count && p[r.cursor].frame <= frame) ++r.cursor;
        if (r.cursor == r.count) return r.count > 0 ? p[r.count - 1].value : r.start;
        const Point& b = p[r.cursor];
        const double v0 = r.cursor > 0 ? p[r.cursor - 1].value : r.start;
        const int f0 = r.cursor > 0 ? p[r.cursor - 1].frame : 0;
        if (b.frame <= f0) return b.value;
        return v0 + (b.value - v0) * (frame - f0) / (b.frame - f0);
    }
    // For a switch: the value of the last point at or before `frame`, no ramp towards the next.
    double StepAt(Ramp& r, int frame) const {
        const Point* p = mPoints.data() + r.first;
        while (r.cursor < r.count && p[r.cursor].frame <= frame) ++r.cursor;
        return r.cursor > 0 ? p[r.cursor - 1].value : r.start;
    }
    // Where the ramp ends: its last point's value and frame (the start and -1 without points).
    double LastValue(const Ramp& r) const { return r.count > 0 ? mPoints[r.first + r.count - 1].value : r.start; }
    int LastFrame(const Ramp& r) const { return r.count > 0 ? mPoints[r.first + r.count - 1].frame : -1; }

private:
    std::vector<Ramp> mRamps;
    std::vector<Point> mPoints;
    int mNRamps = 0, mNPoints = 0;
};

// Parameters, names and state.
class IPluginBase {
public:
    explicit IPluginBase(const Config& config);
    virtual ~IPluginBase() = default;

    int NParams() const { return static_cast<int>(mParams.size()); }
    IParam* GetParam(int index) { return mParams[index].get(); }
    const IParam* GetParam(int index) const { return mParams[index].get(); }
    const std::string& GetPluginName() const { return mPluginName; }
    const std::string& GetProductName() const { return mProductName; }
    const std::string& GetMfrName() const { return mMfrName; }
    int32_t GetPluginVersion() const { return mVersion; }

    // Appends every parameter's plain value, 8 little-endian bytes each, in index order.
    void SerializeParams(std::vector<uint8_t>& chunk) const;
    // Reads values from `startPos` on; stops at the first parameter for which fewer than
    // 8 bytes remain and returns -1, else the position after the last value.
    int UnserializeParams(const std::vector<uint8_t>& chunk, int startPos);

protected:
    std::vector<std::unique_ptr<IParam>> mParams;
    std::string mPluginName, mProductName, mMfrName;
    int32_t mVersion = 0, mUniqueID = 0, mMfrID = 0;
    int mNPresets = 0;
};

// What the editor uses to change parameters as the user does.
class IEditorDelegate {
public:
    virtual ~IEditorDelegate() = default;
    virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) = 0;
    virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue) = 0;
    virtual void EndInformHostOfParamChangeFromUI(int paramIdx) = 0;
    virtual double GetParamNormalized(int paramIdx) const = 0;

    // The editor's zoom in percent, kept per user; 100 where nothing keeps it.
    virtual int GetEditorZoomPercent() const { return 100; }
    virtual void SetEditorZoomPercent(int /*percent*/) {}
    // Shows the host's menu for parameter `paramIdx` (-1: none) at (`x`, `y`) in the editor's
    // design pixels, with the items of `ours` added (a title opens a submenu that runs to
    // the end). A pick of ours comes back as its index in `ours` through `onChoice`, on the UI
    // thread, while the editor is open. False when the host offers no menu.
    virtual bool ShowHostContextMenu(int /*paramIdx*/, float /*x*/, float /*y*/, const igraphics::IPopupMenu& /*ours*/,
                                     std::function<void(int)> /*onChoice*/) {
        return false;
    }
};

// Talking to the host about parameters, and the hooks of the main thread.
class IPlugAPIBase : public IPluginBase, public IEditorDelegate {
public:
    explicit IPlugAPIBase(const Config& config) : IPluginBase(config) {}

    // Every change of a parameter value: from host automation, the editor, a preset or state.
    virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset);
    // The index-only hook a plug-in overrides.
    virtual void OnParamChange(int /*paramIdx*/) {}
    // Every 20 ms on the main thread.
    virtual void OnIdle() {}

    // Host edit gestures ("begin edit", "set from normalised", "end edit").
    virtual void BeginInformHostOfParamChange(int paramIdx) = 0;
    virtual void SetParameterValue(int paramIdx, double normalizedValue) = 0;
    virtual void EndInformHostOfParamChange(int paramIdx) = 0;

    void BeginInformHostOfParamChangeFromUI(int paramIdx) override { BeginInformHostOfParamChange(paramIdx); }
    void SendParameterValueFromUI(int paramIdx, double normalizedValue) override {
        SetParameterValue(paramIdx, normalizedValue);
    }
    void EndInformHostOfParamChangeFromUI(int paramIdx) override { EndInformHostOfParamChange(paramIdx); }
    double GetParamNormalized(int paramIdx) const override { return GetParam(paramIdx)->GetNormalized(); }

protected:
    // OnParamChange for every parameter, e.g. after a state was read.
    void OnParamReset(EParamSource source);
};

// Audio-side facts and hooks.
class IPlugProcessor {
public:
    explicit IPlugProcessor(const Config& config);
    virtual ~IPlugProcessor() = default;

    // After the host's processing set-up and when the host switches processing off.
    virtual void OnReset() {}

    double GetSampleRate() const { return mSampleRate; }
    int GetBlockSize() const { return mBlockSize; }
    // Any: the frames the output lags the input, bypassed or not: what every face reports.
    int GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
    double GetTempo() const { return mTimeInfo.mTempo; }
    void GetTimeSig(int& numerator, int& denominator) const {
        numerator = mTimeInfo.mNumerator;
        denominator = mTimeInfo.mDenominator;
    }
    bool GetTransportIsRunning() const { return mTimeInfo.mTransportIsRunning; }
    double GetPPQPos() const { return mTimeInfo.mPPQPos; }
    const ITimeInfo& GetTimeInfo() const { return mTimeInfo; }
    ParamRamps& GetParamRamps() { return mParamRamps; }
    // Where the piece being run starts in the host's block (long blocks run in pieces).
    int GetBlockFrame() const { return mBlockFrame; }

    const std::vector<IOConfig>& IOConfigs() const { return mIOConfigs; }

protected:
    double mSampleRate = 0;  // 0 until the host's processing set-up
    int mBlockSize = 0;
    std::atomic<int> mLatency{0};
    ITimeInfo mTimeInfo;
    ParamRamps mParamRamps;
    int mBlockFrame = 0;
    std::vector<IOConfig> mIOConfigs;
};

}  // namespace iplug
