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

constexpr int kMinScratchFrames = 8192;
// Points of all ramps of one block that are kept; beyond, each ramp keeps its last one.
constexpr int kMaxRampPoints = 16384;
// The same for a host's modulation, which moves a handful of parameters a few times a block.
constexpr int kMaxModPoints = 1024;
// The engine's channels: main left and right, key left and right; output left and right.
constexpr int kEngineIns = 4, kEngineOuts = 2;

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
      mIdleTimer([this] { OnIdle(); }) {
    mParamRamps.Reserve(NParams() + 1, kMaxRampPoints);
    mModRamps.Reserve(NParams(), kMaxModPoints);
    mModulation.assign(NParams(), 0.0);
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
    const int scratchFrames = std::max(blockSize, kMinScratchFrames);
    // A set-up of the same size keeps the scratch: hosts set up again at every activation, and
    // a new one each time would leave the old one's pages resident in the heap. Its contents
    // never outlive a block.
    if (scratchFrames != mScratchFrames) {
        std::vector<double> scratch;
        try {
            scratch.assign(static_cast<size_t>(scratchFrames) * (kEngineIns + kEngineOuts), 0.0);
        } catch (const std::bad_alloc&) {
            return ESetup::kOutOfMemory;  // an absurd block size must not take the host down
        }
        mScratch.swap(scratch);
        mScratchFrames = scratchFrames;
    }
    mSampleRate = sampleRate;
    mBlockSize = blockSize;
    OnReset();
    return ESetup::kOk;
}

void IPlug::StopProcessing() {
    IPLUG_THREAD(kMain, "StopProcessing");
    if (mSampleRate > 0) OnReset();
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
    thread_role::AudioScope audio("ProcessAudio", mAudioBusy);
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

// The host's channels as the engine's: floats become doubles in the scratch, a mono bus is
// its channel on both sides (the second a copy, so that no output is its alias), a channel
// the host did not give reads as silence, a mono output takes the left and the right goes
// to the scratch. Blocks longer than the scratch run in pieces.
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

    double* scratch = mScratch.data();
    double* inputs[kEngineIns];
    double* outputs[kEngineOuts];
    for (int start = 0; start < std::max(n, 1); start += mScratchFrames) {
        const int frames = std::min(n - start, mScratchFrames);
        for (int c = 0; c < kEngineIns; ++c) {
            double* buf = scratch + static_cast<size_t>(c) * mScratchFrames;
            if (c >= 2 && !key) {
                inputs[c] = nullptr;
                continue;
            }
            const Sample* src = sources[c] && n > 0 ? sources[c] + start : nullptr;
            if (kDouble && src && !copied[c]) {
                inputs[c] = const_cast<double*>(reinterpret_cast<const double*>(src));
                continue;
            }
            for (int i = 0; i < frames; ++i) buf[i] = src ? static_cast<double>(src[i]) : 0.0;
            inputs[c] = buf;
        }
        for (int c = 0; c < kEngineOuts; ++c) {
            double* buf = scratch + static_cast<size_t>(kEngineIns + c) * mScratchFrames;
            Sample* dst = targets[c] && n > 0 ? targets[c] + start : nullptr;
            if constexpr (kDouble)
                outputs[c] = dst ? dst : buf;
            else
                outputs[c] = buf;
        }
        mBlockFrame = start;
        RunBlock(inputs, outputs, frames);
        if constexpr (!kDouble) {
            for (int c = 0; c < kEngineOuts; ++c)
                if (Sample* dst = targets[c])
                    for (int i = 0; i < frames; ++i) dst[start + i] = static_cast<Sample>(outputs[c][i]);
        }
        if (n <= 0) break;
    }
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
void IPlug::RunBlock(double* const* in, double* const* out, int n) {
    OnHostBlock(n);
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
    OnHostBlockEnd();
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
