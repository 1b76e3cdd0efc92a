/*
 * Presents a plug-in to a VST 3 host as one object that is component, audio processor and edit
 * controller together, so parameters and bypass exist once. A successful setupProcessing must come
 * before real processing; until then process only copies audio through. Each block gathers the
 * host's parameter points into ramps, runs ProcessBlock with them, and only then stores their end
 * values. Editor edits go the other way, through the component handler, which a mutex guards. The
 * idle timer moves between the run loops that host contexts and the open editor offer.
 */
#include "framework/iplug_vst3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "framework/fp_mode.h"
#include "framework/plug_view.h"
#include "framework/user_settings.h"
#include "vst3/context_menu.h"
#include "vst3/strings.h"

namespace iplug {

using namespace vst3;

namespace {

// Null until SetModuleHostContextSource installs one, so each use tests it first.
IPtr<FUnknown> (*gHostContextSource)() = nullptr;

// Floor for the frames each scratch channel holds. A host that announces 256 frames still gets
// 8192, and a longer block is split: 10000 frames run as 8192 and then 1808.
constexpr int kMinScratchFrames = 8192;
// Points of all queues of one block that are kept; beyond, each queue keeps its last one.
constexpr int kMaxRampPoints = 16384;
// Far more than any plug-in's state; what lies beyond this is never looked at.
constexpr size_t kMaxStateBytes = 64 * 1024;

double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

// Our items in a host's context menu. The host keeps it as long as it likes: it holds the
// plug-in, which drops picks that arrive after the editor closed.
class HostMenuTarget final : public RefCounted<IContextMenuTarget> {
public:
    // The plug-in inherits addRef along several interfaces, so the cast names one. The destructor
    // gives the reference back through the same one.
    explicit HostMenuTarget(IPlugVST3& plug) : mPlug(plug) { static_cast<IComponent&>(mPlug).addRef(); }
    // The tag is the item's index in the menu the editor passed in. The host gets kResultOk even
    // when the pick is dropped.
    tresult VST3_API executeMenuItem(int32 tag) override {
        mPlug.OnHostMenuItem(tag);
        return kResultOk;
    }

private:
    ~HostMenuTarget() override { static_cast<IComponent&>(mPlug).release(); }
    IPlugVST3& mPlug;
};

// Separators and group marks carry the tag -1, which OnHostMenuItem ignores, so only real entries
// can reach the callback.
IContextMenuItem MenuItem(const std::string& name, int32 tag, int32 flags) {
    IContextMenuItem item{};
    copyToUtf16(name, item.name);
    item.tag = tag;
    item.flags = flags;
    return item;
}

}  // namespace

// An object that already exists asks the new source only at its next initialize, or when an editor
// whose run loop it was using closes.
void SetModuleHostContextSource(IPtr<FUnknown> (*source)()) { gHostContextSource = source; }

IPlugVST3::IPlugVST3(const Config& config)
    : IPlugAPIBase(config),
      IPlugProcessor(config),
      mMinSampleRate(config.minSampleRate),
      mMaxSampleRate(config.maxSampleRate),
      mHasUI(config.plugHasUI),
      mEditorWidth(config.plugWidth),
      mEditorHeight(config.plugHeight),
      mIdleTimer([this] { OnIdle(); }) {
    // One ramp for each parameter and one for the bypass switch: ten parameters need eleven. The
    // room is made here because the ramps are filled during process.
    mParamRamps.Reserve(NParams() + 1, kMaxRampPoints);
    mInputBuses = OfferedBuses(mIOConfigs, true);
    mOutputBuses = OfferedBuses(mIOConfigs, false);
    // Names are matched to buses by index. Surplus names are ignored, and a bus without one keeps
    // the name it came with.
    auto name = [](std::vector<BusDescription>& buses, const std::vector<std::string>& names) {
        for (size_t i = 0; i < buses.size() && i < names.size(); ++i) buses[i].name = names[i];
    };
    name(mInputBuses, config.inputBusNames);
    name(mOutputBuses, config.outputBusNames);
    // Main buses start active, auxiliary ones wait for the host.
    mBusActive[kInput].assign(mInputBuses.size(), false);
    mBusActive[kOutput].assign(mOutputBuses.size(), false);
    if (!mInputBuses.empty()) mBusActive[kInput][0] = true;
    if (!mOutputBuses.empty()) mBusActive[kOutput][0] = true;
    mNInChannels = 0;
    // Channels are numbered through all input buses in order: with two stereo inputs, 0 and 1 are
    // the main bus, 2 and 3 the second. mInConnected, mInChannels and mInBlock all use this
    // numbering.
    for (const auto& b : mInputBuses) mNInChannels += b.channels;
    mInConnected.assign(mNInChannels, false);
    int outChannels = 0;
    for (const auto& b : mOutputBuses) outChannels += b.channels;
    // Sized once here: the audio thread only fills them.
    mInChannels.assign(mNInChannels, nullptr);
    mOutChannels.assign(outChannels, nullptr);
    mInBlock.assign(mNInChannels, nullptr);
    mOutBlock.assign(outChannels, nullptr);
    // The temporary pointer lives until the end of the statement, so the context is held for the
    // whole call.
    if (gHostContextSource) mIdleTimer.OfferRunLoop(gHostContextSource().get());
}

// Covers an object that is released without terminate; the timer's callback uses this object.
IPlugVST3::~IPlugVST3() { mIdleTimer.Stop(); }

// ---- Gestures -------------------------------------------------------------------------------

IPtr<IComponentHandler> IPlugVST3::ComponentHandler() const {
    // The caller gets its own reference, so the handler stays alive during a call to the host even
    // if setComponentHandler replaces it meanwhile. The lock is not held during that call.
    std::lock_guard lock(mComponentHandlerMutex);
    return mComponentHandler;
}

void IPlugVST3::BeginInformHostOfParamChange(int idx) {
    if (auto handler = ComponentHandler()) handler->beginEdit(static_cast<ParamID>(idx));
}

void IPlugVST3::SetParameterValue(int idx, double normalized) {
    if (idx < 0 || idx >= NParams()) return;
    // The value is stored first so that the host is told what was kept, not what was asked for. In
    // a list of three, 0.3 becomes index 1 and is reported as 0.5.
    GetParam(idx)->SetNormalized(normalized);
    if (auto handler = ComponentHandler())
        handler->performEdit(static_cast<ParamID>(idx), GetParam(idx)->GetNormalized());
    // The plug-in hears of the edit even when no handler is set. The offset -1 says that the
    // change belongs to no frame of a block.
    OnParamChange(idx, EParamSource::kUI, -1);
}

void IPlugVST3::EndInformHostOfParamChange(int idx) {
    if (auto handler = ComponentHandler()) handler->endEdit(static_cast<ParamID>(idx));
}

// ---- Lifecycle ------------------------------------------------------------------------------

tresult IPlugVST3::initialize(FUnknown* context) {
    // Kept beyond this call because OnEditorClosed offers the context's run loop again.
    mInitContext = IPtr<FUnknown>(context);
    if (gHostContextSource) mIdleTimer.OfferRunLoop(gHostContextSource().get());
    mIdleTimer.OfferRunLoop(context);
    // Comes after both offers, so that the timer can use a host's run loop if there is one.
    mIdleTimer.EnsureRunning();
    return kResultOk;
}

tresult IPlugVST3::terminate() {
    // The timer stops first, before the handler and context that idle work might use are dropped.
    mIdleTimer.Stop();
    // With the flag cleared, an editor that closes after this does not start the timer again.
    mIdleOnEditorRunLoop = false;
    setComponentHandler(nullptr);
    mInitContext.reset();
    return kResultOk;
}

// ---- Editor ---------------------------------------------------------------------------------

std::unique_ptr<igraphics::IGraphics> IPlugVST3::MakeEditorGraphics() {
    // Null when the plug-in has no editor or no function to make one. Otherwise each call builds
    // and lays out a new object, which the caller owns.
    if (!mHasUI || !mMakeGraphicsFunc) return nullptr;
    std::unique_ptr<igraphics::IGraphics> graphics(mMakeGraphicsFunc());
    if (graphics && mLayoutFunc) mLayoutFunc(graphics.get());
    return graphics;
}

void IPlugVST3::OfferEditorRunLoop(Linux::IRunLoop* runLoop) {
    // A timer that already runs on a loop stays there. The flag is set only when the editor's own
    // loop was accepted, because that loop ends with the editor and OnEditorClosed must then move
    // the timer.
    if (mIdleTimer.OnRunLoop()) return;
    if (mIdleTimer.OfferRunLoop(runLoop)) mIdleOnEditorRunLoop = true;
}

// A borrowed pointer: the view has to report its closing through OnEditorClosed before it goes.
// Being non-null is also how the zoom and menu code tell that an editor is open.
void IPlugVST3::OnEditorOpened(PlugView* view) { mOpenView = view; }

int IPlugVST3::GetEditorZoomPercent() const {
    // Read afresh on each call and filed under the plug-in's name, so instances of the same
    // plug-in share one zoom.
    return UserSettings::ReadZoomPercent(UserSettings::FileFor(GetPluginName()));
}

void IPlugVST3::SetEditorZoomPercent(int percent) {
    // A percentage that is not accepted is neither saved nor applied to the open view.
    if (!UserSettings::IsZoomPercent(percent)) return;
    // A folder that cannot be written keeps the zoom for this session only.
    UserSettings::WriteZoomPercent(UserSettings::FileFor(GetPluginName()), percent);
    // Only this instance's editor changes at once, 150 percent becoming a scale of 1.5. Other
    // instances read the new zoom when they next create a view.
    if (mOpenView) mOpenView->SetZoom(percent / 100.f);
}

bool IPlugVST3::ShowHostContextMenu(int paramIdx, float x, float y, const igraphics::IPopupMenu& ours,
                                    std::function<void(int)> onChoice) {
    const IPtr<IComponentHandler> handler = ComponentHandler();
    // Context menus belong to an optional interface of the handler; a host without it gets false,
    // so the caller can show a menu of its own.
    const IPtr<IComponentHandler3> handler3 = handler ? queryAs<IComponentHandler3>(handler.get()) : nullptr;
    if (!handler3 || !mOpenView) return false;
    const ParamID id = static_cast<ParamID>(paramIdx);
    // The returned menu already carries a reference for the caller, so it is adopted; taking
    // another would leak it. Without a parameter the host gets a null pointer, not the converted
    // -1.
    IPtr<IContextMenu> menu =
        IPtr<IContextMenu>::adopt(handler3->createContextMenu(mOpenView, paramIdx >= 0 ? &id : nullptr));
    if (!menu) return false;
    const IPtr<HostMenuTarget> target = IPtr<HostMenuTarget>::adopt(new HostMenuTarget(*this));
    // The separator is needed only when the host has put items of its own into the menu.
    if (menu->getItemCount() > 0) menu->addItem(MenuItem("", -1, IContextMenuItem::kIsSeparator), target.get());
    // A title closes the group before it and opens the next. Title A, item, title B, item becomes
    // start A, item, end, start B, item, end, and the two items carry the tags 1 and 3, their
    // indices in `ours`.
    bool inGroup = false;
    for (int i = 0; i < ours.NItems(); ++i) {
        const auto* item = ours.GetItem(i);
        if (item->IsTitle()) {
            if (inGroup) menu->addItem(MenuItem("", -1, IContextMenuItem::kIsGroupEnd), target.get());
            menu->addItem(MenuItem(item->GetText(), -1, IContextMenuItem::kIsGroupStart), target.get());
            inGroup = true;
            continue;
        }
        int32 flags = 0;
        if (item->IsSeparator()) flags |= IContextMenuItem::kIsSeparator;
        if (!item->GetEnabled()) flags |= IContextMenuItem::kIsDisabled;
        if (item->IsChecked()) flags |= IContextMenuItem::kIsChecked;
        menu->addItem(MenuItem(item->GetText(), i, flags), target.get());
    }
    // The last group has no following title to close it.
    if (inGroup) menu->addItem(MenuItem("", -1, IContextMenuItem::kIsGroupEnd), target.get());
    // Set before popup, since a host may report the pick before popup returns. It stays set
    // afterwards for hosts that report later, until another menu replaces it or the editor closes.
    mHostMenuChoice = std::move(onChoice);
    // View coordinates are the window's pixels.
    const float scale = mOpenView->Scale();
    // Design pixels times the scale, rounded to the nearest: 33 at a scale of 1.5 is 49.5 and
    // becomes 50.
    menu->popup(static_cast<UCoord>(std::lround(x * scale)), static_cast<UCoord>(std::lround(y * scale)));
    return true;
}

void IPlugVST3::OnHostMenuItem(int index) {
    // Drops separator and group tags as well as picks that arrive once the editor has closed.
    if (index < 0 || !mOpenView || !mHostMenuChoice) return;
    // Copied: the choice may open another menu, which replaces the callback.
    const std::function<void(int)> choice = mHostMenuChoice;
    choice(index);
}

void IPlugVST3::OnEditorClosed() {
    mOpenView = nullptr;
    mHostMenuChoice = nullptr;
    // A timer on a host context's loop or its own thread is not affected by the editor and keeps
    // running.
    if (!mIdleOnEditorRunLoop) return;
    // The editor's run loop goes with it: back to a host context's, or the own thread.
    mIdleOnEditorRunLoop = false;
    // Taken off the editor's loop before another is offered. The offers then follow the same order
    // as in initialize.
    mIdleTimer.Stop();
    if (gHostContextSource) mIdleTimer.OfferRunLoop(gHostContextSource().get());
    mIdleTimer.OfferRunLoop(mInitContext.get());
    mIdleTimer.EnsureRunning();
}

// ---- Component ------------------------------------------------------------------------------

tresult IPlugVST3::getControllerClassId(TUID) { return kNotImplemented; }

tresult IPlugVST3::setIoMode(IoMode) { return kResultOk; }

int32 IPlugVST3::getBusCount(MediaType type, BusDirection dir) {
    // Only audio buses exist; event buses are reported as none.
    if (type != kAudio) return 0;
    return static_cast<int32>(dir == kInput ? mInputBuses.size() : mOutputBuses.size());
}

tresult IPlugVST3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    const auto& buses = dir == kInput ? mInputBuses : mOutputBuses;
    // Any direction other than input selects the output list above, so the direction itself is
    // checked here before an entry is used.
    if (type != kAudio || (dir != kInput && dir != kOutput) || index < 0 || index >= static_cast<int32>(buses.size()))
        return kInvalidArgument;
    std::memset(&bus, 0, sizeof bus);
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = buses[index].channels;
    copyToUtf16(buses[index].name, bus.name);
    // The first bus is the main one and active by default, which must agree with the flags the
    // constructor sets in mBusActive.
    bus.busType = index == 0 ? kMain : kAux;
    bus.flags = index == 0 ? static_cast<uint32>(BusInfo::kDefaultActive) : 0u;
    return kResultOk;
}

