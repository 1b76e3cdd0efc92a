// The instance side of the host, checked against the fake single-component
// effect, which logs every call it gets.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fake_probe.h"
#include "host/error.h"
#include "host/plugin.h"

namespace host {
namespace {

using namespace vst3;
using testing::FakeProbe;

// Drives the host's Plugin class and compares what reached the fake effect with what was asked
// for. The probe and module_ load the same file, so the probe reads the very log that the effect
// writes. create() builds the instance, a test works with it, and takeLog() returns the new lines
// and clears them, so an expected list begins where the last one ended. Tests about unloading
// replace module_ with another build of the fake, which leaves the first one held only by what is
// being tested.
constexpr ParamID kGain = 7;  // the fake's only parameter

// A timer handler whose code lies in the test program, so that it differs from the fake's timers
// by where it comes from.
class NullTimer final : public RefCounted<Linux::ITimerHandler> {
public:
    void VST3_API onTimer() override {}
};

// getline drops the line ends, and the newline after the last entry adds no empty string; an empty
// log gives an empty list.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

class FakeEffectInstance : public ::testing::Test {
protected:
    FakeEffectInstance() : probe_(FAKE_EFFECT_PATH), module_(FAKE_EFFECT_PATH) {}

    Plugin& create() {
        // emplace destroys an earlier instance before it builds the new one.
        plugin_.emplace(module_, module_.findClass(kVstAudioEffectClass)->cid);
        return *plugin_;
    }
    // The log lines since the last call.
    std::vector<std::string> takeLog() {
        // The text is split into copies first, because clearing the log ends the life of what
        // log() refers to.
        auto result = lines(probe_.log());
        probe_.clearLog();
        return result;
    }

