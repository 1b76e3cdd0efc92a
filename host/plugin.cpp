/*
 * Drives one plug-in instance from creation to release. The constructor builds the component, its
 * processor interface and its controller, and sets a flag after each step that shutDown must undo,
 * so the same teardown serves the destructor and a half-finished construction. Between those,
 * setupProcessing, bus activation, setActive and setProcessing prepare the processor, and
 * processBlock refuses blocks that don't match the stored set-up. Parameters and units go through
 * the controller; audio state goes through the component, with restoreState keeping the two in
 * step.
 */
#include "host/plugin.h"

#include <algorithm>
#include <cctype>

#include "host/error.h"
#include "vst3/memory_stream.h"
#include "vst3/strings.h"

namespace host {

using namespace vst3;

namespace {

// Streams go on the heap: a plug-in that wrongly keeps one then leaks it
// instead of touching a dead stack object.
IPtr<MemoryStream> newStream(std::vector<std::uint8_t> bytes = {}) {
    return IPtr<MemoryStream>::adopt(new MemoryStream(std::move(bytes)));
}

// An empty part matches any text that isn't itself empty, since std::search then returns the
// beginning.
bool containsIgnoringCase(std::string_view text, std::string_view part) {
    // Taken as unsigned char because tolower is undefined for negative values, which UTF-8 bytes
    // above 127 would be where char is signed.
    auto lower = [](unsigned char c) { return std::tolower(c); };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

template <class Sample>
bool isSilent(const Sample* channel, int32 numSamples) {
    // A null channel counts as not silent. With zero samples all_of would be true, so the caller
    // checks the count first.
    return channel && std::all_of(channel, channel + numSamples, [](Sample s) { return s == 0; });
}

template <class Sample>
void describeBuses(std::vector<std::vector<Sample*>>& buses, int32 numSamples, bool markSilence,
                   std::vector<AudioBusBuffers>& out) {
    // Resets the entries, silence flags included, so nothing carries over from the previous block.
    // The channel pointers set below refer to the caller's arrays; no samples are copied, so those
    // arrays must outlive the process call.
    out.assign(buses.size(), AudioBusBuffers{});
    for (std::size_t b = 0; b < buses.size(); ++b) {
        AudioBusBuffers& bus = out[b];
        bus.numChannels = static_cast<int32>(buses[b].size());
        if constexpr (std::is_same_v<Sample, float>)
            bus.channelBuffers32 = buses[b].empty() ? nullptr : buses[b].data();
        else
            bus.channelBuffers64 = buses[b].empty() ? nullptr : buses[b].data();
        // Bit c stands for channel c: a stereo bus with only its second channel silent gets flags
        // 2. Channels from 64 up have no bit in the 64-bit mask, and shifting that far would be
        // undefined.
        if (markSilence && numSamples > 0)
            for (std::size_t c = 0; c < buses[b].size() && c < 64; ++c)
                if (isSilent(buses[b][c], numSamples)) bus.silenceFlags |= uint64{1} << c;
    }
}

}  // namespace

// ---- Life cycle -------------------------------------------------------------

Plugin::Plugin(const Module& module, const FUID& classId, IPtr<HostApplication> host)
    : moduleLifetime_(module.library_),
      host_(host ? std::move(host) : HostApplication::create()),
      handler_(ComponentHandler::create()) {
    // Done before the first object is created, so the host is already being watched when plug-in
    // code starts to register things with it.
    module.watch(host_);
    FUnknown* context = static_cast<IHostApplication*>(host_.get());
    const IPtr<IPluginFactory> factory = module.factory();
    try {
        void* object = nullptr;
        tresult r = factory->createInstance(classId, IComponent::iid, &object);
        // Both are tested, since a factory could report success and still leave the pointer null.
        if (r != kResultOk || !object)
            throw Error("class " + classId.toString() + " gave no component (" + resultName(r) + ")");
        // Takes over the reference that createInstance returned, without adding another.
        component_ = IPtr<IComponent>::adopt(static_cast<IComponent*>(object));

        // A failed initialize is followed by release only, never terminate.
        if (r = component_->initialize(context); r != kResultOk)
            throw Error("the component's initialize failed (" + resultName(r) + ")");
        componentInitialized_ = true;

        processor_ = queryAs<IAudioProcessor>(component_.get());
        if (!processor_) throw Error("the component has no IAudioProcessor");

        // A component that also answers for IEditController is its own controller. It was
        // initialized above, so controllerInitialized_ stays false for it; otherwise the component
        // names a class to create from the same factory.
        controller_ = queryAs<IEditController>(component_.get());
        singleComponent_ = static_cast<bool>(controller_);
        if (!singleComponent_) {
            TUID controllerId{};
            if (r = component_->getControllerClassId(controllerId); r != kResultOk)
                throw Error("the component names no controller class (" + resultName(r) + ")");
            object = nullptr;
            r = factory->createInstance(controllerId, IEditController::iid, &object);
            if (r != kResultOk || !object)
                throw Error("controller class " + FUID::fromTUID(controllerId).toString() + " gave no controller (" +
                            resultName(r) + ")");
            controller_ = IPtr<IEditController>::adopt(static_cast<IEditController*>(object));
            if (r = controller_->initialize(context); r != kResultOk)
                throw Error("the controller's initialize failed (" + resultName(r) + ")");
            controllerInitialized_ = true;

            componentConnection_ = queryAs<IConnectionPoint>(component_.get());
            controllerConnection_ = queryAs<IConnectionPoint>(controller_.get());
            // Connected in both directions or not at all. shutDown tests only the component's side
            // before using both pointers, so a lone one must be reset here.
            if (componentConnection_ && controllerConnection_) {
                componentConnection_->connect(controllerConnection_.get());
                controllerConnection_->connect(componentConnection_.get());
            } else {
                componentConnection_.reset();
                controllerConnection_.reset();
            }
        }

        controller_->setComponentHandler(handler_.get());
        handlerInstalled_ = true;

        // A separate controller learns the processor's initial state.
        if (!singleComponent_) {
            std::vector<std::uint8_t> state;
            // Failure here doesn't fail construction: a component without readable state leaves
            // the controller at its own defaults, and the controller's answer is ignored.
            if (getState(state) == kResultOk) setComponentState(state);
        }
    } catch (...) {
        // The destructor doesn't run for an object whose constructor throws, so the steps done so
        // far are undone here before the error goes on.
        shutDown();
        throw;
    }
}

Plugin::~Plugin() { shutDown(); }

// Undoes the constructor roughly in reverse, and works from any point it reached: the flags and
// null checks skip what never happened. Processing stops first, then the handler and the
// connections go, so that neither half can reach the other or the host's handler through them
// while terminating.
void Plugin::shutDown() {
    stop();
    if (handlerInstalled_) controller_->setComponentHandler(nullptr);
    handlerInstalled_ = false;
    // A host's open menus go with the plug-in: their targets belong to it.
    if (handler_) handler_->dropContextMenus();
    if (componentConnection_) {
        componentConnection_->disconnect(controllerConnection_.get());
        controllerConnection_->disconnect(componentConnection_.get());
    }
    componentConnection_.reset();
    controllerConnection_.reset();
    // A single component is its own controller: terminated once.
    if (controllerInitialized_) controller_->terminate();
    if (componentInitialized_) component_->terminate();
    controllerInitialized_ = componentInitialized_ = false;
    // References go only after terminate. moduleLifetime_ isn't touched here: as the first member
    // it is destroyed last, which keeps the plug-in's code loaded while these releases run it.
    controller_.reset();
    processor_.reset();
    component_.reset();
}

// ---- Buses and processing set-up ----------------------------------------------

std::vector<Bus> Plugin::buses(MediaType type, BusDirection direction) const {
    // Buses whose info can't be read are left out, so a position in the result equals the bus
    // index only if none was skipped.
    std::vector<Bus> result;
    for (int32 i = 0, n = component_->getBusCount(type, direction); i < n; ++i) {
        BusInfo info{};
        if (component_->getBusInfo(type, direction, i, info) != kResultOk) continue;
        result.push_back(
            {info.mediaType, info.direction, info.channelCount, toUtf8(info.name), info.busType, info.flags});
    }
    return result;
}

tresult Plugin::setBusArrangements(std::vector<SpeakerArrangement> inputs, std::vector<SpeakerArrangement> outputs) {
    // The processor gets pointers into the by-value copies, so it can't alter the caller's
    // vectors.
    return processor_->setBusArrangements(inputs.data(), static_cast<int32>(inputs.size()), outputs.data(),
                                          static_cast<int32>(outputs.size()));
}

std::optional<SpeakerArrangement> Plugin::busArrangement(BusDirection direction, int32 index) const {
    SpeakerArrangement arrangement = 0;
    if (processor_->getBusArrangement(direction, index, arrangement) != kResultOk) return std::nullopt;
    return arrangement;
}

tresult Plugin::activateBus(MediaType type, BusDirection direction, int32 index, bool active) {
    return component_->activateBus(type, direction, index, active ? 1 : 0);
}

tresult Plugin::activateDefaultBuses() {
    tresult first = kResultOk;
    for (MediaType type : {kAudio, kEvent}) {
        for (BusDirection direction : {kInput, kOutput}) {
            for (int32 i = 0, n = component_->getBusCount(type, direction); i < n; ++i) {
                BusInfo info{};
                if (component_->getBusInfo(type, direction, i, info) != kResultOk ||
                    !(info.flags & BusInfo::kDefaultActive))
                    continue;
                const tresult r = activateBus(type, direction, i, true);
                // A refused bus doesn't stop the loop. The remaining default buses are still
                // tried, and the first result other than kResultOk is returned.
                if (first == kResultOk) first = r;
            }
        }
    }
    return first;
}

bool Plugin::canProcessSampleSize(int32 symbolicSampleSize) const {
    return processor_->canProcessSampleSize(symbolicSampleSize) == kResultTrue;
}

tresult Plugin::setupProcessing(double sampleRate, int32 maxSamplesPerBlock, int32 symbolicSampleSize,
                                int32 processMode) {
    ProcessSetup setup{processMode, symbolicSampleSize, maxSamplesPerBlock, sampleRate};
    const tresult r = processor_->setupProcessing(setup);
    // A refused set-up clears setUp_, so processBlock rejects blocks until a later call succeeds,
    // even if an earlier set-up had been accepted. setup_ keeps the last accepted values.
    setUp_ = r == kResultOk;
    if (setUp_) setup_ = setup;
    return r;
}

std::optional<uint32> Plugin::processContextRequirements() const {
    const auto requirements = queryAs<IProcessContextRequirements>(component_.get());
    if (!requirements) return std::nullopt;
    return requirements->getProcessContextRequirements();
}

tresult Plugin::setActive(bool active) {
    const tresult r = component_->setActive(active ? 1 : 0);
    // Changes only when the component agrees, so a refused deactivation still reads as active.
    if (r == kResultOk) active_ = active;
    return r;
}

tresult Plugin::setProcessing(bool processing) {
    const tresult r = processor_->setProcessing(processing ? 1 : 0);
    // kNotImplemented counts as a change of state too, because a processor may have nothing to do
    // here. The caller still receives the original result.
    if (r == kResultOk || r == kNotImplemented) processing_ = processing;
    return r;
}

tresult Plugin::start(double sampleRate, int32 maxSamplesPerBlock, int32 symbolicSampleSize) {
    // The order matters: VST 3 wants the set-up and bus activation done while the component is
    // inactive, and processing switched on only once it is active. A failure returns at once
    // without undoing earlier steps; stop reverses activation if it had got that far.
    if (tresult r = setupProcessing(sampleRate, maxSamplesPerBlock, symbolicSampleSize); r != kResultOk) return r;
    if (tresult r = activateDefaultBuses(); r != kResultOk) return r;
    if (tresult r = setActive(true); r != kResultOk) return r;
    if (tresult r = setProcessing(true); r != kResultOk && r != kNotImplemented) return r;
    return kResultOk;
}

void Plugin::stop() {
    // Processing ends before deactivation, the reverse of start. Both flags are then cleared
    // whatever the plug-in answered, so a second stop, such as the one from shutDown, calls
    // nothing.
    if (processing_) setProcessing(false);
    processing_ = false;
    if (active_) setActive(false);
    active_ = false;
}

// ---- Processing ---------------------------------------------------------------

template <class Sample>
tresult Plugin::processBlock(AudioBlock<Sample>& block, int32 sampleSize) {
    // After a set-up with kSample32 and 512 samples at most, float blocks of 0 to 512 samples
    // pass; 513 samples or a double block is refused.
    if (!setUp_ || setup_.symbolicSampleSize != sampleSize || block.numSamples < 0 ||
        block.numSamples > setup_.maxSamplesPerBlock)
        return kInvalidArgument;

    // Input silence is measured here for the processor to use. Output flags start at 0, since it
    // is for the processor to report them.
    describeBuses(block.inputs, block.numSamples, true, inputBuffers_);
    describeBuses(block.outputs, block.numSamples, false, outputBuffers_);

    ProcessData data{};
    data.processMode = setup_.processMode;
    data.symbolicSampleSize = sampleSize;
    data.numSamples = block.numSamples;
    data.numInputs = static_cast<int32>(inputBuffers_.size());
    data.numOutputs = static_cast<int32>(outputBuffers_.size());
    data.inputs = inputBuffers_.empty() ? nullptr : inputBuffers_.data();
    data.outputs = outputBuffers_.empty() ? nullptr : outputBuffers_.data();
    data.inputParameterChanges = block.inputChanges;
    data.outputParameterChanges = block.outputChanges;
    // Lives on this stack frame, so the pointer is good only during the process call. Without a
    // transport processContext stays null.
    ProcessContext context{};
    if (block.transport) {
        context = toProcessContext(*block.transport, setup_.sampleRate);
        data.processContext = &context;
    }

    const tresult r = processor_->process(data);
    // One entry for each output bus, in bus order, gathered whatever process returned.
    block.outputSilenceFlags.clear();
    for (const AudioBusBuffers& bus : outputBuffers_) block.outputSilenceFlags.push_back(bus.silenceFlags);
    return r;
}

// The overloads tie the sample type to its size constant, so the buffers can't be described as one
// size and announced as the other.
tresult Plugin::process(AudioBlock<float>& block) { return processBlock(block, kSample32); }
tresult Plugin::process(AudioBlock<double>& block) { return processBlock(block, kSample64); }

// ---- Parameters ---------------------------------------------------------------

std::vector<Parameter> Plugin::parameters() const {
    // Unreadable entries are skipped, so positions here needn't match the controller's parameter
    // indices; use the id to address a parameter.
    std::vector<Parameter> result;
    for (int32 i = 0, n = controller_->getParameterCount(); i < n; ++i) {
        ParameterInfo info{};
        if (controller_->getParameterInfo(i, info) != kResultOk) continue;
        result.push_back({info.id, toUtf8(info.title), toUtf8(info.shortTitle), toUtf8(info.units), info.stepCount,
                          info.defaultNormalizedValue, info.unitId, info.flags});
    }
    return result;
}

std::optional<Parameter> Plugin::findParameter(std::string_view text) const {
    // The list is a temporary that lives for the whole loop, so the match can be moved out of it.
    for (Parameter& p : parameters())
        if (containsIgnoringCase(p.title, text)) return std::move(p);
    return std::nullopt;
}

double Plugin::paramNormalized(ParamID id) const { return controller_->getParamNormalized(id); }

tresult Plugin::setParamNormalized(ParamID id, double value) { return controller_->setParamNormalized(id, value); }

std::optional<std::string> Plugin::paramStringByValue(ParamID id, double normalized) const {
    String128 text{};
    if (controller_->getParamStringByValue(id, normalized, text) != kResultOk) return std::nullopt;
    // Forces a terminator into the last of the 128 units, so toUtf8 stops inside the array even if
    // the controller filled it completely.
    text[127] = 0;
    return toUtf8(text);
}

std::optional<double> Plugin::paramValueByString(ParamID id, std::string_view text) const {
    // A local copy gives the controller a writable, terminated buffer, which a string_view can't
    // promise.
    std::u16string units = toUtf16(text);  // zero-terminated by c_str
    double value = 0.0;
    if (controller_->getParamValueByString(id, units.data(), value) != kResultOk) return std::nullopt;
    return value;
}

double Plugin::normalizedToPlain(ParamID id, double normalized) const {
    return controller_->normalizedParamToPlain(id, normalized);
}

double Plugin::plainToNormalized(ParamID id, double plain) const {
    return controller_->plainParamToNormalized(id, plain);
}

// ---- State --------------------------------------------------------------------

tresult Plugin::getState(std::vector<std::uint8_t>& bytes) const {
    const auto stream = newStream();
    const tresult r = component_->getState(stream.get());
    // Copied even on failure, so bytes then holds whatever was written before the error; check the
    // result before using it.
    bytes = stream->bytes();
    return r;
}

tresult Plugin::setState(const std::vector<std::uint8_t>& bytes) {
    return component_->setState(newStream(bytes).get());
}

tresult Plugin::setComponentState(const std::vector<std::uint8_t>& bytes) {
    return controller_->setComponentState(newStream(bytes).get());
}

tresult Plugin::restoreState(const std::vector<std::uint8_t>& bytes) {
    // If the component refuses the bytes, the controller isn't told, so it doesn't show a state
    // the processor never took. Each of the two calls wraps the bytes in its own stream, so what
    // the component reads doesn't move the controller's position.
    if (tresult r = setState(bytes); r != kResultOk) return r;
    return setComponentState(bytes);
}

tresult Plugin::getControllerState(std::vector<std::uint8_t>& bytes) const {
    const auto stream = newStream();
    const tresult r = controller_->getControllerState(stream.get());
    bytes = stream->bytes();
    return r;
}

tresult Plugin::setControllerState(const std::vector<std::uint8_t>& bytes) {
    return controller_->setControllerState(newStream(bytes).get());
}

// ---- Units --------------------------------------------------------------------

std::vector<Unit> Plugin::units() const {
    std::vector<Unit> result;
    // Asked of the controller, not the component, and looked up afresh on each call. Units whose
    // info can't be read are left out.
    const auto unitInfo = queryAs<IUnitInfo>(controller_.get());
    if (!unitInfo) return result;
    for (int32 i = 0, n = unitInfo->getUnitCount(); i < n; ++i) {
        UnitInfo info{};
        if (unitInfo->getUnitInfo(i, info) != kResultOk) continue;
        result.push_back({info.id, info.parentUnitId, toUtf8(info.name), info.programListId});
    }
    return result;
}

}  // namespace host
