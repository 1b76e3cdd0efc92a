// The VST 3 face of a plug-in core: one object that is component, audio processor and edit
// controller at once (hosts detect this by asking the component for the controller
// interface), translating the host's calls into the core's terms.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "framework/iplug.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/gain_reduction_info.h"
#include "vst3/ptr.h"
#include "vst3/ref_counted.h"
#include "vst3/units.h"

namespace iplug {

class PlugView;

inline constexpr vst3::ParamID kBypassParamId = BypassParam::kId;

// The factory's host context, which a host may hand over before any instance exists.
void SetModuleHostContextSource(vst3::IPtr<vst3::FUnknown> (*source)());

class IPlugVST3 final
    : public vst3::RefCounted<vst3::IComponent, vst3::IAudioProcessor, vst3::IProcessContextRequirements,
                              vst3::IEditController, vst3::IEditController2, vst3::IUnitInfo, vst3::IGainReductionInfo>,
      public IPlugHost {
public:
    // Takes the core; null is not allowed.
    explicit IPlugVST3(std::unique_ptr<IPlug> core);

    IPlug& Core() { return *mCore; }
    const IPlug& Core() const { return *mCore; }

    // The view tells when it shows the editor and when it stops.
    void OnViewOpened(PlugView* view) { mOpenView = view; }
    void OnViewClosed(PlugView* view) {
        if (mOpenView == view) mOpenView = nullptr;
    }

    // IPlugHost: through the host's component handler.
    void BeginEdit(int paramIdx) override;
    void PerformEdit(int paramIdx, double normalized) override;
    void EndEdit(int paramIdx) override;
    // IPlugHost: restartComponent(kLatencyChanged); the host activates us again and reads
    // getLatencySamples, which the activation changes.
    void LatencyChanged() override;
    bool ShowContextMenu(int paramIdx, int x, int y, const igraphics::IPopupMenu& ours) override;

    // IPluginBase
    vst3::tresult VST3_API initialize(vst3::FUnknown* context) override;
    vst3::tresult VST3_API terminate() override;

    // IComponent
    vst3::tresult VST3_API getControllerClassId(vst3::TUID classId) override;
    vst3::tresult VST3_API setIoMode(vst3::IoMode mode) override;
    vst3::int32 VST3_API getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
    vst3::tresult VST3_API getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                      vst3::BusInfo& bus) override;
    vst3::tresult VST3_API getRoutingInfo(vst3::RoutingInfo& inInfo, vst3::RoutingInfo& outInfo) override;
    vst3::tresult VST3_API activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                       vst3::TBool state) override;
    vst3::tresult VST3_API setActive(vst3::TBool state) override;
    vst3::tresult VST3_API setState(vst3::IBStream* state) override;
    vst3::tresult VST3_API getState(vst3::IBStream* state) override;

    // IAudioProcessor
    vst3::tresult VST3_API setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                              vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
    vst3::tresult VST3_API getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                             vst3::SpeakerArrangement& arr) override;
    vst3::tresult VST3_API canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
    vst3::uint32 VST3_API getLatencySamples() override;
    vst3::tresult VST3_API setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult VST3_API setProcessing(vst3::TBool state) override;
    vst3::tresult VST3_API process(vst3::ProcessData& data) override;
    vst3::uint32 VST3_API getTailSamples() override;

    // IProcessContextRequirements
    vst3::uint32 VST3_API getProcessContextRequirements() override;

    // IEditController
    vst3::tresult VST3_API setComponentState(vst3::IBStream* state) override;
    vst3::tresult VST3_API setControllerState(vst3::IBStream* state) override;
    vst3::tresult VST3_API getControllerState(vst3::IBStream* state) override;
    vst3::int32 VST3_API getParameterCount() override;
    vst3::tresult VST3_API getParameterInfo(vst3::int32 paramIndex, vst3::ParameterInfo& info) override;
    vst3::tresult VST3_API getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                                 vst3::String128 string) override;
    vst3::tresult VST3_API getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                                 vst3::ParamValue& valueNormalized) override;
    vst3::ParamValue VST3_API normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::ParamValue VST3_API plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
    vst3::ParamValue VST3_API getParamNormalized(vst3::ParamID id) override;
    vst3::tresult VST3_API setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult VST3_API setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* VST3_API createView(vst3::FIDString name) override;

    // IEditController2
    vst3::tresult VST3_API setKnobMode(vst3::KnobMode mode) override;
    vst3::tresult VST3_API openHelp(vst3::TBool onlyCheck) override;
    vst3::tresult VST3_API openAboutBox(vst3::TBool onlyCheck) override;

    // IUnitInfo
    vst3::int32 VST3_API getUnitCount() override;
    vst3::tresult VST3_API getUnitInfo(vst3::int32 unitIndex, vst3::UnitInfo& info) override;
    vst3::int32 VST3_API getProgramListCount() override;
    vst3::tresult VST3_API getProgramListInfo(vst3::int32 listIndex, vst3::ProgramListInfo& info) override;
    vst3::tresult VST3_API getProgramName(vst3::ProgramListID listId, vst3::int32 programIndex,
                                          vst3::String128 name) override;
    vst3::tresult VST3_API getProgramInfo(vst3::ProgramListID listId, vst3::int32 programIndex,
                                          const vst3::char8* attributeId, vst3::String128 attributeValue) override;
    vst3::tresult VST3_API hasProgramPitchNames(vst3::ProgramListID listId, vst3::int32 programIndex) override;
    vst3::tresult VST3_API getProgramPitchName(vst3::ProgramListID listId, vst3::int32 programIndex,
                                               vst3::int16 midiPitch, vst3::String128 name) override;
    vst3::UnitID VST3_API getSelectedUnit() override;
    vst3::tresult VST3_API selectUnit(vst3::UnitID unitId) override;
    vst3::tresult VST3_API getUnitByBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 busIndex,
                                        vst3::int32 channel, vst3::UnitID& unitId) override;
    vst3::tresult VST3_API setUnitProgramData(vst3::int32 listOrUnitId, vst3::int32 programIndex,
                                              vst3::IBStream* data) override;

    // IGainReductionInfo: any thread (hosts ask from their UI thread while the audio runs).
    double VST3_API getGainReductionValueInDb() override;

private:
    ~IPlugVST3() override;
    bool IsParamId(vst3::ParamID id) const { return id < static_cast<vst3::ParamID>(mCore->NParams()); }
    // The host's queues as the block's ramps.
    void CollectParameterChanges(vst3::IParameterChanges* changes, int frames);
    // The channels of one bus of this block, as many as the layout has (null where absent).
    void GatherChannels(const vst3::AudioBusBuffers* buses, vst3::int32 count, int bus, int channels, bool is64,
                        int frames, void** into);
    int BusChannels(vst3::BusDirection dir, int index) const;

    std::unique_ptr<IPlug> mCore;
    PlugView* mOpenView = nullptr;  // attached, else null; UI thread
    std::vector<bool> mBusActive[2];
    vst3::ProcessContext mContext{};  // last context the host passed
    // The idle hook may run on the framework's own thread: the handler is swapped under a lock.
    vst3::IPtr<vst3::IComponentHandler> mComponentHandler;
    mutable std::mutex mComponentHandlerMutex;
    vst3::IPtr<vst3::IComponentHandler> ComponentHandler() const;
    // This block's channels in the core's order (main, key; output); sized once.
    std::vector<void*> mIn, mOut;
};

}  // namespace iplug
