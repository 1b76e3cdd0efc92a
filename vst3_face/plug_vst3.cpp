/*
 * Translates host calls into calls on the plug-in core, and the core's edits, latency changes and
 * menus into calls on the host's component handler. Parameter changes and transport data are
 * gathered at the start of each process call, then the channel pointers, and the core renders from
 * those. Bypass is handled beside the core's own parameters under its own ID, so the methods that
 * take a parameter ID test for it before the range check. The component handler is the state
 * shared across threads and is reached through a locked copy. The core's idle work starts in
 * initialize and must stop before the handler goes away.
 */
#include "vst3_face/plug_vst3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "framework/editor_session.h"
#include "framework/typed_value.h"
#include "vst3/context_menu.h"
#include "vst3/strings.h"
#include "vst3_face/plug_view.h"
#include "vst3_face/run_loop_vst3.h"

namespace iplug {

using namespace vst3;

namespace {

// A function rather than a stored context, so each use asks the factory for its present one. The
// module sets it when the factory is made and clears it before letting the factory go.
IPtr<FUnknown> (*gHostContextSource)() = nullptr;

// Our items in a host's context menu. The host keeps it as long as it likes: it holds the
// plug-in, which drops picks that arrive after the editor closed.
class HostMenuTarget final : public RefCounted<IContextMenuTarget> {
public:
    // The reference taken here is given back in the destructor, so a pick that comes after the
    // view is gone still finds a living plug-in.
    explicit HostMenuTarget(IPlugVST3& plug) : mPlug(plug) { static_cast<IComponent&>(mPlug).addRef(); }
    tresult VST3_API executeMenuItem(int32 tag) override {
        mPlug.Core().OnHostMenuItem(tag);
        return kResultOk;
    }

private:
    ~HostMenuTarget() override { static_cast<IComponent&>(mPlug).release(); }
    IPlugVST3& mPlug;
};

// Builds one entry from zeroed fields. Callers pass tag -1 for entries that are not picks, such as
// separators and group marks.
IContextMenuItem MenuItem(const std::string& name, int32 tag, int32 flags) {
    IContextMenuItem item{};
    copyToUtf16(name, item.name);
    item.tag = tag;
    item.flags = flags;
    return item;
}

// Counts other than 1 and 2 give the empty arrangement, which is also the answer for a bus with 0
// channels.
SpeakerArrangement ArrangementOf(int channels) {
    return channels == 2 ? SpeakerArr::kStereo : (channels == 1 ? SpeakerArr::kMono : SpeakerArr::kEmpty);
}

}  // namespace

void SetModuleHostContextSource(IPtr<FUnknown> (*source)()) { gHostContextSource = source; }

IPlugVST3::IPlugVST3(std::unique_ptr<IPlug> core) : mCore(std::move(core)) {
    // The core gets its host before anything else is asked of it, so edits it reports have
    // somewhere to go.
    mCore->SetHost(this);
    // Main buses start active, auxiliary ones wait for the host.
    mBusActive[kInput].assign(mCore->InputBuses().size(), false);
    mBusActive[kOutput].assign(mCore->OutputBuses().size(), false);
    if (!mBusActive[kInput].empty()) mBusActive[kInput][0] = true;
    if (!mBusActive[kOutput].empty()) mBusActive[kOutput][0] = true;
    // Sized once here, for the widest layout: the audio thread only fills them.
    int ins = 0, outs = 0;
    // The sums cover every declared bus at its full width: a stereo main input with a stereo key
    // gives mIn four slots, and a stereo output gives mOut two.
    for (const auto& b : mCore->InputBuses()) ins += b.channels;
    for (const auto& b : mCore->OutputBuses()) outs += b.channels;
    mIn.assign(ins, nullptr);
    mOut.assign(outs, nullptr);
    // The factory may have no host context yet at this point, so initialize makes the same offer
    // again.
    if (gHostContextSource) mCore->OfferHostRunLoop(Vst3RunLoop::Of(gHostContextSource().get()));
}

// Members are destroyed in reverse order, so the handler and its mutex go before the core. The
// idle hook can use both and has to be stopped first.
IPlugVST3::~IPlugVST3() { mCore->StopIdle(); }

// ---- Gestures -------------------------------------------------------------------------------

IPtr<IComponentHandler> IPlugVST3::ComponentHandler() const {
    // The lock covers only the copy. The caller's own reference keeps the handler alive during the
    // call even if setComponentHandler swaps it meanwhile, and no host code runs under the lock.
    std::lock_guard lock(mComponentHandlerMutex);
    return mComponentHandler;
}

void IPlugVST3::BeginEdit(int idx) {
    // Without a handler the gesture is dropped. The core's parameter index serves directly as the
    // host's parameter ID, here and in the next two methods.
    if (auto handler = ComponentHandler()) handler->beginEdit(static_cast<ParamID>(idx));
}

void IPlugVST3::PerformEdit(int idx, double normalized) {
    if (auto handler = ComponentHandler()) handler->performEdit(static_cast<ParamID>(idx), normalized);
}

void IPlugVST3::EndEdit(int idx) {
    if (auto handler = ComponentHandler()) handler->endEdit(static_cast<ParamID>(idx));
}

void IPlugVST3::LatencyChanged() {
    // Only asks the host to restart; the new value is taken in setActive, when the host activates
    // the plug-in again.
    if (auto handler = ComponentHandler()) handler->restartComponent(kLatencyChanged);
}

bool IPlugVST3::ShowContextMenu(int paramIdx, int x, int y, const igraphics::IPopupMenu& ours) {
    const IPtr<IComponentHandler> handler = ComponentHandler();
    // The menu interface is optional in a host. Returning false, here or when no menu is made,
    // tells the caller that the host showed nothing.
    const IPtr<IComponentHandler3> handler3 = handler ? queryAs<IComponentHandler3>(handler.get()) : nullptr;
    if (!handler3 || !mOpenView) return false;
    const ParamID id = static_cast<ParamID>(paramIdx);
    // A negative paramIdx asks for a menu that belongs to no parameter, passed as a null ID. adopt
    // takes over the reference the call returned instead of adding another.
    IPtr<IContextMenu> menu =
        IPtr<IContextMenu>::adopt(handler3->createContextMenu(mOpenView, paramIdx >= 0 ? &id : nullptr));
    if (!menu) return false;
    // The new object's first reference belongs to this pointer and ends with this method; after
    // that the target lives only as long as others hold it.
    const IPtr<HostMenuTarget> target = IPtr<HostMenuTarget>::adopt(new HostMenuTarget(*this));
    // The separator divides the host's entries from ours, so an empty host menu gets none.
    if (menu->getItemCount() > 0) menu->addItem(MenuItem("", -1, IContextMenuItem::kIsSeparator), target.get());
    bool inGroup = false;
    for (int i = 0; i < ours.NItems(); ++i) {
        const auto* item = ours.GetItem(i);
        // Titles become groups, and a new title first closes the group before it. The items title
        // A, x, title B, y give start A, x, end, start B, y, end.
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
        // The tag is the index in our own menu with titles counted, so x in that example has tag 1
        // and y has tag 3. executeMenuItem hands this number back to the core.
        menu->addItem(MenuItem(item->GetText(), i, flags), target.get());
    }
    // The last group has no following title to close it.
    if (inGroup) menu->addItem(MenuItem("", -1, IContextMenuItem::kIsGroupEnd), target.get());
    menu->popup(static_cast<UCoord>(x), static_cast<UCoord>(y));
    return true;
}

// ---- Lifecycle ------------------------------------------------------------------------------

tresult IPlugVST3::initialize(FUnknown* context) {
    // The first run loop to arrive drives the idle timer: the factory's, then this context's.
    if (gHostContextSource) mCore->OfferHostRunLoop(Vst3RunLoop::Of(gHostContextSource().get()));
    mCore->OfferHostRunLoop(Vst3RunLoop::Of(context));
    // Started after both offers, so a run loop from either context is known by then.
    mCore->StartIdle();
    return kResultOk;
}

tresult IPlugVST3::terminate() {
    // Idle work stops before the handler is dropped, as the idle hook may report edits through it.
    mCore->StopIdle();
    setComponentHandler(nullptr);
    return kResultOk;
}

// ---- Component ------------------------------------------------------------------------------

tresult IPlugVST3::getControllerClassId(TUID) { return kNotImplemented; }

tresult IPlugVST3::setIoMode(IoMode) { return kResultOk; }

int32 IPlugVST3::getBusCount(MediaType type, BusDirection dir) {
    // Only audio buses exist; event buses are reported as none.
    if (type != kAudio) return 0;
    return static_cast<int32>(dir == kInput ? mCore->InputBuses().size() : mCore->OutputBuses().size());
}

// The channels of a bus in the layout the host chose.
int IPlugVST3::BusChannels(BusDirection dir, int index) const {
    const ChannelLayout& l = mCore->Layout();
    // There is one output bus with channels, and the inputs are the main one at 0 and the key at
    // 1. With a layout of 2 in, 1 key and 2 out, input 1 has 1 channel; further indexes give 0.
    if (dir == kOutput) return index == 0 ? l.out : 0;
    return index == 0 ? l.in : (index == 1 ? l.key : 0);
}

tresult IPlugVST3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    const auto& buses = dir == kInput ? mCore->InputBuses() : mCore->OutputBuses();
    // Direction is checked here, after the list was picked: an unknown direction picks the outputs
    // but is turned away before the list is used.
    if (type != kAudio || (dir != kInput && dir != kOutput) || index < 0 || index >= static_cast<int32>(buses.size()))
        return kInvalidArgument;
    std::memset(&bus, 0, sizeof bus);
    bus.mediaType = kAudio;
    bus.direction = dir;
    // The count follows the current layout, not the bus's declared width, so it can change after
    // setBusArrangements.
    bus.channelCount = BusChannels(dir, index);
    copyToUtf16(buses[index].name, bus.name);
    bus.busType = index == 0 ? kMain : kAux;
    // Agrees with the constructor, which starts bus 0 of each direction active and the others
    // inactive.
    bus.flags = index == 0 ? static_cast<uint32>(BusInfo::kDefaultActive) : 0u;
    return kResultOk;
}

