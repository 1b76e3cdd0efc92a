// A module for the host's tests, built in variants (see CMakeLists.txt): the
// entry points it exports, and a factory that is missing, null or offers one
// single-component effect. The effect logs every call it gets, so tests can
// check what the host did and in which order; the log and counters are
// exported and read by tests that keep the module mapped.

#include <cstdio>
#include <cstring>
#include <string>

#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/linux_runloop.h"
#include "vst3/plugin_factory.h"
#include "vst3/strings.h"

using namespace vst3;

namespace {

// Acts as a plug-in simple enough to predict: one object serves as component, processor and
// controller around a single gain value. The host runs the entry function, gets the factory and
// creates effects through createEffect; logged calls then append lines to callLog. The log and
// counters belong to the module and not to an effect, so they can still be read after the effect
// is gone. They have no lock, so calls into the module and reads of the log must not overlap.
std::string callLog;
int entryCalls = 0;
int exitCalls = 0;
void* entryHandle = nullptr;
// Raised in the constructor and lowered in the destructor; a value above zero after the host has
// let go means that a reference was left behind.
int liveEffects = 0;
int liveTimers = 0;

// The newline ends each entry, and the tests split the log on it. Plain queries and
// setParamNormalized write no line, so they do not show up in an expected sequence.
void log(const std::string& line) { callLog += line + "\n"; }

constexpr FUID kEffectId{0x0F0E0D0C, 0x0B0A0908, 0x07060504, 0x03020100};
constexpr ParamID kGainId = 7;

// Gain in dB: plain = 48 * normalized - 24.
class FakeEffect final : public RefCounted<IComponent, IAudioProcessor, IEditController, IProcessContextRequirements> {
public:
    FakeEffect() { ++liveEffects; }
    ~FakeEffect() override { --liveEffects; }

    // IPluginBase: one object, so one initialize and one terminate for both roles.
    tresult VST3_API initialize(FUnknown* context) override {
        log(std::string("initialize ") + (context ? "context" : "null"));
        return kResultOk;
    }
    tresult VST3_API terminate() override {
        log("terminate");
        return kResultOk;
    }