    FakeProbe probe_;  // first in, last out: keeps the module mapped
    Module module_;
    // Optional so that a test can end the instance early with reset(). Declared after module_, it
    // is otherwise destroyed before it.
    std::optional<Plugin> plugin_;
};

TEST_F(FakeEffectInstance, LifeCycleFollowsTheHostCallOrder) {
    Plugin& plugin = create();
    EXPECT_TRUE(plugin.isSingleComponent());
    ASSERT_EQ(plugin.start(48000, 256), kResultOk);
    PlanarBuffer<float> audio(2, 256);
    AudioBlock<float> block;
    block.numSamples = 256;
    // No inputs are given, which the effect sees as "in=null".
    block.outputs = {audio.channels()};
    ASSERT_EQ(plugin.process(block), kResultOk);
    // Ends the instance before the log is read, so that the shut-down calls are part of the list.
    plugin_.reset();

    // The numbers after activateBus are media type, direction, index and state. An "activateBus 0
    // 0 1 1" would be the side-chain and must not appear. The last 0 of setupProcessing stands for
    // 32-bit samples.
    const std::vector<std::string> expected = {
        "initialize context",
        "setComponentHandler handler",
        "setupProcessing 48000 256 0",
        "activateBus 0 0 0 1",  // main input and output only: flagged default-active
        "activateBus 0 1 0 1",
        "setActive 1",
        "setProcessing 1",
        "process n=256 size=0 in=null out=2:0",
        "setProcessing 0",
        "setActive 0",
        "setComponentHandler null",
        "terminate",  // once, although the object is component and controller
    };
    EXPECT_EQ(takeLog(), expected);
    EXPECT_EQ(probe_.liveEffects(), 0) << "references left on the instance";
}

TEST_F(FakeEffectInstance, ComponentHandlerRecordsWhatThePlugInReports) {
    Plugin& plugin = create();
    // The fake reports this from inside setComponentHandler, so it is already recorded when
    // create() returns.
    const std::vector<HandlerCall> expected = {{HandlerCall::kRestartComponent, 0, 0.0, kLatencyChanged, ""}};
    EXPECT_EQ(plugin.componentHandler().calls(), expected);
}

TEST_F(FakeEffectInstance, BlocksArriveAsDescribed) {
    Plugin& plugin = create();
    ASSERT_EQ(plugin.start(44100, 64), kResultOk);

    struct Case {
        const char* what;
        int32 numSamples;
        int inputBuses;  // stereo each; the second one silent
        bool inPlace;
        std::optional<Transport> transport;
        std::vector<ParamPoint> gainPoints;
        std::string expected;
        std::vector<uint64> outputSilence;  // as the fake reports it: the main input's
    };
    // Gives 2402 in the log, in hexadecimal: playing is 2, a valid tempo 400 and a valid time
    // signature 2000.
    Transport playing;
    playing.playing = true;
    playing.tempo = 120.0;
    playing.timeSignature = Transport::TimeSignature{3, 4};
    // In "2:2" the first number counts channels and the second is the silence mask, whose bit 1 is
    // the right channel. "2:3" has both bits set, so both channels are silent.
    const Case cases[] = {
        {"separate buffers, silent right input",
         8,
         1,
         false,
         {},
         {},
         "process n=8 size=0 in=2:2 out=2:0 separate",
         {2}},
        {"in place", 8, 1, true, {}, {}, "process n=8 size=0 in=2:2 out=2:0 inplace", {2}},
        {"main and side-chain", 8, 2, false, {}, {}, "process n=8 size=0 in=2:2,2:3 out=2:0 separate", {2}},
        {"parameter flush: no samples, no buses",
         0,
         0,
         false,
         {},
         {{0, 0.25}},
         "process n=0 size=0 in=null out=null 7@0=0.25",
         {}},
        {"transport", 8, 1, false, playing, {}, "process n=8 size=0 in=2:2 out=2:0 separate context=2402/120/3", {2}},
        {"parameter ramp",
         64,
         1,
         true,
         {},
         {{0, 0.25}, {63, 0.75}},
         "process n=64 size=0 in=2:2 out=2:0 inplace 7@0=0.25 7@63=0.75",
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlanarBuffer<float> main(2, 64), side(2, 64), out(2, 64);
        // Sample 3 lies within the shortest block that has samples, 8, so the left channel counts
        // as sounding in each case with audio.
        main[0][3] = 0.5f;  // left has signal, right stays silent
        AudioBlock<float> block;
        block.numSamples = c.numSamples;
        if (c.inputBuses >= 1) block.inputs.push_back(main.channels());
        if (c.inputBuses >= 2) block.inputs.push_back(side.channels());
        // In place means that the output gets the main input's own channels. The flush has no
        // samples and gets no output bus.
        if (c.numSamples > 0) block.outputs = {c.inPlace ? main.channels() : out.channels()};
        ParameterChanges changes;
        for (const ParamPoint& p : c.gainPoints) changes.add(kGain, p.sampleOffset, p.value);
        // The block holds just a pointer, so `changes` has to live until process has returned.
        // Without points it adds nothing to the logged line.
        block.inputChanges = &changes;
        block.transport = c.transport;
        // Drops the lines of start() or of the case before, leaving the one line of this block.
        probe_.clearLog();
        ASSERT_EQ(plugin.process(block), kResultOk);
        EXPECT_EQ(takeLog(), std::vector<std::string>{c.expected});
        EXPECT_EQ(block.outputSilenceFlags, c.outputSilence);
    }
}

TEST_F(FakeEffectInstance, OutputParameterChangesAreCollected) {
    Plugin& plugin = create();
    ASSERT_EQ(plugin.start(48000, 32), kResultOk);
    // The block names no buses, yet the parameter has to travel both ways: 0.8 goes in, becomes
    // the fake's gain and comes back as its output change.
    ParameterChanges in, out;
    in.add(kGain, 0, 0.8);
    AudioBlock<float> block;
    block.inputChanges = &in;
    block.outputChanges = &out;
    ASSERT_EQ(plugin.process(block), kResultOk);
    EXPECT_EQ(out.lastValue(kGain), 0.8);
}

// Blocks that do not fit the processing set-up never reach the plug-in.
TEST_F(FakeEffectInstance, BlocksNotMatchingTheSetupAreRefused) {
    Plugin& plugin = create();
    PlanarBuffer<float> floats(2, 128);
    PlanarBuffer<double> doubles(2, 128);
    AudioBlock<float> floatBlock;
    floatBlock.outputs = {floats.channels()};
    AudioBlock<double> doubleBlock;
    doubleBlock.outputs = {doubles.channels()};

    // Neither a sample size nor a longest block has been agreed yet, so even 16 samples must be
    // refused.
    floatBlock.numSamples = 16;
    EXPECT_EQ(plugin.process(floatBlock), kInvalidArgument) << "before setupProcessing";

    ASSERT_EQ(plugin.start(48000, 64, kSample64), kResultOk);
    // Exactly the agreed maximum still passes; 65, one more, does not.
    doubleBlock.numSamples = 64;
    EXPECT_EQ(plugin.process(doubleBlock), kResultOk);
    doubleBlock.numSamples = 65;
    EXPECT_EQ(plugin.process(doubleBlock), kInvalidArgument) << "longer than the set-up allows";
    floatBlock.numSamples = 16;
    EXPECT_EQ(plugin.process(floatBlock), kInvalidArgument) << "set up for 64-bit";

    // rfind from position 0 asks whether the line begins with "process", which leaves out
    // "setProcessing" and "setupProcessing". A single line left over proves that the three refused
    // blocks never arrived.
    std::vector<std::string> processed;
    for (const std::string& line : takeLog())
        if (line.rfind("process", 0) == 0) processed.push_back(line);
    EXPECT_EQ(processed, std::vector<std::string>{"process n=64 size=1 in=null out=2:0"});
}

TEST_F(FakeEffectInstance, StateRestoresProcessorAndController) {
    Plugin& plugin = create();
    std::vector<std::uint8_t> saved;
    ASSERT_EQ(plugin.getState(saved), kResultOk);
    EXPECT_EQ(saved.size(), sizeof(double));

    // Moves the gain away from the saved 0.5, as otherwise a restore that did nothing would pass
    // too.
    ASSERT_EQ(plugin.setParamNormalized(kGain, 0.9), kResultOk);
    ASSERT_DOUBLE_EQ(plugin.paramNormalized(kGain), 0.9);
    probe_.clearLog();
    ASSERT_EQ(plugin.restoreState(saved), kResultOk);
    // The effect is one object, but the host still hands the state to both roles, the processor
    // first.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"setState", "setComponentState"}));
    EXPECT_DOUBLE_EQ(plugin.paramNormalized(kGain), 0.5);

    // The fake needs 8 bytes for its double, so three bytes reach it and its refusal comes back
    // unchanged.
    EXPECT_EQ(plugin.setState({1, 2, 3}), kResultFalse) << "a short state is the plug-in's to refuse";
}

TEST_F(FakeEffectInstance, ParametersAndTheirTextsConvert) {
    Plugin& plugin = create();
    // Parameters are found whatever the case of the letters: the fake's names are "Output Gain"
    // and "Gain".
    const std::optional<Parameter> gain = plugin.findParameter("GAIN");
    ASSERT_TRUE(gain);
    EXPECT_EQ(gain->id, kGain);
    EXPECT_EQ(gain->title, "Output Gain");
    EXPECT_EQ(gain->shortTitle, "Gain");
    EXPECT_EQ(gain->units, "dB");
    EXPECT_TRUE(gain->has(ParameterInfo::kCanAutomate));
    EXPECT_FALSE(plugin.findParameter("threshold"));

    EXPECT_EQ(plugin.paramStringByValue(kGain, 0.75), "12.0");
    EXPECT_EQ(plugin.paramValueByString(kGain, "-12"), 0.25);
    // The fake refuses any id but 7, and that refusal becomes an empty optional.
    EXPECT_EQ(plugin.paramStringByValue(99, 0.5), std::nullopt);
    EXPECT_DOUBLE_EQ(plugin.normalizedToPlain(kGain, 1.0), 24.0);
    EXPECT_DOUBLE_EQ(plugin.plainToNormalized(kGain, 0.0), 0.5);
}

TEST_F(FakeEffectInstance, BusesArrangementsAndRequirements) {
    Plugin& plugin = create();
    const std::vector<Bus> inputs = plugin.buses(kAudio, kInput);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].name, "Main");
    EXPECT_EQ(inputs[1].name, "Side-chain");
    EXPECT_EQ(inputs[1].busType, kAux);
    EXPECT_EQ(plugin.buses(kAudio, kOutput).size(), 1u);
    EXPECT_TRUE(plugin.buses(kEvent, kInput).empty());