tresult IPlugVST3::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult IPlugVST3::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    if (type != kAudio || (dir != kInput && dir != kOutput)) return kInvalidArgument;
    auto& active = mBusActive[dir];
    if (index < 0 || index >= static_cast<int32>(active.size())) return kInvalidArgument;
    // Only recorded here. process reads the flag of input 1 to decide whether the key is used.
    active[index] = state != 0;
    return kResultOk;
}

// An activation is where a new latency takes effect: hosts read getLatencySamples after it.
tresult IPlugVST3::setActive(TBool state) {
    // Deactivation leaves the latency as it was.
    if (state) mCore->TakeLatency();
    return kResultOk;
}

tresult IPlugVST3::getState(IBStream* state) {
    if (!state) return kInvalidArgument;
    std::vector<uint8_t> chunk;
    mCore->WriteState(chunk);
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
    // Reads until the stream fails, runs dry or the limit is reached. The limit is tested before
    // each piece, so the chunk can end up to 127 bytes above it.
    while (chunk.size() < IPlug::kMaxStateBytes) {
        int32 got = 0;
        if (state->read(piece, sizeof piece, &got) != kResultOk || got <= 0) break;
        // The reported count is capped at the buffer size, so a stream that claims more than it
        // was asked for cannot cause a read past piece.
        chunk.insert(chunk.end(), piece, piece + std::min<int32>(got, sizeof piece));
    }
    // A core with its own layout gets the whole chunk, and no bypass bytes are looked for after
    // it.
    if (mCore->HasOwnStateLayout()) return mCore->ReadOwnState(chunk) ? kResultOk : kResultFalse;
    // The result is where the parameters end in the chunk. The bypass bytes are read from there,
    // so the stream has to be moved back from where the loop left it.
    const int pos = mCore->ReadParamState(chunk);

    // A short state asks the stream for an invalid position; its answer decides.
    int64 ignored = 0;
    state->seek(pos, IBStream::kIBSeekSet, &ignored);
    uint8_t bytes[BypassParam::kStateBytes] = {};
    int32 got = 0;
    if (state->read(bytes, sizeof bytes, &got) != kResultOk) return kResultFalse;
    // A partial read counts as no bypass data: all bytes are zeroed rather than mixing read bytes
    // with missing ones.
    if (got != static_cast<int32>(sizeof bytes)) std::memset(bytes, 0, sizeof bytes);
    mCore->ReadBypassState(bytes);
    return kResultOk;
}