tresult IPlugVST3::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult IPlugVST3::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    // The direction is also the index into mBusActive, so it is checked before the array is
    // touched.
    if (type != kAudio || (dir != kInput && dir != kOutput)) return kInvalidArgument;
    auto& active = mBusActive[dir];
    if (index < 0 || index >= static_cast<int32>(active.size())) return kInvalidArgument;
    active[index] = state != 0;
    return kResultOk;
}

tresult IPlugVST3::setActive(TBool) { return kResultOk; }

tresult IPlugVST3::getState(IBStream* state) {
    if (!state) return kInvalidArgument;
    std::vector<uint8_t> chunk;
    // The state is the parameters' values, eight bytes each, followed by the bypass bytes. With
    // three parameters the bypass part starts at byte 24, and setState relies on this order.
    SerializeParams(chunk);
    uint8_t bypass[BypassParam::kStateBytes];
    mBypass.Serialize(bypass);
    chunk.insert(chunk.end(), bypass, bypass + sizeof bypass);
    // A stream that takes less than all of it (a full disk, a refusing host) is an error, not a save.
    int32 written = 0;
    const int32 size = static_cast<int32>(chunk.size());
    if (state->write(chunk.data(), size, &written) != kResultOk || written != size) return kResultFalse;
    return kResultOk;
}