    // IComponent
    tresult VST3_API getControllerClassId(TUID) override { return kNotImplemented; }
    tresult VST3_API setIoMode(IoMode) override { return kNotImplemented; }
    int32 VST3_API getBusCount(MediaType type, BusDirection dir) override {
        if (type != kAudio) return 0;
        return dir == kInput ? 2 : 1;  // main and side-chain in, main out
    }
    tresult VST3_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override {
        // Besides unknown indices this refuses every non-audio type, so the code below can set
        // kAudio without looking at `type` again.
        if (type != kAudio || index < 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
        bus = {};
        bus.mediaType = kAudio;
        bus.direction = dir;
        bus.channelCount = 2;
        bus.busType = index == 0 ? kMain : kAux;
        // Only the main bus carries the flag. A host that goes by it leaves the side-chain, input
        // 1, inactive.
        bus.flags = index == 0 ? uint32{BusInfo::kDefaultActive} : 0u;
        copyToUtf16(index == 0 ? "Main" : "Side-chain", bus.name);
        return kResultOk;
    }
    tresult VST3_API getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult VST3_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override {
        log("activateBus " + std::to_string(type) + " " + std::to_string(dir) + " " + std::to_string(index) + " " +
            std::to_string(state));
        return kResultOk;
    }
    tresult VST3_API setActive(TBool state) override {
        log("setActive " + std::to_string(state));
        return kResultOk;
    }
    tresult VST3_API setState(IBStream* state) override {
        log("setState");
        return readGain(state);
    }
    tresult VST3_API getState(IBStream* state) override {
        log("getState");
        int32 written = 0;
        // The state is the bare double, 8 bytes in the machine's own byte order. A partial write
        // counts as failure even if the stream reports success.
        return state->write(&gain_, sizeof gain_, &written) == kResultOk && written == sizeof gain_ ? kResultOk
                                                                                                    : kResultFalse;
    }

    // IAudioProcessor
    tresult VST3_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts) override {
        log("setBusArrangements " + std::to_string(numIns) + " " + std::to_string(numOuts));
        // The counts are tested before the arrays are touched, so zero buses never lead to reading
        // inputs[0]. Just the main buses decide: stereo in and out is accepted whatever the
        // side-chain asks for, mono is refused.
        const bool stereo =
            numIns >= 1 && numOuts == 1 && inputs[0] == SpeakerArr::kStereo && outputs[0] == SpeakerArr::kStereo;
        return stereo ? kResultTrue : kResultFalse;
    }
    tresult VST3_API getBusArrangement(BusDirection, int32 index, SpeakerArrangement& arr) override {
        // Written even for an index that is then refused, so the caller has to go by the result
        // and not by `arr`.
        arr = SpeakerArr::kStereo;
        return index == 0 ? kResultOk : kInvalidArgument;
    }
    tresult VST3_API canProcessSampleSize(int32 size) override {
        return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
    }
    uint32 VST3_API getLatencySamples() override { return 64; }
    tresult VST3_API setupProcessing(ProcessSetup& setup) override {
        // The rate is cut to a whole number to keep the line easy to compare; 44100.5 would appear
        // as 44100.
        log("setupProcessing " + std::to_string(static_cast<int>(setup.sampleRate)) + " " +
            std::to_string(setup.maxSamplesPerBlock) + " " + std::to_string(setup.symbolicSampleSize));
        return kResultOk;
    }
    tresult VST3_API setProcessing(TBool state) override {
        log("setProcessing " + std::to_string(state));
        return kResultOk;
    }
    // One line describing what arrived: sizes, buses, silence, in-place, context, changes.
    tresult VST3_API process(ProcessData& data) override {
        // The line grows step by step and is logged once at the end, so one block gives exactly
        // one entry.
        std::string line =
            "process n=" + std::to_string(data.numSamples) + " size=" + std::to_string(data.symbolicSampleSize);
        // Writes channels:silence for each bus, separated by commas. Each bit of the silence mask
        // stands for one channel: "in=2:2,2:3" is a stereo main input with a silent right channel
        // and a wholly silent side-chain. A missing array gives "null".
        auto buses = [&](const char* name, int32 count, AudioBusBuffers* b) {
            line += std::string(" ") + name + "=";
            if (!b) line += "null";
            for (int32 i = 0; b && i < count; ++i) {
                if (i > 0) line += ",";
                line += std::to_string(b[i].numChannels);
                line += ":";
                line += std::to_string(b[i].silenceFlags);
            }
        };
        buses("in", data.numInputs, data.inputs);
        buses("out", data.numOutputs, data.outputs);
        // A parameter flush may bring no buses, so counts and channels are checked before a
        // pointer is read. In place means here that the first channels share an address; the
        // samples are not compared.
        if (data.numInputs > 0 && data.numOutputs > 0 && data.inputs[0].numChannels > 0 &&
            data.outputs[0].numChannels > 0)
            line +=
                data.inputs[0].channelBuffers32[0] == data.outputs[0].channelBuffers32[0] ? " inplace" : " separate";
        if (data.processContext) {
            char context[96];
            // The state flags are printed in hexadecimal, then the tempo and the upper number of
            // the time signature.
            std::snprintf(context, sizeof context, " context=%x/%g/%d", data.processContext->state,
                          data.processContext->tempo, data.processContext->timeSigNumerator);
            line += context;
        }
        if (IParameterChanges* changes = data.inputParameterChanges) {
            for (int32 i = 0; i < changes->getParameterCount(); ++i) {
                IParamValueQueue* queue = changes->getParameterData(i);
                for (int32 p = 0; p < queue->getPointCount(); ++p) {
                    int32 offset = 0;
                    ParamValue value = 0;
                    queue->getPoint(p, offset, value);
                    char point[64];
                    // Parameter, sample offset and value: " 7@63=0.75" sets parameter 7 to 0.75 at
                    // sample 63.
                    std::snprintf(point, sizeof point, " %u@%d=%g", queue->getParameterId(), offset, value);
                    line += point;
                    // Each point overwrites the one before, so after a ramp from 0.25 to 0.75 the
                    // gain stays at 0.75. Points of other parameters are logged but change
                    // nothing.
                    if (queue->getParameterId() == kGainId) gain_ = value;
                }
            }
        }
        // Passes the silence of the main input on, as an effect copying it would.
        for (int32 i = 0; i < data.numOutputs; ++i)
            data.outputs[i].silenceFlags = data.numInputs > 0 ? data.inputs[0].silenceFlags : 0;
        // Reports the gain back, as a meter would be.
        if (IParameterChanges* out = data.outputParameterChanges) {
            int32 index = 0;
            // The changes of this block have been applied by now, so the host gets the new gain
            // back in the same call. `index` first receives the queue's position and is then
            // reused for the point's, as neither is needed.
            if (IParamValueQueue* queue = out->addParameterData(kGainId, index)) queue->addPoint(0, gain_, index);
        }
        log(line);
        return kResultOk;
    }
    uint32 VST3_API getTailSamples() override { return kNoTail; }