// ---- Audio processor ------------------------------------------------------------------------

// The main input, the key (where the host names it; else as it was) and the output.
tresult IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                      int32 numOuts) {
    // Needs at least the main input and exactly one output. More inputs than the core declares are
    // refused on the next line.
    if (numIns < 1 || numOuts != 1 || !inputs || !outputs) return kResultFalse;
    if (numIns > static_cast<int32>(mCore->InputBuses().size())) return kResultFalse;
    // With one input named, the key keeps its present width: inputs {stereo} and output stereo on
    // a layout with key 1 asks for 2, 1, 2. The core decides whether it takes the combination.
    const ChannelLayout layout{SpeakerArr::getChannelCount(inputs[0]),
                               numIns > 1 ? SpeakerArr::getChannelCount(inputs[1]) : mCore->Layout().key,
                               SpeakerArr::getChannelCount(outputs[0])};
    return mCore->SetLayout(layout) ? kResultTrue : kResultFalse;
}

tresult IPlugVST3::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    const auto& buses = dir == kInput ? mCore->InputBuses() : mCore->OutputBuses();
    if (index < 0 || index >= static_cast<int32>(buses.size())) return kInvalidArgument;
    arr = ArrangementOf(BusChannels(dir, index));
    return kResultOk;
}

tresult IPlugVST3::canProcessSampleSize(int32 size) {
    return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
}