tresult IPlugVST3::setState(IBStream* state) {
    if (!state) return kInvalidArgument;
    std::vector<uint8_t> chunk;
    uint8_t piece[128];
    // The size is tested before each read, so the last piece may carry the chunk slightly past the
    // limit.
    while (chunk.size() < kMaxStateBytes) {
        int32 got = 0;
        if (state->read(piece, sizeof piece, &got) != kResultOk || got <= 0) break;
        // A stream that claims more bytes than it was asked for is held to the size of the buffer.
        chunk.insert(chunk.end(), piece, piece + std::min<int32>(got, sizeof piece));
    }
    const int pos = UnserializeParams(chunk, 0);
    // Every parameter is announced, changed or not. If the state was too short, those it did not
    // reach keep their earlier values.
    OnParamReset(EParamSource::kPresetRecall);

    // A short state asks the stream for an invalid position; its answer decides.
    int64 ignored = 0;
    // The loop above has read past the parameters, so the stream is moved back to where the bypass
    // bytes begin.
    state->seek(pos, IBStream::kIBSeekSet, &ignored);
    uint8_t bytes[BypassParam::kStateBytes] = {};
    int32 got = 0;
    if (state->read(bytes, sizeof bytes, &got) != kResultOk) return kResultFalse;
    // An incomplete bypass part is cleared as a whole, so that Unserialize does not see a mixture
    // of read and missing bytes.
    if (got != static_cast<int32>(sizeof bytes)) std::memset(bytes, 0, sizeof bytes);
    mBypass.Unserialize(bytes);
    // Called last, when both the parameters and the bypass state are in place.
    OnRestoreState();
    return kResultOk;
}

