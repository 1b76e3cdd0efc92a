#pragma once
// One instance of a module's audio class, driven the way a host drives it:
// creation, initialisation and controller hook-up, buses, processing set-up,
// parameters, state, process() and an orderly shutdown.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/component_handler.h"
#include "host/host_application.h"
#include "host/module.h"
#include "host/parameter_changes.h"
#include "host/process.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/host.h"
#include "vst3/ptr.h"
#include "vst3/units.h"

namespace host {

struct Parameter {
    vst3::ParamID id = 0;
    std::string title;
    std::string shortTitle;
    std::string units;
    vst3::int32 stepCount = 0;
    double defaultNormalizedValue = 0.0;
    vst3::UnitID unitId = vst3::kRootUnitId;
    vst3::int32 flags = 0;

    bool has(vst3::int32 flag) const { return (flags & flag) != 0; }
};

struct Bus {
    vst3::MediaType mediaType = vst3::kAudio;
    vst3::BusDirection direction = vst3::kInput;
    vst3::int32 channelCount = 0;
    std::string name;
    vst3::BusType busType = vst3::kMain;
    vst3::uint32 flags = 0;
};

struct Unit {
    vst3::UnitID id = vst3::kRootUnitId;
    vst3::UnitID parentUnitId = vst3::kNoParentUnitId;
    std::string name;
    vst3::ProgramListID programListId = vst3::kNoProgramListId;
};

class Plugin {
public:
    // Creates and initialises an instance of `classId` with `host` as context
    // (a new HostApplication if none is given), finds or creates its
    // controller, connects the two and installs a ComponentHandler.
    // Throws host::Error if any of that fails.
    Plugin(const Module& module, const vst3::FUID& classId, vst3::IPtr<HostApplication> host = {});
    // Stops processing, deactivates, terminates (once for a single-component
    // plug-in) and releases everything.
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // ---- The objects behind the instance ----
    vst3::IComponent* component() const { return component_.get(); }
    vst3::IAudioProcessor* processor() const { return processor_.get(); }
    vst3::IEditController* controller() const { return controller_.get(); }
    // The component is its own controller.
    bool isSingleComponent() const { return singleComponent_; }
    HostApplication& hostApplication() const { return *host_.get(); }
    ComponentHandler& componentHandler() const { return *handler_.get(); }

    // ---- Buses and processing set-up ----
    std::vector<Bus> buses(vst3::MediaType type, vst3::BusDirection direction) const;
    vst3::tresult setBusArrangements(std::vector<vst3::SpeakerArrangement> inputs,
                                     std::vector<vst3::SpeakerArrangement> outputs);
    std::optional<vst3::SpeakerArrangement> busArrangement(vst3::BusDirection direction, vst3::int32 index) const;
    vst3::tresult activateBus(vst3::MediaType type, vst3::BusDirection direction, vst3::int32 index, bool active);
    // Activates the buses flagged kDefaultActive, as a host does on
    // instantiation; the others stay as they are.
    vst3::tresult activateDefaultBuses();
    bool canProcessSampleSize(vst3::int32 symbolicSampleSize) const;
    vst3::tresult setupProcessing(double sampleRate, vst3::int32 maxSamplesPerBlock,
                                  vst3::int32 symbolicSampleSize = vst3::kSample32,
                                  vst3::int32 processMode = vst3::kRealtime);
    // Empty if the processor does not offer IProcessContextRequirements.
    std::optional<vst3::uint32> processContextRequirements() const;
    vst3::tresult setActive(bool active);
    vst3::tresult setProcessing(bool processing);
    // setupProcessing, activateDefaultBuses, setActive(true), setProcessing(true):
    // the first result that is not kResultOk, else kResultOk. A processor that
    // answers setProcessing with kNotImplemented is accepted.
    vst3::tresult start(double sampleRate, vst3::int32 maxSamplesPerBlock,
                        vst3::int32 symbolicSampleSize = vst3::kSample32);
    // setProcessing(false) and setActive(false), as far as started.
    void stop();
    bool isActive() const { return active_; }
    bool isProcessing() const { return processing_; }
    vst3::uint32 latencySamples() const { return processor_->getLatencySamples(); }
    vst3::uint32 tailSamples() const { return processor_->getTailSamples(); }

    // ---- Processing ----
    // One block in the sample size given to setupProcessing. kInvalidArgument
    // without calling the plug-in if the block does not fit the set-up.
    vst3::tresult process(AudioBlock<float>& block);
    vst3::tresult process(AudioBlock<double>& block);

    // ---- Parameters (through the controller) ----
    std::vector<Parameter> parameters() const;
    // The first parameter whose title contains `text`, ignoring case.
    std::optional<Parameter> findParameter(std::string_view text) const;
    double paramNormalized(vst3::ParamID id) const;
    vst3::tresult setParamNormalized(vst3::ParamID id, double value);
    std::optional<std::string> paramStringByValue(vst3::ParamID id, double normalized) const;
    std::optional<double> paramValueByString(vst3::ParamID id, std::string_view text) const;
    double normalizedToPlain(vst3::ParamID id, double normalized) const;
    double plainToNormalized(vst3::ParamID id, double plain) const;

    // ---- State ----
    // The component's state into `bytes` (replaced).
    vst3::tresult getState(std::vector<std::uint8_t>& bytes) const;
    // The component's state from `bytes`.
    vst3::tresult setState(const std::vector<std::uint8_t>& bytes);
    // The component's state to the controller.
    vst3::tresult setComponentState(const std::vector<std::uint8_t>& bytes);
    // What a host does when it loads a project: setState, then
    // setComponentState with the same bytes.
    vst3::tresult restoreState(const std::vector<std::uint8_t>& bytes);
    vst3::tresult getControllerState(std::vector<std::uint8_t>& bytes) const;
    vst3::tresult setControllerState(const std::vector<std::uint8_t>& bytes);

    // ---- Units (empty without IUnitInfo) ----
    std::vector<Unit> units() const;

private:
    template <class Sample>
    vst3::tresult processBlock(AudioBlock<Sample>& block, vst3::int32 sampleSize);
    void shutDown();

    std::shared_ptr<const void> moduleLifetime_;  // keeps the code loaded; destroyed last
    vst3::IPtr<HostApplication> host_;
    vst3::IPtr<ComponentHandler> handler_;
    vst3::IPtr<vst3::IComponent> component_;
    vst3::IPtr<vst3::IAudioProcessor> processor_;
    vst3::IPtr<vst3::IEditController> controller_;
    vst3::IPtr<vst3::IConnectionPoint> componentConnection_;   // separate controller only
    vst3::IPtr<vst3::IConnectionPoint> controllerConnection_;  // separate controller only
    bool singleComponent_ = false;
    bool componentInitialized_ = false;
    bool controllerInitialized_ = false;
    bool handlerInstalled_ = false;
    bool active_ = false;
    bool processing_ = false;
    vst3::ProcessSetup setup_{};
    bool setUp_ = false;

    // Reused per block.
    std::vector<vst3::AudioBusBuffers> inputBuffers_;
    std::vector<vst3::AudioBusBuffers> outputBuffers_;
};

}  // namespace host
