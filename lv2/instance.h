// One LV2 instance: the same plug-in object the VST 3 module makes, driven through the
// interfaces it offers VST 3 hosts. Ports become a ProcessData each run; the UI reaches
// this object through instance-access.
#pragma once

#include <cstdint>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include "lv2/ports.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/events.h"
#include "vst3/meter.h"
#include "vst3/ptr.h"

namespace orvel::lv2 {

// The parameter changes of one run: at most one point, at offset 0, per parameter and
// bypass. Fixed storage: run() never allocates.
class RunChanges final : public vst3::IParameterChanges {
public:
    static constexpr int kCapacity = kNumParams + 1;

    void Clear() { mCount = 0; }
    void Add(vst3::ParamID id, double normalized);

    vst3::tresult VST3_API queryInterface(const vst3::TUID, void** obj) override;
    vst3::uint32 VST3_API addRef() override { return 1; }  // lives in the instance
    vst3::uint32 VST3_API release() override { return 1; }
    vst3::int32 VST3_API getParameterCount() override { return mCount; }
    vst3::IParamValueQueue* VST3_API getParameterData(vst3::int32 index) override;
    vst3::IParamValueQueue* VST3_API addParameterData(const vst3::ParamID& id, vst3::int32& index) override;

private:
    class Queue final : public vst3::IParamValueQueue {
    public:
        vst3::ParamID id = 0;
        double value = 0;
        vst3::tresult VST3_API queryInterface(const vst3::TUID, void** obj) override;
        vst3::uint32 VST3_API addRef() override { return 1; }
        vst3::uint32 VST3_API release() override { return 1; }
        vst3::ParamID VST3_API getParameterId() override { return id; }
        vst3::int32 VST3_API getPointCount() override { return 1; }
        vst3::tresult VST3_API getPoint(vst3::int32 index, vst3::int32& offset, vst3::ParamValue& v) override;
        vst3::tresult VST3_API addPoint(vst3::int32, vst3::ParamValue, vst3::int32&) override {
            return vst3::kResultFalse;
        }
    };
    Queue mQueues[kCapacity];
    int mCount = 0;
};

// The host's transport as the latest time:Position told it, carried forward between
// positions at the given speed.
struct Transport {
    bool known = false;  // no position yet: no process context, as a VST 3 host without one
    double bpm = 120, beatsPerBar = 4, beatUnit = 4, speed = 0;
    double beats = 0;         // bar * beatsPerBar + barBeat, at the position
    int64_t frame = 0;        // at the position
    int64_t sinceFrames = 0;  // frames run since the position
};

class Instance {
public:
    // Null when the plug-in cannot be made.
    static Instance* Create(double sampleRate, const LV2_Feature* const* features);
    ~Instance();

    void Connect(uint32_t port, void* data);
    void Activate();
    void Run(uint32_t frames);
    void Deactivate();

    // For the UI (instance-access): the editor is the plug-in's own.
    vst3::IEditController* Controller() const { return mController.get(); }

private:
    Instance() = default;
    void ReadEvents();
    void TakeControls();
    const vst3::ProcessContext* Context();

    struct Urids {
        LV2_URID atomBlank, atomObject, atomFloat, atomDouble, atomInt, atomLong, timePosition, timeBar, timeBarBeat,
            timeBeatsPerBar, timeBeatUnit, timeBeatsPerMinute, timeSpeed, timeFrame;
    } mUrids{};

    vst3::IPtr<vst3::IComponent> mComponent;
    vst3::IPtr<vst3::IAudioProcessor> mProcessor;
    vst3::IPtr<vst3::IEditController> mController;
    vst3::IPtr<vst3::IGainReductionMeter> mMeter;
    double mSampleRate = 0;
    bool mActive = false;
    bool mReadsEvents = false;
    bool mInModule = false;  // the module's load count includes this instance

    void* mPorts[kNumPorts] = {};
    float mSent[kNumParams + 1];  // the control values last handed on (the last is Enabled)
    RunChanges mChanges;
    Transport mTransport;
    vst3::ProcessContext mContext{};
    float* mInputs[2] = {};
    float* mKeys[2] = {};
    float* mOutputs[2] = {};
    vst3::AudioBusBuffers mInputBuses[2]{}, mOutputBus{};
};

}  // namespace orvel::lv2