    EXPECT_EQ(plugin.setBusArrangements({SpeakerArr::kStereo}, {SpeakerArr::kStereo}), kResultTrue);
    // The fake accepts stereo only, and its kResultFalse must come through as it is.
    EXPECT_EQ(plugin.setBusArrangements({SpeakerArr::kMono}, {SpeakerArr::kMono}), kResultFalse);
    EXPECT_EQ(plugin.busArrangement(kOutput, 0), SpeakerArr::kStereo);
    EXPECT_EQ(plugin.busArrangement(kOutput, 5), std::nullopt);

    EXPECT_EQ(plugin.processContextRequirements(), IProcessContextRequirements::kNeedTempo |
                                                       IProcessContextRequirements::kNeedTimeSignature |
                                                       IProcessContextRequirements::kNeedTransportState);
    EXPECT_EQ(plugin.latencySamples(), 64u);
    EXPECT_TRUE(plugin.canProcessSampleSize(kSample64));
    EXPECT_TRUE(plugin.units().empty());
}

TEST_F(FakeEffectInstance, ModuleStaysLoadedWhileAnInstanceLives) {
    create();
    // Gives up the fixture's hold on the first module. Its exit function must wait for the
    // instance, whose code would otherwise be closed down while in use.
    module_ = Module(FAKE_DLL_ENTRY_PATH);  // the instance is all that is left
    EXPECT_EQ(probe_.exitCalls(), 0);
    plugin_.reset();
    // The counter can still be read after the exit, because the probe keeps the module mapped.
    EXPECT_EQ(probe_.exitCalls(), 1);
}

// A plug-in that forgets to unregister a timer must not leave the run loop
// holding code that is about to be unloaded.
TEST_F(FakeEffectInstance, ForgottenTimersAreDroppedBeforeTheModuleIsUnloaded) {
    module_ = Module(FAKE_DLL_ENTRY_PATH);  // `module` below is the only load of the fake
    // Replacing module_ may itself have raised the count, so the check below is relative to this
    // value.
    const int exits = probe_.exitCalls();
    // Created outside the block, so that its run loop can be examined after the module is gone.
    auto app = HostApplication::create();
    auto ours = IPtr<Linux::ITimerHandler>::adopt(new NullTimer);
    {
        Module module(FAKE_EFFECT_PATH, app);
        // Declared after `module` and so released before it. When the module closes, the run loop
        // alone still holds this timer, and the count of zero below shows that it let go.
        auto forgotten = IPtr<Linux::ITimerHandler>::adopt(probe_.makeTimer());
        ASSERT_EQ(app->runLoop().registerTimer(forgotten.get(), 10), kResultOk);
        ASSERT_EQ(app->runLoop().registerTimer(ours.get(), 10), kResultOk);
        EXPECT_EQ(probe_.liveTimers(), 1);
    }
    EXPECT_EQ(probe_.liveTimers(), 0);
    EXPECT_EQ(probe_.exitCalls(), exits + 1);
    EXPECT_EQ(app->runLoop().timerCount(), 1u) << "a handler from elsewhere stays";
    app->runLoop().unregisterTimer(ours.get());
}

TEST_F(FakeEffectInstance, UnknownClassIsAClearError) {
    // Caught by hand because the message matters: it has to name the missing class, with each of
    // the four numbers as eight hexadecimal digits.
    try {
        Plugin plugin(module_, FUID(1, 2, 3, 4));
        FAIL() << "created";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("00000001000000020000000300000004"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace host