uint32 IPlugVST3::getLatencySamples() { return static_cast<uint32>(mCore->GetLatency()); }

tresult IPlugVST3::setupProcessing(ProcessSetup& setup) {
    // Both sample sizes that canProcessSampleSize accepts pass here; the size itself is not
    // stored, since process reads it from each block.
    if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64) return kInvalidArgument;
    switch (mCore->SetupProcessing(setup.sampleRate, setup.maxSamplesPerBlock)) {
        case IPlug::ESetup::kOk: break;
        case IPlug::ESetup::kUnsupported: return kInvalidArgument;
    }
    return kResultOk;
}

tresult IPlugVST3::setProcessing(TBool state) {
    // Only stopping needs work in the core; a start is just acknowledged.
    if (!state) mCore->StopProcessing();
    return kResultOk;
}

uint32 IPlugVST3::getTailSamples() { return static_cast<uint32>(mCore->GetTailSamples()); }

uint32 IPlugVST3::getProcessContextRequirements() {
    using R = IProcessContextRequirements;
    // These match the fields process copies into the core's time info: musical position, tempo,
    // time signature and playing state. A field newly used there needs its flag here.
    return R::kNeedProjectTimeMusic | R::kNeedTempo | R::kNeedTimeSignature | R::kNeedTransportState;
}