// ---- Audio processor ------------------------------------------------------------------------

tresult IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                      int32 numOuts) {
    // A null list is accepted only together with a count of zero.
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kResultFalse;
    for (const IOConfig& c : mIOConfigs) {
        // A layout fits when the bus counts and then each bus's channel count agree with one
        // offered. Which speakers are meant does not matter, so any two-channel arrangement passes
        // for a stereo bus.
        if (static_cast<int32>(c.inputs.size()) != numIns || static_cast<int32>(c.outputs.size()) != numOuts) continue;
        bool match = true;
        for (int32 i = 0; i < numIns && match; ++i)
            match = SpeakerArr::getChannelCount(inputs[i]) == c.inputs[i].channels;
        for (int32 i = 0; i < numOuts && match; ++i)
            match = SpeakerArr::getChannelCount(outputs[i]) == c.outputs[i].channels;
        // Nothing is stored: the channel tables keep the constructor's size, and process looks up
        // which buffers are present in each block.
        if (match) return kResultTrue;
    }
    return kResultFalse;
}

tresult IPlugVST3::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    const auto& buses = dir == kInput ? mInputBuses : mOutputBuses;
    if (index < 0 || index >= static_cast<int32>(buses.size())) return kInvalidArgument;
    arr = buses[index].channels == 2 ? SpeakerArr::kStereo
                                     : (buses[index].channels == 1 ? SpeakerArr::kMono : SpeakerArr::kEmpty);
    return kResultOk;
}

tresult IPlugVST3::canProcessSampleSize(int32 size) {
    return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
}

uint32 IPlugVST3::getLatencySamples() { return static_cast<uint32>(mLatency); }