    // IProcessContextRequirements
    uint32 VST3_API getProcessContextRequirements() override {
        return kNeedTempo | kNeedTimeSignature | kNeedTransportState;
    }

    // IEditController
    tresult VST3_API setComponentState(IBStream* state) override {
        log("setComponentState");
        // Component and controller share gain_, so a host that restores both roles sets the same
        // value twice.
        return readGain(state);
    }
    tresult VST3_API setControllerState(IBStream*) override { return kNotImplemented; }
    tresult VST3_API getControllerState(IBStream*) override { return kNotImplemented; }
    int32 VST3_API getParameterCount() override { return 1; }
    tresult VST3_API getParameterInfo(int32 index, ParameterInfo& info) override {
        if (index != 0) return kInvalidArgument;
        info = {};
        info.id = kGainId;
        copyToUtf16("Output Gain", info.title);
        copyToUtf16("Gain", info.shortTitle);
        copyToUtf16("dB", info.units);
        // The middle of the range, 48 * 0.5 - 24 = 0 dB, and the same value that a new effect
        // starts with.
        info.defaultNormalizedValue = 0.5;
        info.flags = ParameterInfo::kCanAutomate;
        return kResultOk;
    }
    tresult VST3_API getParamStringByValue(ParamID id, ParamValue value, String128 string) override {
        if (id != kGainId) return kInvalidArgument;
        char text[32];
        // A normalized 0.75 gives 48 * 0.75 - 24 = 12, shown as "12.0".
        std::snprintf(text, sizeof text, "%.1f", normalizedParamToPlain(id, value));
        copyToUtf16(text, string, 128);
        return kResultOk;
    }
    tresult VST3_API getParamValueByString(ParamID id, TChar* string, ParamValue& value) override {
        if (id != kGainId) return kInvalidArgument;
        // The way back from text: "-12" gives (-12 + 24) / 48 = 0.25.
        value = plainParamToNormalized(id, std::stod(toUtf8(std::u16string_view(string))));
        return kResultOk;
    }
    ParamValue VST3_API normalizedParamToPlain(ParamID, ParamValue value) override { return 48.0 * value - 24.0; }
    ParamValue VST3_API plainParamToNormalized(ParamID, ParamValue plain) override { return (plain + 24.0) / 48.0; }
    // There is no result code to refuse with, so an unknown parameter reads as 0.
    ParamValue VST3_API getParamNormalized(ParamID id) override { return id == kGainId ? gain_ : 0.0; }
    tresult VST3_API setParamNormalized(ParamID id, ParamValue value) override {
        if (id != kGainId) return kInvalidArgument;
        gain_ = value;
        return kResultOk;
    }
    tresult VST3_API setComponentHandler(IComponentHandler* handler) override {
        log(std::string("setComponentHandler ") + (handler ? "handler" : "null"));
        // Keeps it as a controller does and tells the host something at once.
        handler_ = IPtr<IComponentHandler>(handler);
        // This calls back into the host while its own setComponentHandler is still running, so the
        // handler must be ready to record before it is passed in. Null is passed to detach, and
        // then there is nobody to tell.
        if (handler) handler->restartComponent(kLatencyChanged);
        return kResultOk;
    }
    IPlugView* VST3_API createView(FIDString) override { return nullptr; }

private:
    // Shared by setState and setComponentState. gain_ changes only after all 8 bytes have arrived,
    // so a short or failing stream leaves the old gain in place.
    tresult readGain(IBStream* state) {
        double value = 0;
        int32 read = 0;
        if (state->read(&value, sizeof value, &read) != kResultOk || read != sizeof value) return kResultFalse;
        gain_ = value;
        return kResultOk;
    }

