// The plug-in core: everything a plug-in is that no format decides. Parameters, the host's
// automation as ramps on the plug-in's control grid, the transport as plain values, bypass,
// the state bytes, latency, the channel layout, the editor and the idle timer. A face (a
// VST 3 module, an LV2 bundle) holds one core and turns its host's calls into these; the core
// knows no face.
//
// Each public entry says which thread calls it: main (the host's UI thread), audio, or any.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/bypass_param.h"
#include "framework/delay_line.h"
#include "framework/idle_timer.h"
#include "framework/igraphics/igraphics.h"
#include "framework/iplug_base.h"
#include "framework/thread_role.h"

namespace iplug {

class EditorSession;
class IRunLoop;

// What a face does for its core: tells the host of the user's edits and shows the host's
// menu. Set once, before the core is used.
class IPlugHost {
public:
    virtual ~IPlugHost() = default;
    // A gesture on parameter `paramIdx` (BypassParam::kIndex for bypass), from the editor or
    // the idle hook; main thread, or the idle timer's own thread where the host has no loop.
    virtual void BeginEdit(int paramIdx) = 0;
    virtual void PerformEdit(int paramIdx, double normalized) = 0;
    virtual void EndEdit(int paramIdx) = 0;
    // The host's menu for `paramIdx` (-1: none) at (`x`, `y`) in window pixels, with `ours`
    // added; a pick of ours comes back through IPlug::OnHostMenuItem. False when there is none.
    virtual bool ShowContextMenu(int /*paramIdx*/, int /*x*/, int /*y*/, const igraphics::IPopupMenu& /*ours*/) {
        return false;
    }
    // The plug-in's settings ask for another latency: the host is asked to start processing
    // again (the core takes it at the next set-up or activation). Main thread, or the idle
    // timer's own thread where the host has no loop.
    virtual void LatencyChanged() {}
};

// The channels of the buses the host connected: main input, key (0: none) and output.
struct ChannelLayout {
    int in = 2, key = 2, out = 2;
    bool operator==(const ChannelLayout&) const = default;
};

class IPlug : public IPlugAPIBase, public IPlugProcessor {
public:
    // Why a processing set-up was refused.
    enum class ESetup { kOk, kUnsupported };

    explicit IPlug(const Config& config);
    ~IPlug() override;
    IPlug(const IPlug&) = delete;
    IPlug& operator=(const IPlug&) = delete;

    // ---- Face ------------------------------------------------------------------------------
    // Main: once, before anything else.
    void SetHost(IPlugHost* host) { mHost = host; }
    // Main: what the host says of its threads, for the debug checks (null: it says nothing).
    // Set before processing starts; it outlives the core's use of it.
    void SetHostThreads(const thread_role::HostThreads* threads) { mHostThreads = threads; }
    const thread_role::HostThreads* GetHostThreads() const { return mHostThreads; }

    // Main: a run loop of the host's, offered before the editor opens (null: none). The
    // first that takes the idle timer keeps it.
    void OfferHostRunLoop(std::shared_ptr<IRunLoop> hostRunLoop);
    // Main: the idle timer starts: on the host's loop, else a platform timer or a private
    // thread. Without it the timer ticks only while an editor is open, on the editor's loop.
    void StartIdle();
    // Main: no idle tick follows.
    void StopIdle();

    // ---- Parameters ------------------------------------------------------------------------
    // Main: the host's controller side set a value; the audio hears of it with the audio.
    void SetParamFromHost(int paramIdx, double normalized);
    // Main: the bypass switch as the host's controller side and the state see it.
    BypassParam& Bypass() { return mBypass; }
    const BypassParam& Bypass() const { return mBypass; }
    // Audio: whether the block starts bypassed.
    bool GetBypassed() const { return mBypass.AudioOn(); }

