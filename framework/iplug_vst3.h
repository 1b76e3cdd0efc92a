// The VST 3 face of a plug-in: one object that is component, audio processor and
// edit controller at once (hosts detect this by asking the component for the
// controller interface).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/bypass_param.h"
#include "framework/idle_timer.h"
#include "framework/igraphics/igraphics.h"
#include "framework/iplug_base.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/ptr.h"
#include "vst3/ref_counted.h"
#include "vst3/units.h"

namespace iplug {

class PlugView;

inline constexpr vst3::ParamID kBypassParamId = BypassParam::kId;

// The factory's host context, which a host may hand over before any instance exists.
void SetModuleHostContextSource(vst3::IPtr<vst3::FUnknown> (*source)());

class IPlugVST3 : public IPlugAPIBase,
                  public IPlugProcessor,
                  public vst3::RefCounted<vst3::IComponent, vst3::IAudioProcessor, vst3::IProcessContextRequirements,
                                          vst3::IEditController, vst3::IEditController2, vst3::IUnitInfo> {
public:
    explicit IPlugVST3(const Config& config);
    ~IPlugVST3() override;

    bool GetBypassed() const { return mBypass.AudioOn(); }
    IdleTimer& GetIdleTimer() { return mIdleTimer; }

    // Editor hooks a plug-in installs: the graphics factory makes the drawing context,
    // the layout function fills it. Both run each time the editor opens.
    std::function<igraphics::IGraphics*()> mMakeGraphicsFunc;
    std::function<void(igraphics::IGraphics*)> mLayoutFunc;

    // For the view: a laid-out drawing context, or null without an editor.
    std::unique_ptr<igraphics::IGraphics> MakeEditorGraphics();
    // The open editor's run loop drives the idle timer when no host context offered one.
    void OfferEditorRunLoop(vst3::Linux::IRunLoop* runLoop);
    void OnEditorOpened(PlugView* view);
    void OnEditorClosed();

    // The user's zoom, read from and written to the user's settings file.
    int GetEditorZoomPercent() const override;
    void SetEditorZoomPercent(int percent) override;
    // Through the host's IComponentHandler3, when it offers one.
    bool ShowHostContextMenu(int paramIdx, float x, float y, const igraphics::IPopupMenu& ours,
                             std::function<void(int)> onChoice) override;
    // A pick among our items of the host's menu.
    void OnHostMenuItem(int index);

    // Host edit gestures through the component handler (main thread only).
    void BeginInformHostOfParamChange(int paramIdx) override;
    void SetParameterValue(int paramIdx, double normalizedValue) override;
    void EndInformHostOfParamChange(int paramIdx) override;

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

protected:
    // Called after a state was read: an open editor refreshes its controls.
    virtual void OnRestoreState() {}

private:
    bool IsParamId(vst3::ParamID id) const { return id < static_cast<vst3::ParamID>(NParams()); }
    // The host's queues as the block's ramps; after the block, their last values as the values.
    void CollectParameterChanges(vst3::IParameterChanges* changes, int frames);
    void FinishParameterChanges();
    void StoreTimeInfo(const vst3::ProcessContext* context);
    void UpdateChannelConnections(const vst3::ProcessData& data);
    // Runs the block on the channels `process` gathered into mInChannels and mOutChannels.
    template <typename Sample>
    void ProcessBuffers(vst3::ProcessData& data);
    void PassThrough(vst3::ProcessData& data);

    double mMinSampleRate, mMaxSampleRate;
    bool mHasUI = false;
    int mEditorWidth = 0, mEditorHeight = 0;
    bool mIdleOnEditorRunLoop = false;
    PlugView* mOpenView = nullptr;             // attached, else null; UI thread
    std::function<void(int)> mHostMenuChoice;  // ours in the host's last menu, while open
    vst3::IPtr<vst3::FUnknown> mInitContext;
    std::vector<BusDescription> mInputBuses, mOutputBuses;
    std::vector<bool> mBusActive[2];
    int mSampleSize = vst3::kSample32;
    BypassParam mBypass;              // host side and audio side
    vst3::ProcessContext mContext{};  // last context the host passed
    // The idle hook may run on the framework's own thread: the handler is swapped under a lock.
    vst3::IPtr<vst3::IComponentHandler> mComponentHandler;
    mutable std::mutex mComponentHandlerMutex;
    vst3::IPtr<vst3::IComponentHandler> ComponentHandler() const;
    IdleTimer mIdleTimer;
    // The host's channel buffers of this block, every bus in order (null where absent).
    std::vector<void*> mInChannels, mOutChannels;
    // What ProcessBlock gets: the host's doubles, or copies of its floats in mScratch.
    std::vector<double*> mInBlock, mOutBlock;
    std::vector<double> mScratch;
    int mScratchFrames = 0;
};

}  // namespace iplug