tresult IPlugVST3::setupProcessing(ProcessSetup& setup) {
    // Written as a negated range test so that a NaN sample rate is refused too, since all
    // comparisons with NaN are false.
    if (!(setup.sampleRate >= mMinSampleRate && setup.sampleRate <= mMaxSampleRate)) return kInvalidArgument;
    if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64) return kInvalidArgument;
    const int blockSize = std::max<int32>(setup.maxSamplesPerBlock, 0);
    const int scratchFrames = std::max(blockSize, kMinScratchFrames);
    std::vector<double> scratch;
    try {
        // One strip for each input and output channel: four inputs and two outputs of 8192 frames
        // take 49152 doubles.
        scratch.assign(static_cast<size_t>(scratchFrames) * (mInChannels.size() + mOutChannels.size()), 0.0);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;  // an absurd block size must not take the host down
    }
    // The new buffer replaces the old one only after the allocation succeeded, so a failed set-up
    // leaves the previous one usable.
    mScratch.swap(scratch);
    mScratchFrames = scratchFrames;
    mSampleRate = setup.sampleRate;
    mBlockSize = blockSize;
    mSampleSize = setup.symbolicSampleSize;
    // Runs after the rate and block size are stored, because the hook may read them.
    OnReset();
    return kResultOk;
}

tresult IPlugVST3::setProcessing(TBool state) {
    // Only switching off resets, and only once a sample rate has been set.
    if (!state && mSampleRate > 0) OnReset();
    return kResultOk;
}

uint32 IPlugVST3::getTailSamples() { return kNoTail; }

uint32 IPlugVST3::getProcessContextRequirements() {
    using R = IProcessContextRequirements;
    // These are the items StoreTimeInfo reads from the context; reading another one there calls
    // for its flag here.
    return R::kNeedProjectTimeMusic | R::kNeedTempo | R::kNeedTimeSignature | R::kNeedTransportState;
}

void IPlugVST3::CollectParameterChanges(IParameterChanges* changes, int frames) {
    // Cleared even when the host sends no changes, so that no ramp of an earlier block is seen
    // again.
    mParamRamps.Clear();
    if (!changes) return;
    const int32 n = changes->getParameterCount();
    for (int32 i = 0; i < n; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue) continue;
        const ParamID id = queue->getParameterId();
        int param;
        double start;
        if (id == BypassParam::kId) {
            param = ParamRamps::kBypass;
            // The start is the value before the block, from which the ramp runs to its first
            // point. The parameters themselves are not changed here; FinishParameterChanges does
            // that after the audio.
            start = mBypass.AudioOn() ? 1 : 0;
        } else if (IsParamId(id)) {
            param = static_cast<int>(id);
            start = GetParam(param)->GetNormalized();
        } else {
            continue;
        }
        // There is one ramp for each parameter and the bypass, so this fails only when the host
        // sends more queues than that. The remaining queues are then left out.
        if (!mParamRamps.Begin(param, start)) return;
        const int32 points = queue->getPointCount();
        for (int32 k = 0; k < points; ++k) {
            int32 offset = 0;
            ParamValue value = 0;
            // Points the host cannot deliver are skipped. Add moves offsets into the block: in 256
            // frames, a point at 300 lands on frame 255.
            if (queue->getPoint(k, offset, value) == kResultOk) mParamRamps.Add(offset, value, frames);
        }
    }
}

// The value each queue ends the block with, on both sides of the bypass switch too.
void IPlugVST3::FinishParameterChanges() {
    for (int i = 0; i < mParamRamps.NRamps(); ++i) {
        const ParamRamps::Ramp& r = mParamRamps.GetRamp(i);
        // A queue without a usable point leaves the value as it is.
        if (r.count == 0) continue;
        const double value = mParamRamps.LastValue(r);
        if (r.param == ParamRamps::kBypass) {
            mBypass.SetFromAutomation(value);
        } else {
            IParam* param = GetParam(r.param);
            const double before = param->Value();
            param->SetNormalized(value);
            // The hook is called only when the constrained value moved. In a list of three
            // standing at index 1, an end value of 0.55 still gives index 1, and nothing is
            // announced.
            if (param->Value() != before) OnParamChange(r.param, EParamSource::kHost, mParamRamps.LastFrame(r));
        }
    }
    mParamRamps.Clear();
}

void IPlugVST3::StoreTimeInfo(const ProcessContext* context) {
    // A block without a context keeps the values of the last one received.
    if (context) mContext = *context;
    // Hosts' validity flags are not consulted; unusable numbers read as 0.
    mTimeInfo.mTempo = Finite(mContext.tempo);
    mTimeInfo.mNumerator = mContext.timeSigNumerator;
    mTimeInfo.mDenominator = mContext.timeSigDenominator;
    mTimeInfo.mTransportIsRunning = (mContext.state & ProcessContext::kPlaying) != 0;
    mTimeInfo.mPPQPos = Finite(mContext.projectTimeMusic);
}