    // ---- State -----------------------------------------------------------------------------
    // Main: the parameters' values, then the bypass flag; or the plug-in's own layout.
    void WriteState(std::vector<uint8_t>& chunk) const;
    // A plug-in with a state layout of its own (a versioned, tagged one) reads it whole: the
    // faces hand it the complete chunk instead of the two steps below. Main: applies all of
    // `chunk`, or refuses it (false) and leaves everything as it was.
    virtual bool HasOwnStateLayout() const { return false; }
    virtual bool ReadOwnState(const std::vector<uint8_t>& /*chunk*/) { return false; }
    // Main: the parameters from `chunk` (see UnserializeParams), each told of its change.
    // Returns where the bypass flag would start, or -1 when the chunk ended first.
    int ReadParamState(const std::vector<uint8_t>& chunk);
    // Main: the bypass flag that followed them; all zero when there was none. Ends a read.
    void ReadBypassState(const uint8_t (&bytes)[BypassParam::kStateBytes]);
    static constexpr size_t kMaxStateBytes = 64 * 1024;  // what lies beyond is never looked at

    // ---- Factory presets -------------------------------------------------------------------
    // Main: the factory preset called `name` (a name PluginClass::factoryPresets lists), set
    // as the editor's preset menu sets it, each parameter told of its change; false (and
    // nothing changed) for a name the plug-in does not know.
    virtual bool LoadFactoryPreset(const std::string& /*name*/) { return false; }

    // ---- Channels --------------------------------------------------------------------------
    // Main: the layout the host asks for; false (and the layout unchanged) where the plug-in
    // has none like it.
    bool SetLayout(const ChannelLayout& layout);
    // Any (fixed while processing): the layout chosen, and whether one is offered.
    const ChannelLayout& Layout() const { return mLayout; }
    bool SupportsLayout(const ChannelLayout& layout) const;
    // Any: the layouts in the order the plug-in prefers them, widest first, and its buses.
    const std::vector<ChannelLayout>& Layouts() const { return mLayouts; }
    const std::vector<BusDescription>& InputBuses() const { return mInputBuses; }
    const std::vector<BusDescription>& OutputBuses() const { return mOutputBuses; }

    // ---- Processing ------------------------------------------------------------------------
    // Main: the host's rate and largest block. Refused for rates outside the plug-in's range;
    // any block size is fine (blocks run in pieces), and nothing is allocated.
    ESetup SetupProcessing(double sampleRate, int maxBlockFrames);
    // Main: processing stops (the host may start again later with the same set-up).
    void StopProcessing();
    // Audio: the signal path forgets what it heard, as after StopProcessing, between blocks;
    // the parameters keep their values. Nothing allocates.
    void ResetProcessing();

    // Audio: the host's time of the block about to run; unusable numbers read as 0.
    void SetTimeInfo(const ITimeInfo& info);
    // Audio: a new ramp of `paramIdx` (ParamRamps::kBypass for bypass) from the value it has
    // now; then its points through GetParamRamps().Add. False when there is no room.
    bool BeginParamRamp(int paramIdx);
    // Audio: a new ramp of the host's modulation of `paramIdx`: an offset in plain units added
    // to the value, the sum held in the range, that leaves the value itself alone. It starts
    // from the offset it has now; then its points through GetModRamps().Add, bounded by
    // ModRange. False when there is no room.
    bool BeginModRamp(int paramIdx);
    ParamRamps& GetModRamps() { return mModRamps; }
    // Any: how far a modulation of `paramIdx` may reach, in plain units.
    double ModRange(int paramIdx) const { return GetParam(paramIdx)->Max() - GetParam(paramIdx)->Min(); }
    // Audio, or main while not processing: the offset now, outside a block.
    void SetModulation(int paramIdx, double offset);
    // Audio: the value the signal path hears: the parameter's own plus the host's modulation.
    double ModulatedValue(int paramIdx) const;
    // Audio: one host block. `in` holds the layout's main channels then its key channels,
    // `out` its output channels, each null where the host gave none; samples are doubles
    // when `is64`, else floats. The key counts only when `keyConnected`. The ramps begun for
    // this block are obeyed at their frames and end as the parameters' values.
    void ProcessAudio(void* const* in, void* const* out, int frames, bool is64, bool keyConnected);