void IPlugVST3::CollectParameterChanges(IParameterChanges* changes, int frames) {
    ParamRamps& ramps = mCore->GetParamRamps();
    // Cleared before the null check, so a block without changes does not replay the ramps of the
    // block before.
    ramps.Clear();
    if (!changes) return;
    const int32 n = changes->getParameterCount();
    for (int32 i = 0; i < n; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue) continue;
        // Bypass has its own slot among the ramps. IDs that are neither Bypass nor a core
        // parameter are skipped without ending the loop.
        const ParamID id = queue->getParameterId();
        int param;
        if (id == BypassParam::kId)
            param = ParamRamps::kBypass;
        else if (IsParamId(id))
            param = static_cast<int>(id);
        else
            continue;
        // A refusal ends the whole collection, so the queues after this one are not read for this
        // block.
        if (!mCore->BeginParamRamp(param)) return;
        const int32 points = queue->getPointCount();
        for (int32 k = 0; k < points; ++k) {
            int32 offset = 0;
            ParamValue value = 0;
            // A point the host fails to deliver is left out and the rest of its queue is still
            // read. The block length goes along with each offset.
            if (queue->getPoint(k, offset, value) == kResultOk) ramps.Add(offset, value, frames);
        }
    }
}

void IPlugVST3::GatherChannels(const AudioBusBuffers* buses, int32 count, int bus, int channels, bool is64, int frames,
                               void** into) {
    // Each of the wanted slots is written, with null where the host has no such bus or channel, so
    // no pointer from an earlier block remains in them. into must have room for channels entries.
    for (int c = 0; c < channels; ++c) {
        void* channel = nullptr;
        // With 0 frames no host pointer is looked at, so a block that carries only parameter
        // changes needs no buffers.
        if (frames > 0 && buses && bus < count && c < buses[bus].numChannels) {
            void* const* chans = is64 ? reinterpret_cast<void* const*>(buses[bus].channelBuffers64)
                                      : reinterpret_cast<void* const*>(buses[bus].channelBuffers32);
            channel = chans ? chans[c] : nullptr;
        }
        into[c] = channel;
    }
}

double IPlugVST3::getGainReductionValueInDb() {
    // While bypassed nothing is reduced, whatever the core last measured.
    if (mCore->GetBypassed()) return 0;
    const double db = mCore->GetGainReductionDb();
    // The core's reduction is positive and the host gets it negative: 6 becomes -6. NaN, infinity
    // and values of 0 or below give 0.
    return std::isfinite(db) && db > 0 ? -db : 0.0;
}

tresult IPlugVST3::process(ProcessData& data) {
    // A negative sample count is treated as an empty block.
    const int n = std::max<int32>(data.numSamples, 0);
    CollectParameterChanges(data.inputParameterChanges, n);

    // Copied because the host's struct is only lent for this call. A block without a context goes
    // on with the last one.
    if (data.processContext) mContext = *data.processContext;
    // Hosts' validity flags are not consulted; the core makes unusable numbers 0.
    ITimeInfo time;
    time.mTempo = mContext.tempo;
    time.mNumerator = mContext.timeSigNumerator;
    time.mDenominator = mContext.timeSigDenominator;
    time.mTransportIsRunning = (mContext.state & ProcessContext::kPlaying) != 0;
    time.mPPQPos = mContext.projectTimeMusic;
    mCore->SetTimeInfo(time);

    // Clears any silence marks left in the output buses, so the host does not take this block's
    // output for silent.
    for (int32 i = 0; i < data.numOutputs && data.outputs; ++i) data.outputs[i].silenceFlags = 0;

    const bool is64 = data.symbolicSampleSize == kSample64;
    const ChannelLayout& l = mCore->Layout();
    // The main input is always read; the key only while its bus is active and the host gives
    // all of its channels.
    GatherChannels(data.inputs, data.numInputs, 0, l.in, is64, n, mIn.data());
    // With 2 main channels and a key of 1, the key goes to slot 2 of mIn. If any condition fails,
    // the slots from 2 on are nulled and the core is told there is no key.
    const bool key = l.key > 0 && mBusActive[kInput].size() > 1 && mBusActive[kInput][1] && data.inputs &&
                     data.numInputs > 1 && data.inputs[1].numChannels >= l.key && data.inputs[1].channelBuffers32;
    if (key)
        GatherChannels(data.inputs, data.numInputs, 1, l.key, is64, n, mIn.data() + l.in);
    else
        std::fill(mIn.begin() + l.in, mIn.end(), nullptr);
    GatherChannels(data.outputs, data.numOutputs, 0, l.out, is64, n, mOut.data());
    // Parameter ramps and time info must already be set, as this call renders the block they
    // describe.
    mCore->ProcessAudio(mIn.data(), mOut.data(), n, is64, key);
    return kResultOk;
}