void IPlugVST3::UpdateChannelConnections(const ProcessData& data) {
    int ch = 0;
    for (size_t bus = 0; bus < mInputBuses.size(); ++bus) {
        // A bus counts as connected as a whole: one channel delivered for a stereo bus leaves both
        // unconnected. VST 3 keeps the 32 and 64 bit buffer pointers in the same place, so this
        // test serves either sample size.
        const bool present = static_cast<int32>(bus) < data.numInputs && data.inputs &&
                             data.inputs[bus].numChannels >= mInputBuses[bus].channels &&
                             data.inputs[bus].channelBuffers32;
        for (int k = 0; k < mInputBuses[bus].channels; ++k) mInConnected[ch++] = mBusActive[kInput][bus] && present;
    }
}

template <typename Sample>
void IPlugVST3::ProcessBuffers(ProcessData& data) {
    const int n = data.numSamples;
    const int nIn = static_cast<int>(mInChannels.size()), nOut = static_cast<int>(mOutChannels.size());
    double* scratch = mScratch.data();
    double** inputs = mInBlock.data();
    double** outputs = mOutBlock.data();
    // The loop is entered even for zero frames, so ProcessBlock runs once in a block that brings
    // only parameter changes; the break at the end stops it there.
    for (int start = 0; start < std::max(n, 1); start += mScratchFrames) {
        const int frames = std::min(n - start, mScratchFrames);
        for (int c = 0; c < nIn; ++c) {
            // Input strips come first in the scratch buffer and output strips follow, each
            // mScratchFrames long.
            double* buf = scratch + static_cast<size_t>(c) * mScratchFrames;
            const Sample* in = static_cast<const Sample*>(mInChannels[c]);
            const Sample* src = in ? in + start : nullptr;
            if constexpr (std::is_same_v<Sample, double>) {
                // With 64-bit samples the host's memory is used directly, so an input and an
                // output may be the same buffer when the host works in place. Missing inputs read
                // as silence from scratch.
                inputs[c] = src ? const_cast<double*>(src) : buf;
                if (!src) std::fill(buf, buf + std::max(frames, 0), 0.0);
            } else {
                // Inputs are converted before any output is written back, so a host that works in
                // place does not lose them.
                for (int i = 0; i < frames; ++i) buf[i] = src ? src[i] : 0.0;
                inputs[c] = buf;
            }
        }
        for (int c = 0; c < nOut; ++c) {
            // An output the host did not provide still gets a strip to write to; its contents are
            // then dropped.
            double* buf = scratch + static_cast<size_t>(nIn + c) * mScratchFrames;
            Sample* out = static_cast<Sample*>(mOutChannels[c]);
            if constexpr (std::is_same_v<Sample, double>)
                outputs[c] = out ? out + start : buf;
            else
                outputs[c] = buf;
        }
        // Set before the hook, which needs it to find its place in the ramps: 8192 for the second
        // part of a long block.
        mBlockFrame = start;
        ProcessBlock(inputs, outputs, frames);
        if constexpr (!std::is_same_v<Sample, double>) {
            for (int c = 0; c < nOut; ++c)
                if (auto* out = static_cast<Sample*>(mOutChannels[c]))
                    for (int i = 0; i < frames; ++i) out[start + i] = static_cast<Sample>(outputs[c][i]);
        }
        if (n <= 0) break;
    }
}

void IPlugVST3::PassThrough(ProcessData& data) {
    if (data.numOutputs < 1 || !data.outputs || data.numSamples <= 0) return;
    AudioBusBuffers& outBus = data.outputs[0];
    const AudioBusBuffers* inBus = data.numInputs > 0 && data.inputs ? &data.inputs[0] : nullptr;
    for (int32 c = 0; c < outBus.numChannels; ++c) {
        // An output channel with no matching main input channel is filled with silence, such as
        // the right one when the input is mono.
        const bool haveIn = inBus && c < inBus->numChannels;
        if (data.symbolicSampleSize == kSample64) {
            double* dst = outBus.channelBuffers64 ? outBus.channelBuffers64[c] : nullptr;
            const double* src = haveIn && inBus->channelBuffers64 ? inBus->channelBuffers64[c] : nullptr;
            if (!dst) continue;
            // memmove, because the input and output may be the same memory when the host works in
            // place.
            if (src)
                std::memmove(dst, src, sizeof(double) * data.numSamples);
            else
                std::fill(dst, dst + data.numSamples, 0.0);
        } else {
            float* dst = outBus.channelBuffers32 ? outBus.channelBuffers32[c] : nullptr;
            const float* src = haveIn && inBus->channelBuffers32 ? inBus->channelBuffers32[c] : nullptr;
            if (!dst) continue;
            if (src)
                std::memmove(dst, src, sizeof(float) * data.numSamples);
            else
                std::fill(dst, dst + data.numSamples, 0.0f);
        }
    }
}