    // ---- Latency ---------------------------------------------------------------------------
    // GetLatency() (any thread) is the delay in force: the main input reaches the plug-in that
    // many frames late, bypassed frames too, so that switching bypass never moves the track.
    // Main while not processing (set-up, activation), or audio between blocks in a format that
    // lets the latency change while running: the latency the settings ask for now takes
    // effect, the delayed audio starting from silence. True when it changed.
    bool TakeLatency();
    // Main, or the idle timer's thread (or audio, after a block, in a face whose LatencyChanged
    // may be called from any thread): tells the host (IPlugHost::LatencyChanged), once per new
    // value, that the settings ask for a latency other than the one in force. Never blocks.
    void CheckLatency();

    // ---- Meters ----------------------------------------------------------------------------
    // Any: the gain reduction of the last block in dB (positive), for a host's meter.
    virtual double GetGainReductionDb() const { return 0; }
    // Main: the plug-in's picture for a host's mixer strip, `width` x `height` pixels, into `g`
    // (fonts not loaded yet); false where it has none. StripHeight: the height it takes of
    // `maxHeight` at `width`.
    virtual bool DrawStrip(igraphics::IGraphics& /*g*/, int /*width*/, int /*height*/) { return false; }
    virtual int StripHeight(int /*width*/, int /*maxHeight*/) const { return 0; }
    // Any: the output level (dB) the static curve gives an input level (dB) now, for hosts
    // that draw the transfer curve themselves; false where the plug-in has none.
    virtual bool StripCurve(double /*inDb*/, double& /*outDb*/) const { return false; }
    // Any: a number that changes when what the strip picture shows does (0 without one).
    virtual uint32_t StripRevision() const { return 0; }
    // Any: the samples the output goes on after the input stops (none: the plug-in holds no
    // sound of its own).
    int GetTailSamples() const { return 0; }

    // ---- Editor ----------------------------------------------------------------------------
    // Any: whether there is an editor, and its design size.
    bool HasEditor() const { return mHasUI && static_cast<bool>(mMakeGraphicsFunc); }
    int EditorWidth() const { return mEditorWidth; }
    int EditorHeight() const { return mEditorHeight; }
    // Main: a laid-out drawing context, or null without an editor.
    std::unique_ptr<igraphics::IGraphics> MakeEditorGraphics();
    // Main: the editor opened with the host's loop `runLoop` (may be null), and closed.
    void OnEditorOpened(EditorSession* editor, IRunLoop* runLoop);
    void OnEditorClosed();
    // Main: a pick among our items of the host's menu.
    void OnHostMenuItem(int index);
    // Main: after a state was read: an open editor refreshes its controls.
    virtual void OnRestoreState() {}

    // Editor hooks a plug-in installs: the graphics factory makes the drawing context, the
    // layout function fills it. Both run each time the editor opens.
    std::function<igraphics::IGraphics*()> mMakeGraphicsFunc;
    std::function<void(igraphics::IGraphics*)> mLayoutFunc;

    // IEditorDelegate (main): the user's zoom, kept per user; the host's context menu.
    int GetEditorZoomPercent() const override;
    void SetEditorZoomPercent(int percent) override;
    bool ShowHostContextMenu(int paramIdx, float x, float y, const igraphics::IPopupMenu& ours,
                             std::function<void(int)> onChoice) override;

    // Gestures to the host through the face (main thread).
    void BeginInformHostOfParamChange(int paramIdx) override;
    void SetParameterValue(int paramIdx, double normalizedValue) override;
    void EndInformHostOfParamChange(int paramIdx) override;

    using IPlugAPIBase::OnParamChange;
    void OnParamChange(int paramIdx, EParamSource source, int sampleOffset) override;