// ---- Edit controller ------------------------------------------------------------------------

tresult IPlugVST3::setComponentState(IBStream*) { return kResultOk; }
// The component's state already holds the parameters and Bypass, and both roles are this one
// object, so the controller has nothing more to store or load.
tresult IPlugVST3::setControllerState(IBStream*) { return kResultOk; }
tresult IPlugVST3::getControllerState(IBStream*) { return kResultOk; }

// The extra one is Bypass.
int32 IPlugVST3::getParameterCount() { return mCore->NParams() + 1; }

tresult IPlugVST3::getParameterInfo(int32 index, ParameterInfo& info) {
    // NParams itself is a valid index because Bypass takes index 0. With 10 parameters the host
    // may ask for 0 to 10.
    if (index < 0 || index > mCore->NParams()) return kInvalidArgument;
    std::memset(&info, 0, sizeof info);
    info.unitId = kRootUnitId;
    // The host lists Bypass first.
    if (index == 0) {
        info.id = BypassParam::kId;
        copyToUtf16("Bypass", info.title);
        copyToUtf16("Bypass", info.shortTitle);
        info.stepCount = 1;
        info.defaultNormalizedValue = 0;
        info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsBypass;
        return kResultOk;
    }
    // List positions are one above the core's numbers, while IDs are not shifted: index 3
    // describes core parameter 2, whose ID is 2.
    const IParam& p = *mCore->GetParam(index - 1);
    info.id = static_cast<ParamID>(index - 1);
    copyToUtf16(p.Name(), info.title);
    copyToUtf16(p.Name(), info.shortTitle);
    // List parameters show no unit.
    copyToUtf16(p.Kind() == IParam::EKind::kList ? "" : p.Label(), info.units);
    info.stepCount = p.NSteps();
    info.defaultNormalizedValue = p.DefaultNormalized();
    info.flags = (p.Automatable() ? ParameterInfo::kCanAutomate : 0) |
                 (p.Kind() == IParam::EKind::kList ? ParameterInfo::kIsList : 0);
    return kResultOk;
}

tresult IPlugVST3::getParamStringByValue(ParamID id, ParamValue normalized, String128 string) {
    if (!string) return kInvalidArgument;
    if (id == BypassParam::kId) {
        copyToUtf16(BypassParam::Text(normalized), string, 128);
        return kResultOk;
    }
    if (!IsParamId(id)) return kInvalidArgument;
    const IParam& p = *mCore->GetParam(static_cast<int>(id));
    const double plain = p.FromNormalized(normalized);
    // If the conversion gives NaN, the parameter's current value is shown instead. The length 128
    // is that of the host's String128.
    copyToUtf16(p.ValueToText(std::isnan(plain) ? p.Value() : plain), string, 128);
    return kResultOk;
}

tresult IPlugVST3::getParamValueByString(ParamID id, TChar* string, ParamValue& normalized) {
    if (!string) return kInvalidArgument;
    // The length is found from the terminator, so string must have one. At most 128 UTF-16 units
    // are converted.
    std::u16string_view text(string);
    const std::string utf8 = toUtf8(text.substr(0, std::min<size_t>(text.size(), 128)));
    if (id == BypassParam::kId) return BypassParam::FromText(utf8, normalized) ? kResultOk : kResultFalse;
    if (!IsParamId(id)) return kInvalidArgument;
    const IParam& p = *mCore->GetParam(static_cast<int>(id));
    double plain = 0;
    // Text that cannot be parsed leaves normalized unchanged.
    if (!TextToPlain(p, utf8, plain)) return kResultFalse;
    normalized = p.ToNormalized(plain);
    return kResultOk;
}

