/*
 * Runs a VST 3 component as an LV2 plug-in. Create() gets the object from the module's factory and
 * asks it for its processor, controller and meter interfaces. Each Run() reads time events, queues
 * the controls that changed, processes one block built from the connected ports, then writes the
 * meter and latency ports. The transport and the control values last sent are carried from run to
 * run. Activate() has to precede Run(), and the module is left only after the interfaces are
 * released.
 */
#include "lv2/instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>

#include "framework/bypass_param.h"
#include "plugin/identity.h"
#include "vst3/factory.h"

// The VST 3 module's entry points, linked into this object: instances come from its factory.
extern "C" {
bool InitDll();
bool ExitDll();
vst3::IPluginFactory* GetPluginFactory();
}

namespace orvel::lv2 {

using namespace vst3;

namespace {

// The module's load count is not for concurrent callers.
std::mutex gModuleLock;

// Accepts whichever of the four number types the host wrote. The size is checked before the body
// is read, and out stays untouched on false, so a caller's old value survives.
bool NumberOf(const LV2_Atom* atom, double& out, LV2_URID f, LV2_URID d, LV2_URID i, LV2_URID l) {
    if (!atom) return false;
    double v;
    if (atom->type == f && atom->size >= sizeof(float))
        v = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    else if (atom->type == d && atom->size >= sizeof(double))
        v = reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
    else if (atom->type == i && atom->size >= sizeof(int32_t))
        v = reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
    else if (atom->type == l && atom->size >= sizeof(int64_t))
        v = static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
    else
        return false;
    if (!std::isfinite(v)) return false;  // a broken field keeps the last good value
    out = v;
    return true;
}

}  // namespace

// ---- Parameter changes of one run ----------------------------------------------------------

void RunChanges::Add(ParamID id, double normalized) {
    // TakeControls() clears first and adds at most one entry per parameter plus bypass, which is
    // exactly kCapacity.
    if (mCount >= kCapacity) return;
    mQueues[mCount].id = id;
    mQueues[mCount].value = normalized;
    ++mCount;
}

tresult RunChanges::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // No reference is counted, because the object is a member of Instance and lives as long as it
    // does.
    if (iid && (tuidEqual(iid, IParameterChanges::iid) || tuidEqual(iid, FUnknown::iid))) {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

IParamValueQueue* RunChanges::getParameterData(int32 index) {
    // Points into mQueues, whose slots the next run overwrites, so it is good for the current
    // process call only.
    return index >= 0 && index < mCount ? &mQueues[index] : nullptr;
}

IParamValueQueue* RunChanges::addParameterData(const ParamID&, int32& index) {
    index = -1;
    return nullptr;  // the plug-in reads, it does not write
}

tresult RunChanges::Queue::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (iid && (tuidEqual(iid, IParamValueQueue::iid) || tuidEqual(iid, FUnknown::iid))) {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult RunChanges::Queue::getPoint(int32 index, int32& offset, ParamValue& v) {
    // A control port has one value per run, hence a single point placed at the first sample.
    if (index != 0) return kInvalidArgument;
    offset = 0;
    v = value;
    return kResultOk;
}

// ---- Life cycle ------------------------------------------------------------------------------

Instance* Instance::Create(double sampleRate, const LV2_Feature* const* features) {
    const LV2_URID_Map* map = nullptr;
    // The feature list ends with a null pointer, and the list itself may be null.
    for (int i = 0; features && features[i]; ++i)
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*>(features[i]->data);
    // Running out of memory becomes a null result here, as an exception must not cross the C
    // interface.
    auto* self = new (std::nothrow) Instance;
    if (!self) return nullptr;
    // Without a map no event can be read: the plug-in runs as without a host transport.
    self->mReadsEvents = map && map->map;
    auto u = [map](const char* uri) { return map && map->map ? map->map(map->handle, uri) : LV2_URID{0}; };
    // Filled by position, so the order must match the members of Urids.
    self->mUrids = {u(LV2_ATOM__Blank),   u(LV2_ATOM__Object),      u(LV2_ATOM__Float),    u(LV2_ATOM__Double),
                    u(LV2_ATOM__Int),     u(LV2_ATOM__Long),        u(LV2_TIME__Position), u(LV2_TIME__bar),
                    u(LV2_TIME__barBeat), u(LV2_TIME__beatsPerBar), u(LV2_TIME__beatUnit), u(LV2_TIME__beatsPerMinute),
                    u(LV2_TIME__speed),   u(LV2_TIME__frame)};
    // NaN equals nothing, so the first run hands on every connected finite control and the bypass
    // state, whatever their values.
    std::fill(std::begin(self->mSent), std::end(self->mSent), std::numeric_limits<float>::quiet_NaN());

    {
        std::lock_guard lock(gModuleLock);
        // The result is kept so that the destructor calls ExitDll() only for an InitDll() that
        // succeeded.
        self->mInModule = InitDll();
        IPluginFactory* factory = GetPluginFactory();
        void* object = nullptr;
        TUID cid;
        kClassId.toTUID(cid);
        if (factory) {
            factory->createInstance(cid, IComponent::iid.data(), &object);
            factory->release();
        }
        // The factory returns an object with a reference already counted for the caller, so it is
        // adopted rather than counted again.
        self->mComponent = IPtr<IComponent>::adopt(static_cast<IComponent*>(object));
    }
    if (self->mComponent) {
        // All three are views of one object. The meter may be missing, while a missing processor
        // or controller makes Create() fail.
        self->mProcessor = queryAs<IAudioProcessor>(self->mComponent.get());
        self->mController = queryAs<IEditController>(self->mComponent.get());
        self->mMeter = queryAs<IGainReductionMeter>(self->mComponent.get());
    }
    ProcessSetup setup{kRealtime, kSample32, 8192, sampleRate};
    // Blocks beyond the set-up's size are run in pieces by the plug-in; the size only
    // sizes its scratch.
    if (!self->mProcessor || !self->mController || self->mProcessor->setupProcessing(setup) != kResultOk) {
        // The destructor copes with a half-built instance: mActive is still false and a null
        // component is skipped.
        delete self;
        return nullptr;
    }
    self->mSampleRate = sampleRate;
    // The sidechain bus is active whenever its ports are connected; run() tells which.
    self->mComponent->activateBus(kAudio, kInput, 1, true);
    // The plug-in is not initialised with a host context: its idle clock then runs on the
    // editor's run loop while the UI is open (learned values reach the host from there).
    return self;
}

Instance::~Instance() {
    // Covers a host that cleans up without deactivating first.
    if (mActive) Deactivate();
    if (mComponent) mComponent->terminate();
    // Every interface is let go before ExitDll(), since the object's code belongs to the module.
    mMeter.reset();
    mController.reset();
    mProcessor.reset();
    mComponent.reset();
    std::lock_guard lock(gModuleLock);
    if (mInModule) ExitDll();
}

void Instance::Connect(uint32_t port, void* data) {
    // Only the address is stored, to be read at each run. Port numbers out of range are ignored.
    if (port < kNumPorts) mPorts[port] = data;
}

void Instance::Activate() {
    // As a host that starts processing: set-up (which resets the engine), active, processing.
    ProcessSetup setup{kRealtime, kSample32, 8192, mSampleRate};
    // Set-up comes before setActive(true), because VST 3 allows it only while the component is
    // inactive.
    mProcessor->setupProcessing(setup);
    mComponent->setActive(true);
    mProcessor->setProcessing(true);
    mActive = true;
}

void Instance::Deactivate() {
    // Undoes Activate() in reverse order: processing stops before the component goes inactive.
    mProcessor->setProcessing(false);
    mComponent->setActive(false);
    mActive = false;
}

// ---- One run ---------------------------------------------------------------------------------

void Instance::ReadEvents() {
    const auto* seq = static_cast<const LV2_Atom_Sequence*>(mPorts[kControl]);
    if (!seq || !mReadsEvents) return;
    const Urids& u = mUrids;
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
        const LV2_Atom* body = &ev->body;
        // Blank is the deprecated form of an object atom with the same layout, so both are read
        // alike.
        if (body->type != u.atomObject && body->type != u.atomBlank) continue;
        const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(body);
        if (obj->body.otype != u.timePosition) continue;
        const LV2_Atom *bar = nullptr, *barBeat = nullptr, *beatsPerBar = nullptr, *beatUnit = nullptr, *bpm = nullptr,
                       *speed = nullptr, *frame = nullptr;
        // Keys the event lacks leave their pointers null, which NumberOf() turns down. The final 0
        // ends the argument list.
        lv2_atom_object_get(obj, u.timeBar, &bar, u.timeBarBeat, &barBeat, u.timeBeatsPerBar, &beatsPerBar,
                            u.timeBeatUnit, &beatUnit, u.timeBeatsPerMinute, &bpm, u.timeSpeed, &speed, u.timeFrame,
                            &frame, 0);
        auto number = [&](const LV2_Atom* a, double& out) {
            return NumberOf(a, out, u.atomFloat, u.atomDouble, u.atomInt, u.atomLong);
        };
        Transport& t = mTransport;
        double v = 0;
        // Out-of-range metre fields keep the last good ones: they divide and become ints.
        if (number(beatsPerBar, v) && v >= 1 && v <= 64) t.beatsPerBar = v;
        if (number(beatUnit, v) && v >= 1 && v <= 64) t.beatUnit = v;
        if (number(bpm, v) && v > 0 && v < 1e6) t.bpm = v;
        // Zero (stopped) and negative speeds are valid, so being finite is the only condition.
        if (number(speed, v)) t.speed = v;
        double barValue = 0, beatInBar = 0;
        const bool haveBar = number(bar, barValue), haveBeat = number(barBeat, beatInBar);
        // The metre was updated above, so it already applies here: bar 2 with barBeat 1.5 in 4/4
        // gives 9.5 beats, and bar 2 alone gives 8.
        if (haveBar || haveBeat) {
            const double currentBar = std::floor(t.beats / t.beatsPerBar);
            t.beats = (haveBar ? barValue : currentBar) * t.beatsPerBar + (haveBeat ? beatInBar : 0);
        }
        // The bounds keep the cast inside int64_t, whose limit is about 9.22e18; beyond it the
        // conversion is undefined.
        if (number(frame, v) && v > -9e18 && v < 9e18) t.frame = static_cast<int64_t>(v);
        t.sinceFrames = 0;
        t.known = true;
    }
}

// Describes the first frame of the coming block. The result points at mContext, which the next
// call overwrites.
const ProcessContext* Instance::Context() {
    const Transport& t = mTransport;
    if (!t.known) return nullptr;
    // Beats advance at the speed from the last position on; computed from it each time,
    // never accumulated, so long runs do not drift.
    const double elapsed = static_cast<double>(t.sinceFrames) * t.speed;
    // At 48000 Hz, 120 bpm and speed 1, 24000 frames add 24000 * 120 / 2880000 = 1 beat.
    const double beats = t.beats + elapsed * t.bpm / (60.0 * mSampleRate);
    // VST 3 counts musical time in quarter notes: a beat unit of 8 gives 0.5, so a 6/8 bar lasts 3
    // quarters.
    const double quarters = 4.0 / t.beatUnit;
    ProcessContext& c = mContext;
    c = {};
    c.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid | ProcessContext::kProjectTimeMusicValid |
              ProcessContext::kBarPositionValid | (t.speed != 0 ? ProcessContext::kPlaying : 0u);
    c.sampleRate = mSampleRate;
    c.projectTimeSamples = t.frame + static_cast<int64_t>(elapsed);
    c.projectTimeMusic = beats * quarters;
    // Rounds down to the start of the bar: 9.5 beats in 4/4 gives 8. Because floor is used, -1
    // gives -4, not 0.
    c.barPositionMusic = std::floor(beats / t.beatsPerBar) * t.beatsPerBar * quarters;
    c.tempo = t.bpm;
    c.timeSigNumerator = static_cast<int32>(t.beatsPerBar);
    c.timeSigDenominator = static_cast<int32>(t.beatUnit);
    return &c;
}

void Instance::TakeControls() {
    mChanges.Clear();
    for (int i = 0; i < kNumParams; ++i) {
        // The loop index is both port number and parameter id, so the parameter ports must come
        // first and in id order.
        const auto* port = static_cast<const float*>(mPorts[i]);
        if (!port) continue;
        const float v = *port;
        // NaN or Inf is no setting; an unchanged value is not handed on again.
        if (!std::isfinite(v) || v == mSent[i]) continue;
        // The raw port value is stored, so the next comparison is like with like.
        mSent[i] = v;
        const double normalized = mController->plainParamToNormalized(static_cast<ParamID>(i), v);
        // NaN is replaced before clamping, because std::clamp would let it through.
        mChanges.Add(static_cast<ParamID>(i), std::clamp(std::isnan(normalized) ? 0.0 : normalized, 0.0, 1.0));
    }
    const auto* enabled = static_cast<const float*>(mPorts[kEnabled]);
    // An unconnected or non-finite port counts as enabled. Others are cut to 0 or 1, so a move
    // from 0.7 to 0.9 queues nothing.
    const float on = enabled && std::isfinite(*enabled) ? (*enabled > 0.5f ? 1.0f : 0.0f) : 1.0f;
    if (on != mSent[kNumParams]) {
        mSent[kNumParams] = on;
        // Enabled and bypass are opposites: enabled 1 sends bypass 0.
        mChanges.Add(iplug::BypassParam::kId, on > 0 ? 0.0 : 1.0);
    }
}

void Instance::Run(uint32_t frames) {
    // Must come before Context() below, so that a position arriving with this run already shapes
    // its context.
    ReadEvents();
    TakeControls();
    // Fetched anew each run because the host may reconnect ports in between. Each right port must
    // directly follow its left one.
    for (int c = 0; c < 2; ++c) {
        mInputs[c] = static_cast<float*>(mPorts[kInputLeft + c]);
        mKeys[c] = static_cast<float*>(mPorts[kKeyLeft + c]);
        mOutputs[c] = static_cast<float*>(mPorts[kOutputLeft + c]);
    }
    mInputBuses[0] = {};
    mInputBuses[0].numChannels = 2;
    mInputBuses[0].channelBuffers32 = mInputs;
    // Filled in either way, but counted in numInputs only if a key port is connected.
    mInputBuses[1] = {};
    mInputBuses[1].numChannels = 2;
    mInputBuses[1].channelBuffers32 = mKeys;
    mOutputBus = {};
    mOutputBus.numChannels = 2;
    mOutputBus.channelBuffers32 = mOutputs;

    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    // The count is signed in VST 3, so more than 2147483647 frames are capped before the cast.
    data.numSamples = static_cast<int32>(std::min<uint32_t>(frames, std::numeric_limits<int32>::max()));
    // Without a connected key the host has no sidechain: the plug-in then keys internally.
    data.numInputs = mKeys[0] || mKeys[1] ? 2 : 1;
    data.numOutputs = 1;
    data.inputs = mInputBuses;
    data.outputs = &mOutputBus;
    data.inputParameterChanges = &mChanges;
    // The field is not const, hence the cast. Null until a first position has arrived.
    data.processContext = const_cast<ProcessContext*>(Context());
    mProcessor->process(data);

    // Read after process(), so the value belongs to this block; without a meter the port gets 0.
    if (auto* gr = static_cast<float*>(mPorts[kGainReduction])) {
        const double db = mMeter ? mMeter->lastBlockGainReductionDb() : 0.0;
        *gr = static_cast<float>(std::isfinite(db) ? std::clamp(db, 0.0, kGainReductionMaxDb) : 0.0);
    }
    // Asked for on every run, so a change of latency reaches the host with the next block.
    if (auto* latency = static_cast<float*>(mPorts[kLatency]))
        *latency = static_cast<float>(mProcessor->getLatencySamples());
    // Advanced last, because the context built above stands for the start of this block.
    mTransport.sinceFrames += frames;
}

}  // namespace orvel::lv2
