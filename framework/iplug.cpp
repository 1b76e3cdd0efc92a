#include "framework/iplug.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "framework/editor_session.h"
#include "framework/fp_mode.h"
#include "framework/user_settings.h"

namespace iplug {

namespace {

// Room for the points of the host's automation and modulation in one block, on average per
// parameter (hosts send a handful); beyond, each ramp keeps its last point (ParamRamps).
constexpr int kRampPointsPerParam = 8;
// A host block runs in pieces of the host's largest block, within these bounds (none promised:
// the longest), which the plug-in does not hear. A piece's scratch is on the audio thread's
// stack, the same memory for every instance the thread runs: nothing per instance to hold,
// and nothing to evict from the caches when many instances run in turn.
constexpr int kMinPieceFrames = 64, kMaxPieceFrames = 512;
// The engine's channels: main left and right, key left and right; output left and right.
// Beside them the main input ahead of the delayed one, left and right, with a latency.
constexpr int kEngineIns = 4, kAheadIns = 2, kEngineOuts = 2;
// The scratch's: the engine's outputs (the main inputs go there first), then the key. Left
// uninitialised: every piece writes what it reads.
constexpr int kScratchChannels = 4;

double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

IPlug::IPlug(const Config& config)
    : IPlugAPIBase(config),
      IPlugProcessor(config),
      mMinSampleRate(config.minSampleRate),
      mMaxSampleRate(config.maxSampleRate),
      mHasUI(config.plugHasUI),
      mEditorWidth(config.plugWidth),
      mEditorHeight(config.plugHeight),
      mIdleTimer([this] {
          CheckLatency();
          OnIdle();
      }) {
    mParamRamps.Reserve(NParams() + 1, kRampPointsPerParam);
    mModRamps.Reserve(NParams(), kRampPointsPerParam);
    mModulation.assign(NParams(), 0.0);
    if (config.maxLatencyMs > 0) {
        mDelay.Allocate(static_cast<int>(std::lround(config.maxLatencyMs * mMaxSampleRate / 1000)));
        mAhead.assign(static_cast<size_t>(kAheadIns) * kMaxPieceFrames, 0.0);
    }
    mInputBuses = OfferedBuses(mIOConfigs, true);
    mOutputBuses = OfferedBuses(mIOConfigs, false);
    auto name = [](std::vector<BusDescription>& buses, const std::vector<std::string>& names) {
        for (size_t i = 0; i < buses.size() && i < names.size(); ++i) buses[i].name = names[i];
    };
    name(mInputBuses, config.inputBusNames);
    name(mOutputBuses, config.outputBusNames);
    for (const IOConfig& c : mIOConfigs) {
        if (c.inputs.empty() || c.inputs.size() > 2 || c.outputs.size() != 1) continue;
        mLayouts.push_back(
            {c.inputs[0].channels, c.inputs.size() > 1 ? c.inputs[1].channels : 0, c.outputs[0].channels});
    }
    // Until the host chooses: every bus at its widest.
    mLayout = {mInputBuses.empty() ? 0 : mInputBuses[0].channels, mInputBuses.size() > 1 ? mInputBuses[1].channels : 0,
               mOutputBuses.empty() ? 0 : mOutputBuses[0].channels};
}

IPlug::~IPlug() { mIdleTimer.Stop(); }

// ---- Idle ------------------------------------------------------------------------------------

void IPlug::OfferHostRunLoop(std::shared_ptr<IRunLoop> hostRunLoop) {
    IPLUG_THREAD(kMain, "OfferHostRunLoop");
    if (hostRunLoop && !mIdleTimer.OnRunLoop() && mIdleTimer.OfferRunLoop(hostRunLoop.get()))
        mHostRunLoop = std::move(hostRunLoop);
}

void IPlug::StartIdle() {
    IPLUG_THREAD(kMain, "StartIdle");
    mIdleStarted = true;
    mIdleTimer.EnsureRunning();
}

void IPlug::StopIdle() {
    IPLUG_THREAD(kMain, "StopIdle");
    mIdleTimer.Stop();
    mIdleStarted = mIdleOnEditorRunLoop = false;
    mHostRunLoop.reset();
}

// ---- Parameters and gestures -----------------------------------------------------------------

void IPlug::SetParamFromHost(int idx, double normalized) {
    IPLUG_THREAD(kMain, "SetParamFromHost");
    if (idx < 0 || idx >= NParams() || std::isnan(normalized)) return;
    // The audio side hears of it with the audio; no OnParamChange here.
    GetParam(idx)->SetNormalized(normalized);
    CheckLatency();
}

void IPlug::OnParamChange(int paramIdx, EParamSource source, int sampleOffset) {
    mParamsChanged.store(true);
    IPlugAPIBase::OnParamChange(paramIdx, source, sampleOffset);
}

void IPlug::BeginInformHostOfParamChange(int idx) {
    IPLUG_THREAD(kMain, "BeginInformHostOfParamChange");
    if (mHost) mHost->BeginEdit(idx);
}

void IPlug::SetParameterValue(int idx, double normalized) {
    IPLUG_THREAD(kMain, "SetParameterValue");
    if (idx < 0 || idx >= NParams()) return;
    GetParam(idx)->SetNormalized(normalized);
    if (mHost) mHost->PerformEdit(idx, GetParam(idx)->GetNormalized());
    OnParamChange(idx, EParamSource::kUI, -1);
    CheckLatency();
}

void IPlug::EndInformHostOfParamChange(int idx) {
    IPLUG_THREAD(kMain, "EndInformHostOfParamChange");
    if (mHost) mHost->EndEdit(idx);
}

// ---- State -----------------------------------------------------------------------------------

void IPlug::WriteState(std::vector<uint8_t>& chunk) const {
    IPLUG_THREAD(kMain, "WriteState");
    if (HasOwnStateLayout()) {
        WriteOwnState(chunk);
        return;
    }
    SerializeParams(chunk);
    uint8_t bypass[BypassParam::kStateBytes];
    mBypass.Serialize(bypass);
    chunk.insert(chunk.end(), bypass, bypass + sizeof bypass);
}

int IPlug::ReadParamState(const std::vector<uint8_t>& chunk) {
    IPLUG_THREAD(kMain, "ReadParamState");
    const int pos = UnserializeParams(chunk, 0);
    OnParamReset(EParamSource::kPresetRecall);
    return pos;
}

void IPlug::ReadBypassState(const uint8_t (&bytes)[BypassParam::kStateBytes]) {
    IPLUG_THREAD(kMain, "ReadBypassState");
    mBypass.Unserialize(bytes);
    OnRestoreState();
    CheckLatency();
}

// ---- Channels --------------------------------------------------------------------------------

bool IPlug::SupportsLayout(const ChannelLayout& layout) const {
    return std::find(mLayouts.begin(), mLayouts.end(), layout) != mLayouts.end();
}

bool IPlug::SetLayout(const ChannelLayout& layout) {
    IPLUG_THREAD(kMain, "SetLayout");
    if (!SupportsLayout(layout)) return false;
    mLayout = layout;
    return true;
}

// ---- Processing ------------------------------------------------------------------------------

IPlug::ESetup IPlug::SetupProcessing(double sampleRate, int maxBlockFrames) {
    IPLUG_THREAD(kMain, "SetupProcessing");
    if (!(sampleRate >= mMinSampleRate && sampleRate <= mMaxSampleRate)) return ESetup::kUnsupported;
    const int blockSize = std::max(maxBlockFrames, 0);
    mPieceFrames = blockSize > 0 ? std::clamp(blockSize, kMinPieceFrames, kMaxPieceFrames) : kMaxPieceFrames;
    mSampleRate = sampleRate;
    mBlockSize = blockSize;
    TakeLatency();
    mDelay.Clear();
    OnReset();
    return ESetup::kOk;
}

void IPlug::StopProcessing() {
    IPLUG_THREAD(kMain, "StopProcessing");
    mDelay.Clear();
    if (mSampleRate > 0) OnReset();
}

void IPlug::ResetProcessing() {
    thread_role::AudioScope audio("ResetProcessing", mAudioBusy, mHostThreads);
    mDelay.Clear();
    if (mSampleRate > 0) OnReset();
}

// ---- Latency ---------------------------------------------------------------------------------

int IPlug::LatencyFramesAt(double sampleRate) const {
    const double frames = std::round(LatencyMs() * sampleRate / 1000);
    return frames > 0 ? static_cast<int>(std::min<double>(frames, mDelay.MaxFrames())) : 0;
}

bool IPlug::TakeLatency() {
    if (!(mSampleRate > 0)) return false;
    mLatencyRate.store(mSampleRate);
    const int frames = LatencyFramesAt(mSampleRate);
    if (frames == mDelay.Delay()) return false;
    mDelay.SetDelay(frames);
    mLatency.store(frames);
    return true;
}

void IPlug::CheckLatency() {
    const double rate = mLatencyRate.load();
    if (!(rate > 0)) return;  // the first set-up takes whatever the settings are then
    const int wanted = LatencyFramesAt(rate);
    if (wanted == GetLatency()) {
        mAnnouncedLatency.store(wanted);
        return;
    }
    if (mAnnouncedLatency.exchange(wanted) != wanted && mHost) mHost->LatencyChanged();
}

void IPlug::SetTimeInfo(const ITimeInfo& info) {
    mTimeInfo = info;
    mTimeInfo.mTempo = Finite(info.mTempo);
    mTimeInfo.mPPQPos = Finite(info.mPPQPos);
}

bool IPlug::BeginParamRamp(int paramIdx) {
    const double start =
        paramIdx == ParamRamps::kBypass ? (mBypass.AudioOn() ? 1.0 : 0.0) : GetParam(paramIdx)->GetNormalized();
    return mParamRamps.Begin(paramIdx, start);
}

bool IPlug::BeginModRamp(int paramIdx) { return mModRamps.Begin(paramIdx, mModulation[paramIdx]); }

void IPlug::SetModulation(int paramIdx, double offset) {
    if (std::isnan(offset) || offset == mModulation[paramIdx]) return;
    mModulation[paramIdx] = std::clamp(offset, -ModRange(paramIdx), ModRange(paramIdx));
    mParamsChanged.store(true);
}

double IPlug::ModulatedValue(int paramIdx) const {
    const IParam& param = *GetParam(paramIdx);
    const double offset = mModulation[paramIdx];
    // Unmodulated, the value exactly as it is.
    return offset == 0 ? param.Value() : std::clamp(param.Value() + offset, param.Min(), param.Max());
}

void IPlug::ProcessAudio(void* const* in, void* const* out, int frames, bool is64, bool keyConnected) {
    thread_role::AudioScope audio("ProcessAudio", mAudioBusy, mHostThreads);
    ScopedFlushDenormals flush;
    frames = std::max(frames, 0);
    // Never set up for a usable rate: the audio passes untouched. The bypass switch is the
    // plug-in's to obey, on its own clock: a switch may land some frames after its point.
    if (mSampleRate <= 0)
        PassThrough(in, out, frames, is64);
    else if (is64)
        ProcessBuffers<double>(in, out, frames, keyConnected);
    else
        ProcessBuffers<float>(in, out, frames, keyConnected);
    FinishParamRamps();
}

void IPlug::PassThrough(void* const* in, void* const* out, int frames, bool is64) {
    if (frames <= 0) return;
    for (int c = 0; c < mLayout.out; ++c) {
        void* dst = out[c];
        const void* src = c < mLayout.in ? in[c] : nullptr;
        if (!dst) continue;
        const size_t bytes = (is64 ? sizeof(double) : sizeof(float)) * frames;
        if (src)
            std::memmove(dst, src, bytes);
        else
            std::memset(dst, 0, bytes);
    }
}

// The host's channels as the engine's, which works in place on its outputs: where the host's
// double buffers cannot be used as they are, the main input goes straight into the output
// it becomes (floats as doubles in the scratch; a mono bus on both sides, the second a copy,
// so that no output is another channel's input), a channel the host did not give reads as
// silence, a mono output takes the left and the right goes to the scratch. Blocks longer than
// a piece run in pieces, within one host block.
template <typename Sample>
void IPlug::ProcessBuffers(void* const* in, void* const* out, int n, bool keyConnected) {
    constexpr bool kDouble = std::is_same_v<Sample, double>;
    const ChannelLayout& l = mLayout;
    const bool key = keyConnected && l.key > 0;
    const Sample* sources[kEngineIns] = {static_cast<const Sample*>(in[0]),
                                         static_cast<const Sample*>(in[l.in > 1 ? 1 : 0]),
                                         key ? static_cast<const Sample*>(in[l.in]) : nullptr,
                                         key ? static_cast<const Sample*>(in[l.in + (l.key > 1 ? 1 : 0)]) : nullptr};
    const bool copied[kEngineIns] = {false, l.in == 1, false, false};
    Sample* targets[kEngineOuts] = {static_cast<Sample*>(out[0]), l.out > 1 ? static_cast<Sample*>(out[1]) : nullptr};

    OnHostBlock(n);
    // Bypassed from the block's start to its end with the plug-in at a control point (where
    // a switch lands), the plug-in stands aside for the whole block: the main input passes as
    // it is, with no conversion (without a latency: a delayed input goes through the pieces). Outputs that are each
    // other's inputs go the long way.
    const bool crossed = targets[0] && static_cast<const void*>(targets[0]) == sources[1] && sources[1] != sources[0];
    const bool delayed = mDelay.Delay() > 0;
    if (n > 0 && !delayed && FramesToControlPoint() <= 0 && BypassedThroughout() && !crossed) {
        for (int c = 0; c < kEngineOuts; ++c) {
            if (!targets[c]) continue;
            if (sources[c])
                std::memmove(targets[c], sources[c], sizeof(Sample) * n);
            else
                std::fill_n(targets[c], n, Sample(0));
        }
        OnHostBlockEnd();
        return;
    }

    double* inputs[kEngineIns + kAheadIns];
    double* outputs[kEngineOuts];
    alignas(64) double pieceScratch[kScratchChannels * kMaxPieceFrames];
    for (int start = 0; start < n; start += mPieceFrames) {
        const int frames = std::min(n - start, mPieceFrames);
        auto scratch = [&](int c) { return pieceScratch + static_cast<size_t>(c) * mPieceFrames; };
        // `into` gets the frames of `src` (null: silence) as doubles, unless it is `src`.
        auto fill = [frames](double* into, const Sample* src) {
            if (!src)
                std::fill_n(into, frames, 0.0);
            else if (static_cast<const void*>(src) != into)
                for (int i = 0; i < frames; ++i) into[i] = static_cast<double>(src[i]);
        };
        for (int c = 0; c < kEngineOuts; ++c) {
            Sample* dst = targets[c] ? targets[c] + start : nullptr;
            if constexpr (kDouble)
                outputs[c] = dst ? dst : scratch(c);
            else
                outputs[c] = scratch(c);
        }
        // The main input: the host's own doubles, else in the outputs. A copy never goes
        // into the buffer it is read from, so the order of the two does not matter.
        for (int c = 0; c < 2; ++c) {
            const Sample* src = sources[c] ? sources[c] + start : nullptr;
            if (kDouble && src && !copied[c]) {
                inputs[c] = const_cast<double*>(reinterpret_cast<const double*>(src));
            } else {
                fill(outputs[c], src);
                inputs[c] = outputs[c];
            }
        }
        for (int c = 2; c < kEngineIns; ++c) {
            const Sample* src = key && sources[c] ? sources[c] + start : nullptr;
            if (!key) {
                inputs[c] = nullptr;
            } else if (kDouble && src) {
                inputs[c] = const_cast<double*>(reinterpret_cast<const double*>(src));
            } else {
                fill(scratch(c), src);
                inputs[c] = scratch(c);
            }
        }
        // With a latency the plug-in runs on the main input delayed (bypassed frames too) and
        // is handed the input as it came beside it. Everything is read before an output is
        // written: a key the host gave in an output's buffer goes to the scratch first.
        inputs[kEngineIns] = inputs[kEngineIns + 1] = nullptr;
        if (delayed) {
            double* ahead[kAheadIns];
            for (int c = 0; c < kAheadIns; ++c) {
                ahead[c] = mAhead.data() + static_cast<size_t>(c) * kMaxPieceFrames;
                std::copy_n(inputs[c], frames, ahead[c]);
                inputs[kEngineIns + c] = ahead[c];
            }
            for (int c = 2; c < kEngineIns; ++c)
                if (inputs[c] && (inputs[c] == outputs[0] || inputs[c] == outputs[1])) {
                    std::copy_n(inputs[c], frames, scratch(c));
                    inputs[c] = scratch(c);
                }
            mDelay.Process(ahead, outputs, frames);
            inputs[0] = outputs[0];
            inputs[1] = outputs[1];
        }
        mBlockFrame = start;
        RunPiece(inputs, outputs, frames);
        if constexpr (!kDouble) {
            for (int c = 0; c < kEngineOuts; ++c)
                if (Sample* dst = targets[c])
                    for (int i = 0; i < frames; ++i) dst[start + i] = static_cast<Sample>(outputs[c][i]);
        }
    }
    OnHostBlockEnd();
}

bool IPlug::BypassedThroughout() const {
    for (int i = 0; i < mParamRamps.NRamps(); ++i)
        if (mParamRamps.GetRamp(i).param == ParamRamps::kBypass) return false;
    return mBypass.AudioOn();
}

bool IPlug::BypassedAt(int frame) {
    for (int i = 0; i < mParamRamps.NRamps(); ++i) {
        ParamRamps::Ramp& r = mParamRamps.GetRamp(i);
        if (r.param == ParamRamps::kBypass) return mParamRamps.StepAt(r, frame) > 0.5;
    }
    return mBypass.AudioOn();
}

// The host's values at a control point: each ramp's value there becomes its parameter's.
bool IPlug::TakeRampsAt(int frame) {
    bool changed = mParamsChanged.load(std::memory_order_relaxed) && mParamsChanged.exchange(false);
    for (int i = 0; i < mParamRamps.NRamps(); ++i) {
        ParamRamps::Ramp& r = mParamRamps.GetRamp(i);
        if (r.param == ParamRamps::kBypass) continue;
        IParam& param = *GetParam(r.param);
        const double before = param.Value();
        param.SetNormalized(mParamRamps.ValueAt(r, frame));
        changed |= param.Value() != before;
    }
    for (int i = 0; i < mModRamps.NRamps(); ++i) {
        ParamRamps::Ramp& r = mModRamps.GetRamp(i);
        const double offset = mModRamps.ValueAt(r, frame);
        changed |= offset != mModulation[r.param];
        mModulation[r.param] = offset;
    }
    return changed;
}

// The host's changes land at the control point at or after their frame, the values between
// points as the host's ramp has them there. While bypassed the plug-in stands aside and its
// clock stands still; it comes back at the frame the switch goes off, a control point then.
void IPlug::RunPiece(double* const* in, double* const* out, int n) {
    // An output that is another channel's input (hosts may hand out any buffers) would be
    // overwritten before it is read: such a block goes from the inputs, frame by frame.
    bool crossed = false;
    for (int o = 0; o < kEngineOuts; ++o)
        for (int i = 0; i < kEngineIns; ++i) crossed |= i != o && out[o] == in[i];
    if (!crossed) {
        // The plug-in works in place on the outputs; bypassed frames are done already.
        for (int c = 0; c < kEngineOuts; ++c)
            if (out[c] != in[c]) std::copy_n(in[c], n, out[c]);
    }
    for (int done = 0; done < n;) {
        if (FramesToControlPoint() <= 0) {
            if (BypassedAt(mBlockFrame + done)) {
                int end = done + 1;
                while (end < n && BypassedAt(mBlockFrame + end)) ++end;
                if (crossed)
                    for (int i = done; i < end; ++i) {
                        const double l = in[0][i], r = in[1][i];  // both read before either is written
                        out[0][i] = l;
                        out[1][i] = r;
                    }
                done = end;
                continue;
            }
            OnControlPoint(TakeRampsAt(mBlockFrame + done));
        }
        const int count = std::min(n - done, FramesToControlPoint());
        ProcessFrames(in, out, done, count, crossed);
        done += count;
    }
}

// The value each ramp ends the block with, on both sides of the bypass switch too.
void IPlug::FinishParamRamps() {
    for (int i = 0; i < mParamRamps.NRamps(); ++i) {
        const ParamRamps::Ramp& r = mParamRamps.GetRamp(i);
        if (r.count == 0) continue;
        const double value = mParamRamps.LastValue(r);
        if (r.param == ParamRamps::kBypass) {
            mBypass.SetFromAutomation(value);
        } else {
            IParam* param = GetParam(r.param);
            const double before = param->Value();
            param->SetNormalized(value);
            if (param->Value() != before) OnParamChange(r.param, EParamSource::kHost, mParamRamps.LastFrame(r));
        }
    }
    mParamRamps.Clear();
    for (int i = 0; i < mModRamps.NRamps(); ++i) {
        const ParamRamps::Ramp& r = mModRamps.GetRamp(i);
        SetModulation(r.param, mModRamps.LastValue(r));
    }
    mModRamps.Clear();
}

// ---- Editor ----------------------------------------------------------------------------------

std::unique_ptr<igraphics::IGraphics> IPlug::MakeEditorGraphics() {
    IPLUG_THREAD(kMain, "MakeEditorGraphics");
    if (!HasEditor()) return nullptr;
    std::unique_ptr<igraphics::IGraphics> graphics(mMakeGraphicsFunc());
    if (graphics && mLayoutFunc) mLayoutFunc(graphics.get());
    return graphics;
}

void IPlug::OnEditorOpened(EditorSession* editor, IRunLoop* runLoop) {
    IPLUG_THREAD(kMain, "OnEditorOpened");
    // The open editor's loop drives the idle timer where the host offered none before.
    if (runLoop && !mIdleTimer.OnRunLoop() && mIdleTimer.OfferRunLoop(runLoop)) mIdleOnEditorRunLoop = true;
    mOpenEditor = editor;
}

void IPlug::OnEditorClosed() {
    IPLUG_THREAD(kMain, "OnEditorClosed");
    mOpenEditor = nullptr;
    mHostMenuChoice = nullptr;
    if (!mIdleOnEditorRunLoop) return;
    // The editor's loop goes with it: back to the host's, or the own thread where the face
    // started the timer (a face that never did wants ticks only while the editor is open).
    mIdleOnEditorRunLoop = false;
    mIdleTimer.Stop();
    if (!mIdleStarted) return;
    mIdleTimer.OfferRunLoop(mHostRunLoop.get());
    mIdleTimer.EnsureRunning();
}

int IPlug::GetEditorZoomPercent() const {
    return UserSettings::ReadZoomPercent(UserSettings::FileFor(GetPluginName()));
}

void IPlug::SetEditorZoomPercent(int percent) {
    IPLUG_THREAD(kMain, "SetEditorZoomPercent");
    if (!UserSettings::IsZoomPercent(percent)) return;
    // A folder that cannot be written keeps the zoom for this session only.
    UserSettings::WriteZoomPercent(UserSettings::FileFor(GetPluginName()), percent);
    if (mOpenEditor) mOpenEditor->SetZoom(percent / 100.f);
}

bool IPlug::ShowHostContextMenu(int paramIdx, float x, float y, const igraphics::IPopupMenu& ours,
                                std::function<void(int)> onChoice) {
    IPLUG_THREAD(kMain, "ShowHostContextMenu");
    if (!mHost || !mOpenEditor) return false;
    // Set first: a host's menu may be modal and answer before it returns.
    mHostMenuChoice = std::move(onChoice);
    // The host's coordinates are the window's pixels.
    const float scale = mOpenEditor->Scale();
    if (mHost->ShowContextMenu(paramIdx, static_cast<int>(std::lround(x * scale)),
                               static_cast<int>(std::lround(y * scale)), ours))
        return true;
    mHostMenuChoice = nullptr;
    return false;
}

void IPlug::OnHostMenuItem(int index) {
    IPLUG_THREAD(kMain, "OnHostMenuItem");
    if (index < 0 || !mOpenEditor || !mHostMenuChoice) return;
    // Copied: the choice may open another menu, which replaces the callback.
    const std::function<void(int)> choice = mHostMenuChoice;
    choice(index);
}

}  // namespace iplug