    // Main: the idle timer, to stop it before a plug-in's parts go.
    IdleTimer& GetIdleTimer() { return mIdleTimer; }

protected:
    // Any: the latency the plug-in's settings ask for, in ms, up to Config::maxLatencyMs;
    // whole frames at every rate (rounded).
    virtual double LatencyMs() const { return 0; }

    // ---- The signal path a plug-in provides (audio thread, inside ProcessAudio) -----------
    // The block's channels are in the engine's order: inputs main left and right, key left
    // and right (null without a key), then the main input ahead of the delayed main left and
    // right (null without a latency); outputs left and right. A mono bus is its channel on
    // both sides, a mono output takes the left.
    //
    // Before the block: its length, the time info and the bypass state at its start are known.
    virtual void OnHostBlock(int /*frames*/) {}
    // Frames to the plug-in's next control point; 0 when one is due now.
    virtual int FramesToControlPoint() const { return 1 << 30; }
    // At a control point, after the host's values due there were taken (`changed`: some
    // parameter moved since the last one).
    virtual void OnControlPoint(bool /*changed*/) {}
    // Runs `count` frames from `from`: in place on `out` (which holds the input already), or
    // from `in` to `out` when `crossed` (an output is another channel's input).
    virtual void ProcessFrames(double* const* in, double* const* out, int from, int count, bool crossed) = 0;
    // After the block.
    virtual void OnHostBlockEnd() {}
    // Main: the plug-in's own layout (HasOwnStateLayout).
    virtual void WriteOwnState(std::vector<uint8_t>& /*chunk*/) const {}
    // What changed so far needs no control point: the plug-in took every value already.
    void ForgetParamChanges() { mParamsChanged.exchange(false); }

private:
    template <typename Sample>
    void ProcessBuffers(void* const* in, void* const* out, int frames, bool keyConnected);
    void PassThrough(void* const* in, void* const* out, int frames, bool is64);
    // A piece of the host's block (from GetBlockFrame() on): bypass, ramps, control points,
    // the plug-in's frames.
    void RunPiece(double* const* in, double* const* out, int frames);
    bool BypassedAt(int frame);
    // Bypassed all through the block: on at its start, and no switch of the host's in it.
    bool BypassedThroughout() const;
    bool TakeRampsAt(int frame);
    int LatencyFramesAt(double sampleRate) const;
    void FinishParamRamps();

    IPlugHost* mHost = nullptr;
    const thread_role::HostThreads* mHostThreads = nullptr;
    double mMinSampleRate, mMaxSampleRate;
    bool mHasUI = false;
    int mEditorWidth = 0, mEditorHeight = 0;
    std::vector<BusDescription> mInputBuses, mOutputBuses;
    std::vector<ChannelLayout> mLayouts;
    ChannelLayout mLayout;
    BypassParam mBypass;
    ParamRamps mModRamps;
    std::vector<double> mModulation;         // per parameter, plain units; audio thread
    std::atomic<bool> mParamsChanged{true};  // set on any thread, taken at control points
    std::atomic<int> mAudioBusy{0};          // audio callbacks running now (thread checks)

    // The latency: the main input's delay, the input ahead of it for one piece (both sized at
    // construction), the rate it was taken at and the value the host last heard of.
    DelayLine mDelay;
    std::vector<double> mAhead;
    std::atomic<double> mLatencyRate{0};
    std::atomic<int> mAnnouncedLatency{0};

    // The length of the pieces a host block runs in, from the host's largest block (set-up).
    int mPieceFrames = 0;

    IdleTimer mIdleTimer;
    std::shared_ptr<IRunLoop> mHostRunLoop;
    bool mIdleStarted = false;  // the face started the timer
    bool mIdleOnEditorRunLoop = false;
    EditorSession* mOpenEditor = nullptr;      // UI thread
    std::function<void(int)> mHostMenuChoice;  // ours in the host's last menu, while open
};

}  // namespace iplug