ParamValue IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue normalized) {
    // For Bypass plain and normalized are the same scale, so both directions only snap the value.
    if (id == BypassParam::kId) return BypassParam::Snap(normalized);
    // An unknown ID gives the value back unconverted, as this call has no way to report an error.
    if (!IsParamId(id)) return normalized;
    return mCore->GetParam(static_cast<int>(id))->FromNormalized(normalized);
}

ParamValue IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plain) {
    if (id == BypassParam::kId) return BypassParam::Snap(plain);
    if (!IsParamId(id)) return plain;
    return mCore->GetParam(static_cast<int>(id))->ToNormalized(plain);
}

ParamValue IPlugVST3::getParamNormalized(ParamID id) {
    if (id == BypassParam::kId) return mCore->Bypass().Normalized();
    if (!IsParamId(id)) return 0;
    return mCore->GetParam(static_cast<int>(id))->GetNormalized();
}

tresult IPlugVST3::setParamNormalized(ParamID id, ParamValue value) {
    // NaN is refused before the ID is looked at, so it reaches neither Bypass nor a parameter.
    if (std::isnan(value)) return kResultFalse;
    if (id == BypassParam::kId) {
        mCore->Bypass().SetNormalized(value);
        return kResultOk;
    }
    if (!IsParamId(id)) return kInvalidArgument;
    // Goes through the core's entry for host changes rather than setting the parameter directly,
    // as is done for Bypass.
    mCore->SetParamFromHost(static_cast<int>(id), value);
    return kResultOk;
}

tresult IPlugVST3::setComponentHandler(IComponentHandler* handler) {
    IPtr<IComponentHandler> previous;
    {
        std::lock_guard lock(mComponentHandlerMutex);
        // Releasing the old handler can run host code, which might call back and need this mutex.
        // A null handler is allowed; terminate uses it to let go of the host.
        previous = std::exchange(mComponentHandler, IPtr<IComponentHandler>(handler));
    }
    return kResultOk;  // the previous handler is released outside the lock
}

IPlugView* IPlugVST3::createView(FIDString name) {
    // Null tells the host there is no editor: the core has none, or the name asks for another kind
    // of view.
    if (!mCore->HasEditor() || !name || std::strcmp(name, ViewType::kEditor) != 0) return nullptr;
    if (!EditorWindow::Available()) return nullptr;
    // The percentage becomes a factor, so 150 gives 1.5. The view's first reference passes to the
    // host, whose release ends it.
    return new PlugView(*this, mCore->GetEditorZoomPercent() / 100.f);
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
    // The root has no parent and no programs, in line with the list count of 0 below. Parameters
    // name this same unit in getParameterInfo.
    info.parentUnitId = kNoParentUnitId;
    copyToUtf16("Root", info.name);
    info.programListId = kNoProgramListId;
    return kResultOk;
}

int32 IPlugVST3::getProgramListCount() { return 0; }
tresult IPlugVST3::getProgramListInfo(int32, ProgramListInfo&) { return kInvalidArgument; }
tresult IPlugVST3::getProgramName(ProgramListID, int32, String128) { return kInvalidArgument; }
tresult IPlugVST3::getProgramInfo(ProgramListID, int32, const char8*, String128) { return kInvalidArgument; }
tresult IPlugVST3::hasProgramPitchNames(ProgramListID, int32) { return kResultFalse; }
tresult IPlugVST3::getProgramPitchName(ProgramListID, int32, int16, String128) { return kResultFalse; }
UnitID IPlugVST3::getSelectedUnit() { return kRootUnitId; }
// Selecting the root changes nothing, as it is the only unit; other IDs are refused.
tresult IPlugVST3::selectUnit(UnitID id) { return id == kRootUnitId ? kResultOk : kInvalidArgument; }

tresult IPlugVST3::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId) {
    // Every bus and channel belongs to the root unit, so the arguments are not checked.
    unitId = kRootUnitId;
    return kResultOk;
}

tresult IPlugVST3::setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }

}  // namespace iplug