    // Normalized, 0 to 1 for -24 to +24 dB.
    double gain_ = 0.5;
    IPtr<IComponentHandler> handler_;
};

// A timer handler made by this module, as a plug-in's editor would make one.
class FakeTimer final : public RefCounted<Linux::ITimerHandler> {
public:
    FakeTimer() { ++liveTimers; }
    ~FakeTimer() override { --liveTimers; }
    void VST3_API onTimer() override {}
};

// The effect inherits FUnknown once through each interface, so the cast has to pick one of them; a
// direct conversion would be ambiguous. Builds without a working factory never use the function.
[[maybe_unused]] FUnknown* createEffect(void*) { return static_cast<IComponent*>(new FakeEffect); }

}  // namespace

extern "C" {

// The pointer leads into callLog and holds only until the log next changes, so a reader must copy
// the text before clearing or causing more calls.
VST3_EXPORT const char* fakeLog() { return callLog.c_str(); }
VST3_EXPORT void fakeClearLog() { callLog.clear(); }
// The module may stay mapped between tests (unique symbols keep it loaded).
VST3_EXPORT void fakeReset() {
    callLog.clear();
    // The live counters are left alone: objects may still exist, and their destructors will count
    // down later.
    entryCalls = exitCalls = 0;
    entryHandle = nullptr;
}
VST3_EXPORT int fakeEntryCalls() { return entryCalls; }
VST3_EXPORT int fakeExitCalls() { return exitCalls; }
VST3_EXPORT void* fakeEntryHandle() { return entryHandle; }
VST3_EXPORT int fakeLiveEffects() { return liveEffects; }
VST3_EXPORT int fakeLiveTimers() { return liveTimers; }
// The new object goes out as a bare pointer, and the receiver has to take over its reference.
VST3_EXPORT Linux::ITimerHandler* fakeMakeTimer() { return new FakeTimer; }

#if defined(FAKE_ENTRY_DLL)
VST3_EXPORT bool InitDll() {
    // Counted before the outcome is decided, so a test can tell an entry that failed from one that
    // was never called.
    ++entryCalls;
#if defined(FAKE_ENTRY_FAILS)
    return false;
#else
    return true;
#endif
}
VST3_EXPORT bool ExitDll() {
    ++exitCalls;
    return true;
}
#else
VST3_EXPORT bool ModuleEntry(void* handle) {
    ++entryCalls;
    // Kept so that a test can check which handle the host passed in.
    entryHandle = handle;
#if defined(FAKE_ENTRY_FAILS)
    return false;
#else
    return true;
#endif
}
VST3_EXPORT bool ModuleExit() {
    ++exitCalls;
    return true;
}
#endif

#if defined(FAKE_FACTORY_NULL)
// The function exists but yields nothing. With FAKE_FACTORY_NONE there is no such function at all,
// which a host meets earlier, when it looks the name up.
VST3_EXPORT IPluginFactory* GetPluginFactory() { return nullptr; }
#elif !defined(FAKE_FACTORY_NONE)
VST3_EXPORT IPluginFactory* GetPluginFactory() {
    PFactoryInfo info{};
    copyToChar8("Fake Maker", info.vendor);
    info.flags = kDefaultFactoryFlags;
    auto* factory = new CPluginFactory(info);
    PClassInfo2 effect{};
    kEffectId.toTUID(effect.cid);
    effect.cardinality = PClassInfo::kManyInstances;
    copyToChar8(kVstAudioEffectClass, effect.category);
    copyToChar8("Fake Effect", effect.name);
    copyToChar8(PlugType::kFxDynamics, effect.subCategories);
    copyToChar8(kVstVersionString, effect.sdkVersion);
    // This is the sole class on offer. As getControllerClassId returns kNotImplemented, the host
    // has to ask the component itself for the controller interface.
    factory->registerClass(effect, createEffect);
    return factory;
}
#endif

}  // extern "C"