tresult IPlugVST3::process(ProcessData& data) {
    // Lasts until process returns, so it covers the plug-in's hook as well.
    ScopedFlushDenormals flush;
    const int n = std::max<int32>(data.numSamples, 0);
    CollectParameterChanges(data.inputParameterChanges, n);
    StoreTimeInfo(data.processContext);
    // Has to run before the channel pointers are gathered below, which depend on mInConnected.
    UpdateChannelConnections(data);
    // Cleared because the outputs may carry sound; a flag left set would let the host treat a
    // channel as silent.
    for (int32 i = 0; i < data.numOutputs && data.outputs; ++i) data.outputs[i].silenceFlags = 0;

    // Never set up for a usable sample rate: the audio passes untouched. The bypass switch is
    // the plug-in's to obey, on its own clock: a switch may land some frames after its point.
    if (mSampleRate <= 0) {
        PassThrough(data);
        // Parameter changes are stored even when no processing takes place, so automation is not
        // lost.
        FinishParameterChanges();
        return kResultOk;
    }

    const bool is64 = data.symbolicSampleSize == kSample64;
    auto channel = [&](const AudioBusBuffers* buses, int32 count, int bus, int c) -> void* {
        // A null here stands for a missing bus or channel, or a block without frames.
        // ProcessBuffers turns it into silence for an input and a scratch strip for an output.
        if (n == 0 || !buses || bus >= count || c >= buses[bus].numChannels) return nullptr;
        void* const* chans = is64 ? reinterpret_cast<void* const*>(buses[bus].channelBuffers64)
                                  : reinterpret_cast<void* const*>(buses[bus].channelBuffers32);
        return chans ? chans[c] : nullptr;
    };
    // Every bus's channels in order; the main input is always read, the others only when connected.
    int ch = 0;
    for (size_t bus = 0; bus < mInputBuses.size(); ++bus)
        for (int k = 0; k < mInputBuses[bus].channels; ++k, ++ch)
            mInChannels[ch] = bus == 0 || IsInChannelConnected(ch)
                                  ? channel(data.inputs, data.numInputs, static_cast<int>(bus), k)
                                  : nullptr;
    ch = 0;
    for (size_t bus = 0; bus < mOutputBuses.size(); ++bus)
        for (int k = 0; k < mOutputBuses[bus].channels; ++k, ++ch)
            mOutChannels[ch] = channel(data.outputs, data.numOutputs, static_cast<int>(bus), k);
    if (is64)
        ProcessBuffers<double>(data);
    else
        ProcessBuffers<float>(data);
    // Comes after the audio, so during ProcessBlock the parameters still hold their values from
    // before the block.
    FinishParameterChanges();
    return kResultOk;
}

// ---- Edit controller ------------------------------------------------------------------------

tresult IPlugVST3::setComponentState(IBStream*) { return kResultOk; }
// Component and controller are the same object, so getState and setState carry everything and
// there is no separate controller state to exchange.
tresult IPlugVST3::setControllerState(IBStream*) { return kResultOk; }
tresult IPlugVST3::getControllerState(IBStream*) { return kResultOk; }

int32 IPlugVST3::getParameterCount() { return NParams() + 1; }

tresult IPlugVST3::getParameterInfo(int32 index, ParameterInfo& info) {
    // An index equal to NParams() is valid, since Bypass adds one entry to the list.
    if (index < 0 || index > NParams()) return kInvalidArgument;
    std::memset(&info, 0, sizeof info);
    info.unitId = kRootUnitId;
    // The host lists Bypass first.
    if (index == 0) {
        BypassParam::FillInfo(info);
        return kResultOk;
    }
    // List position and ID differ by one: position 1 is parameter 0 with ID 0.
    const IParam& p = *GetParam(index - 1);
    info.id = static_cast<ParamID>(index - 1);
    copyToUtf16(p.Name(), info.title);
    copyToUtf16(p.Name(), info.shortTitle);
    copyToUtf16(p.Kind() == IParam::EKind::kList ? "" : p.Label(), info.units);
    // A list of three texts has two steps, while a continuous parameter reports 0.
    info.stepCount = p.NSteps();
    info.defaultNormalizedValue = p.DefaultNormalized();
    info.flags = ParameterInfo::kCanAutomate | (p.Kind() == IParam::EKind::kList ? ParameterInfo::kIsList : 0);
    return kResultOk;
}

tresult IPlugVST3::getParamStringByValue(ParamID id, ParamValue normalized, String128 string) {
    if (!string) return kInvalidArgument;
    if (id == BypassParam::kId) {
        copyToUtf16(BypassParam::Text(normalized), string, 128);
        return kResultOk;
    }
    if (!IsParamId(id)) return kInvalidArgument;
    const IParam& p = *GetParam(static_cast<int>(id));
    const double plain = p.FromNormalized(normalized);
    // A NaN from the host shows the parameter's current value.
    copyToUtf16(p.ValueToText(std::isnan(plain) ? p.Value() : plain), string, 128);
    return kResultOk;
}

tresult IPlugVST3::getParamValueByString(ParamID id, TChar* string, ParamValue& normalized) {
    if (!string) return kInvalidArgument;
    std::u16string_view text(string);
    // At most 128 UTF-16 units of the host's text are looked at.
    const std::string utf8 = toUtf8(text.substr(0, std::min<size_t>(text.size(), 128)));
    if (id == BypassParam::kId) return BypassParam::FromText(utf8, normalized) ? kResultOk : kResultFalse;
    if (!IsParamId(id)) return kInvalidArgument;
    const IParam& p = *GetParam(static_cast<int>(id));
    double plain = 0;
    // Text that cannot be read leaves the host's value untouched.
    if (!p.TextToValue(utf8, plain)) return kResultFalse;
    normalized = p.ToNormalized(plain);
    return kResultOk;
}

ParamValue IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue normalized) {
    if (id == BypassParam::kId) return BypassParam::Snap(normalized);
    // An unknown ID gives the number back unchanged, as there is no error result to return.
    if (!IsParamId(id)) return normalized;
    return GetParam(static_cast<int>(id))->FromNormalized(normalized);
}

ParamValue IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plain) {
    if (id == BypassParam::kId) return BypassParam::Snap(plain);
    if (!IsParamId(id)) return plain;
    return GetParam(static_cast<int>(id))->ToNormalized(plain);
}

ParamValue IPlugVST3::getParamNormalized(ParamID id) {
    if (id == BypassParam::kId) return mBypass.Normalized();
    if (!IsParamId(id)) return 0;
    return GetParam(static_cast<int>(id))->GetNormalized();
}

tresult IPlugVST3::setParamNormalized(ParamID id, ParamValue value) {
    if (std::isnan(value)) return kResultFalse;
    if (id == BypassParam::kId) {
        mBypass.SetNormalized(value);
        return kResultOk;
    }
    if (!IsParamId(id)) return kInvalidArgument;
    // The audio side hears of it with the audio; no OnParamChange here.
    GetParam(static_cast<int>(id))->SetNormalized(value);
    return kResultOk;
}

tresult IPlugVST3::setComponentHandler(IComponentHandler* handler) {
    // Declared outside the locked block so that its release, which may run host code, happens
    // without the mutex. Otherwise host code that calls back in here could block. A null handler
    // is allowed and disconnects the host.
    IPtr<IComponentHandler> previous;
    {
        std::lock_guard lock(mComponentHandlerMutex);
        previous = std::exchange(mComponentHandler, IPtr<IComponentHandler>(handler));
    }
    return kResultOk;  // the previous handler is released outside the lock
}

IPlugView* IPlugVST3::createView(FIDString name) {
    // Only the standard editor view is offered, and only when the plug-in supplied a function to
    // make its graphics.
    if (!mHasUI || !mMakeGraphicsFunc || !name || std::strcmp(name, ViewType::kEditor) != 0) return nullptr;
    if (!EditorWindow::Available()) return nullptr;
    // The host takes over the new view's reference. The saved zoom is read at this moment, so a
    // view starts at the size last chosen.
    return new PlugView(*this, mEditorWidth, mEditorHeight, GetEditorZoomPercent() / 100.f);
}

tresult IPlugVST3::setKnobMode(KnobMode) { return kResultFalse; }
tresult IPlugVST3::openHelp(TBool) { return kResultFalse; }
tresult IPlugVST3::openAboutBox(TBool) { return kResultFalse; }

// ---- Units: one root unit, no program lists ---------------------------------------------------

int32 IPlugVST3::getUnitCount() { return 1; }

tresult IPlugVST3::getUnitInfo(int32 index, UnitInfo& info) {
    if (index != 0) return kInvalidArgument;
    std::memset(&info, 0, sizeof info);
    info.id = kRootUnitId;
    info.parentUnitId = kNoParentUnitId;
    copyToUtf16("Root", info.name);
    info.programListId = kNoProgramListId;
    return kResultOk;
}

// With no program lists, the queries below fail whatever list or index the host asks for.
int32 IPlugVST3::getProgramListCount() { return 0; }
tresult IPlugVST3::getProgramListInfo(int32, ProgramListInfo&) { return kInvalidArgument; }
tresult IPlugVST3::getProgramName(ProgramListID, int32, String128) { return kInvalidArgument; }
tresult IPlugVST3::getProgramInfo(ProgramListID, int32, const char8*, String128) { return kInvalidArgument; }
tresult IPlugVST3::hasProgramPitchNames(ProgramListID, int32) { return kResultFalse; }
tresult IPlugVST3::getProgramPitchName(ProgramListID, int32, int16, String128) { return kResultFalse; }
UnitID IPlugVST3::getSelectedUnit() { return kRootUnitId; }
// The root is the only unit, so selecting it changes nothing and any other is refused.
tresult IPlugVST3::selectUnit(UnitID id) { return id == kRootUnitId ? kResultOk : kInvalidArgument; }

tresult IPlugVST3::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId) {
    // Every bus belongs to the root unit, so the arguments are not examined.
    unitId = kRootUnitId;
    return kResultOk;
}

tresult IPlugVST3::setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }

}  // namespace iplug
