// What only shows inside the instance: how parameters reach the engine and when the
// frame copies, resets and sets up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/shared_fields.h"
#include "editor/orvel_view.h"
#include "framework/igraphics/igraphics_recorder.h"
#include "plugin/orvel_comp.h"
#include "plugin/parameters.h"
#include "vst3/memory_stream.h"
#include "vst3_face/plug_vst3.h"

namespace orvel {
namespace {

using namespace vst3;

// An instance with the host's usual calls made; released at the end of the test.
// Lets a test change the framework's rate behind the plug-in's back.
struct RateChanger : OrvelComp {
    // Writes the member and nothing else, so the next block has to notice the new rate by itself.
    void SetRate(double rate) { mSampleRate = rate; }
};

// The plug-in object owns `core` through the unique_ptr it is given, so `core` is a borrowed
// pointer and is never deleted here. The declaration order matters: `plugin` is initialised from
// `core`.
struct Instance {
    RateChanger* core = new RateChanger();
    iplug::IPlugVST3* plugin = new iplug::IPlugVST3(std::unique_ptr<iplug::IPlug>(core));  // what a host sees
    // Buffers 0 and 1 are the inputs, 2 and 3 the outputs. They start as silence, and a block may
    // be 512 samples at most.
    std::vector<float> buffers[4] = {std::vector<float>(512), std::vector<float>(512), std::vector<float>(512),
                                     std::vector<float>(512)};
    // Kept between blocks: what one test step writes here is offered again with the next block
    // until it is overwritten. It starts with every flag and number at zero.
    ProcessContext context{};

    // With `setUp` false only setupProcessing is left out; `sampleRate` is then ignored.
    explicit Instance(double sampleRate = 48000, bool setUp = true) {
        plugin->initialize(nullptr);
        if (setUp) SetUp(sampleRate);
    }
    ~Instance() {
        plugin->terminate();
        plugin->release();
    }
    // 512 is the largest block announced to the plug-in and matches the length of the buffers.
    void SetUp(double sampleRate) {
        ProcessSetup setup{kRealtime, kSample32, 512, sampleRate};
        plugin->setupProcessing(setup);
    }
    CompressorEngine& Engine() { return core->Engine(); }

    // One block of n samples, optionally with a process context.
    void Block(int n, bool withContext = true) {
        // The pointer arrays and bus structures live on this stack frame, so they are valid only
        // during the process call below.
        float* in[2] = {buffers[0].data(), buffers[1].data()};
        float* out[2] = {buffers[2].data(), buffers[3].data()};
        AudioBusBuffers inBus{2, 0, {}};
        inBus.channelBuffers32 = in;
        AudioBusBuffers outBus{2, 0, {}};
        outBus.channelBuffers32 = out;
        // Zeroed, so no parameter queues are passed: the tests change parameters on `core`
        // directly, not through the block.
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = n;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.processContext = withContext ? &context : nullptr;
        plugin->process(data);
    }
    void Play(double bpm, double ppq) {
        // Only writes the context; the transport start is seen by the plug-in at the next Block.
        // `ppq` counts quarter notes.
        context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                        ProcessContext::kProjectTimeMusicValid;
        context.tempo = bpm;
        context.timeSigNumerator = context.timeSigDenominator = 4;
        context.projectTimeMusic = ppq;
    }
};

constexpr double kPlanted = -123;  // Setup rewrites kneeDb; a planted value shows whether it ran

TEST(Frame, CopyTruncatesListValuesAndKeepsALearnedThreshold) {
    Instance inst;
    OrvelComp& p = *inst.core;
    // Set alone does not touch the engine, and no block runs in this test, so the copy is called
    // by hand. The values chosen are exact in binary, which allows the exact comparisons below.
    p.GetParam(kThreshold)->Set(-31.25);
    p.GetParam(kColor)->Set(42.5);
    p.CopyParametersToEngine();
    EXPECT_EQ(inst.Engine().threshold, -31.25);
    EXPECT_EQ(inst.Engine().color, 42.5);
    // The test never set the ratio, so this is its default as the copy delivers it.
    EXPECT_EQ(inst.Engine().ratio, 4);

    // Imitates a finished Learn pass: the engine holds -40 while the parameter says -10. With
    // `learnPending` raised, the copy must skip the threshold, or the learned value would be lost
    // before the host hears of it.
    inst.Engine().threshold = -40;
    inst.Engine().learnPending = true;
    p.GetParam(kThreshold)->Set(-10);
    p.CopyParametersToEngine();
    EXPECT_EQ(inst.Engine().threshold, -40) << "the learned value stays until it is published";
}

TEST(Frame, ManyChangesOneSetup) {
    Instance inst;
    // Takes the set-up still due from the start. Without this block, the planted value would be
    // overwritten for that reason and the next check would fail.
    inst.Block(64);
    inst.Engine().kneeDb = kPlanted;
    inst.Block(64);
    EXPECT_EQ(inst.Engine().kneeDb, kPlanted) << "no change, no set-up";

    // No value changes here; the notifications alone must request the set-up.
    for (int i = 0; i < 10; ++i) inst.core->OnParamChange(i, iplug::EParamSource::kUI, -1);
    inst.Block(64);
    EXPECT_NE(inst.Engine().kneeDb, kPlanted);
    // Planted again, since the set-up has just overwritten it: a second set-up left over from the
    // ten changes would show in the next block.
    inst.Engine().kneeDb = kPlanted;
    inst.Block(64);
    EXPECT_EQ(inst.Engine().kneeDb, kPlanted) << "the ten changes were taken by one set-up";
}

TEST(Frame, SampleRateChangeWithoutResetHookResetsBeforeTheFirstSample) {
    Instance inst(44100);
    inst.Block(64);
    EXPECT_EQ(inst.Engine().sampleRate, 44100);
    // A clock value far from any real one. Had the reset not run, the block would go on counting
    // from 77.
    inst.Engine().ppq = 77;
    inst.core->SetRate(96000);  // no reset hook in between
    inst.Block(64);
    EXPECT_EQ(inst.Engine().sampleRate, 96000);
    // The context gives no tempo, so the clock runs at 120 BPM: 64 samples at 96000 Hz are 64 *
    // 120 / (60 * 96000) = 0.00133 quarter notes from zero.
    EXPECT_NEAR(inst.Engine().ppq, 64 * 120.0 / (60 * 96000), 1e-12) << "reset restarted the clock";
    // Shows that the coefficients follow the new rate too: about 0.99948 at 96000 Hz, against
    // 0.99886 at 44100 Hz.
    EXPECT_DOUBLE_EQ(inst.Engine().dcBlockCoef, std::exp(-2 * M_PI * 8 / 96000));
}

TEST(Frame, TransportStartResetsOnceAndTakesPendingChanges) {
    Instance inst;
    inst.Block(64);
    // Serves as a marker: a reset puts it back to 0, an ordinary block leaves it alone.
    inst.Engine().learnState = 2;
    inst.core->GetParam(kRatio)->Set(7);
    // The change is announced before the transport starts, so both arrive in the same block and
    // the reset must not swallow the new ratio.
    inst.core->OnParamChange(kRatio, iplug::EParamSource::kUI, -1);
    inst.Play(120, 16);
    inst.Block(64);
    EXPECT_EQ(inst.Engine().ratio, 7);
    EXPECT_EQ(inst.Engine().learnState, 0) << "the start reset the engine";
    // The clock starts at the host's position and moves on by the block: 16 + 64 * 120 / (60 *
    // 48000) = 16.00267.
    EXPECT_NEAR(inst.Engine().ppq, 16 + 64 * 120.0 / (60 * 48000), 1e-12);

    // Still running: no second reset, the clock follows the host.
    inst.Engine().learnState = 2;
    // A jump from about 16.003 to 17 while playing is not a start, so the marker has to survive
    // it.
    inst.context.projectTimeMusic = 17;
    inst.Block(64);
    EXPECT_EQ(inst.Engine().learnState, 2);
}

TEST(Frame, TimeInformationReachesTheEngine) {
    Instance inst;
    inst.Block(0, false);  // no context ever: zeros
    EXPECT_EQ(inst.Engine().hostTempo, 0);
    EXPECT_EQ(inst.Engine().timeSigNumerator, 0);
    EXPECT_EQ(inst.Engine().timeSigDenominator, 0);
    EXPECT_EQ(inst.Engine().transportRunning, 0);
    EXPECT_EQ(inst.Engine().ppqPosition, 0);
    EXPECT_EQ(inst.Engine().blockLength, 0) << "a zero-length block still runs BeginBlock(0)";

    // `state` is still 0, so these numbers are expected to arrive without their valid flags being
    // set.
    inst.context.tempo = 96;
    inst.context.timeSigNumerator = 7;
    inst.context.timeSigDenominator = 8;
    inst.context.projectTimeMusic = 3.5;
    inst.Block(0);
    EXPECT_EQ(inst.Engine().hostTempo, 96);
    EXPECT_EQ(inst.Engine().timeSigNumerator, 7);
    EXPECT_EQ(inst.Engine().timeSigDenominator, 8);
    EXPECT_EQ(inst.Engine().ppqPosition, 3.5);
    inst.Block(32, false);  // a block without context keeps the last one
    EXPECT_EQ(inst.Engine().hostTempo, 96);
    EXPECT_EQ(inst.Engine().blockLength, 32);

    // Unusable numbers from a host never reach the engine.
    inst.context.tempo = std::nan("");
    // NaN and infinity are each replaced by 0 on their own; the bar and beat numbers are not
    // involved.
    inst.context.projectTimeMusic = INFINITY;
    inst.Block(16);
    EXPECT_EQ(inst.Engine().hostTempo, 0);
    EXPECT_EQ(inst.Engine().ppqPosition, 0);
}

TEST(Frame, NoUsableSampleRatePassesAudioThrough) {
    Instance inst(0, false);
    ProcessSetup absurd{kRealtime, kSample32, 512, 0.0};
    EXPECT_EQ(inst.plugin->setupProcessing(absurd), kInvalidArgument);
    // Needs a check of its own kind: every ordered comparison with NaN is false, so a plain "rate
    // <= 0" would let it pass.
    absurd.sampleRate = std::nan("");
    EXPECT_EQ(inst.plugin->setupProcessing(absurd), kInvalidArgument);
    absurd.sampleRate = 1e9;
    EXPECT_EQ(inst.plugin->setupProcessing(absurd), kInvalidArgument);
    // A signal that is not silence, because the output buffers start at zero and would match a
    // silent input even if nothing were copied.
    for (int i = 0; i < 64; ++i) inst.buffers[0][i] = inst.buffers[1][i] = 0.9f * std::sin(i * 0.3f);
    inst.Block(64);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(inst.buffers[2][i], inst.buffers[0][i]);
        ASSERT_EQ(inst.buffers[3][i], inst.buffers[1][i]);
    }
    // A set-up would leave a value other than zero here.
    EXPECT_EQ(inst.Engine().ln10, 0) << "the engine was never touched";
}

// Every text one frame of the editor draws, in order.
std::vector<std::string> EditorTexts(OrvelComp& plugin, bool extended) {
    iplug::igraphics::IGraphicsRecorder g(560, 588);
    // Not deleted here: the graphics object takes over the control when it is attached.
    auto* view = new OrvelView(iplug::igraphics::IRECT(0, 0, 560, 588), &plugin.Engine(), &plugin, extended);
    g.AttachControl(view);
    // A fixed time keeps anything that depends on the clock equal between two calls, so their
    // texts can be compared one by one.
    view->SetClock([] { return 100.0; });
    g.Draw();
    std::vector<std::string> texts;
    for (const auto& r : g.OfKind(iplug::igraphics::ERecordKind::DrawText)) texts.push_back(r.text);
    return texts;
}

TEST(Frame, TheEditorReadsAPreparedEngineBeforeProcessingIsSetUp) {
    // Hosts open the editor of a new instance before they start audio (if they ever do).
    for (bool extended : {false, true}) {
        // Both get the same initialize call; they differ only in setupProcessing, so any
        // difference in the texts comes from that.
        Instance unset(48000, false), set;
        const std::vector<std::string> before = EditorTexts(*unset.core, extended);
        EXPECT_EQ(before, EditorTexts(*set.core, extended)) << "extended " << extended;
        // Equality alone would also hold if both editors drew the same unprepared values, or
        // nothing. This text pins one value that needs a prepared engine.
        EXPECT_NE(std::find(before.begin(), before.end(), "knee 10 dB"), before.end());
    }
}

// Hosts read these fixed fields up to their terminator; one must always be there.
template <size_t N>
bool Terminated(const char16_t (&field)[N]) {
    // The search stops at the end of the array, so a field without a terminator gives false and is
    // never read past its end.
    return std::find(field, field + N, u'\0') != field + N;
}

TEST(Strings, EveryTextFieldIsZeroTerminated) {
    Instance inst;
    iplug::IPlugVST3& p = *inst.plugin;
    for (int32 i = 0; i < p.getParameterCount(); ++i) {
        ParameterInfo info;
        // Each char16_t becomes 0xFFFF, so a terminator found later must have been written by the
        // call.
        std::memset(&info, 0xFF, sizeof info);  // no accidental zeros
        ASSERT_EQ(p.getParameterInfo(i, info), kResultOk);
        EXPECT_TRUE(Terminated(info.title) && Terminated(info.shortTitle) && Terminated(info.units)) << i;
        String128 text;
        // The text buffer is filled the same way, as this call writes into a separate array.
        std::memset(text, 0xFF, sizeof text);
        ASSERT_EQ(p.getParamStringByValue(info.id, 0.5, text), kResultOk);
        EXPECT_TRUE(Terminated(text)) << i;
    }
    for (BusDirection dir : {vst3::kInput, vst3::kOutput}) {
        for (int32 b = 0; b < p.getBusCount(kAudio, dir); ++b) {
            BusInfo bus;
            std::memset(&bus, 0xFF, sizeof bus);
            ASSERT_EQ(p.getBusInfo(kAudio, dir, b, bus), kResultOk);
            EXPECT_TRUE(Terminated(bus.name));
        }
    }
    UnitInfo unit;
    std::memset(&unit, 0xFF, sizeof unit);
    ASSERT_EQ(p.getUnitInfo(0, unit), kResultOk);
    EXPECT_TRUE(Terminated(unit.name));
}

TEST(State, RestoreLeadsToOneCopyAndSetupAtTheNextBlock) {
    Instance source;
    // No notification is needed: the state is saved from the parameter, and this instance never
    // runs a block.
    source.core->GetParam(kThreshold)->Set(-27);
    MemoryStream saved;
    source.plugin->getState(&saved);

    Instance inst;
    inst.Block(64);
    // Planted after a first block, so that the set-up due from the start cannot be mistaken for
    // the one the restore asks for.
    inst.Engine().kneeDb = kPlanted;
    // Saving left the stream position at the end; without the seek, setState would find nothing to
    // read.
    saved.seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(inst.plugin->setState(&saved), kResultOk);
    EXPECT_EQ(inst.Engine().threshold, -18) << "nothing reaches the engine before the next block";
    inst.Block(64);
    EXPECT_EQ(inst.Engine().threshold, -27);
    EXPECT_NE(inst.Engine().kneeDb, kPlanted);
    // The last block shows that the restore's request was used up by one set-up and does not
    // repeat.
    inst.Engine().kneeDb = kPlanted;
    inst.Block(64);
    EXPECT_EQ(inst.Engine().kneeDb, kPlanted);
}

TEST(State, EditorSettingsAreNotStored) {
    Instance source;
    CompressorEngine& e = source.Engine();
    // Written straight into the engine, past the parameters, each with a value that differs from
    // the default checked below.
    e.msMode = 2;
    e.analogAmount = 40;
    e.typeOption = 1;
    e.sideThreshold = -30;
    MemoryStream saved;
    source.plugin->getState(&saved);
    // The size is fixed, so an editor setting that found its way into the state would show here as
    // extra bytes.
    EXPECT_EQ(saved.bytes().size(), 180u);

    Instance reopened;
    saved.seek(0, IBStream::kIBSeekSet, nullptr);
    reopened.plugin->setState(&saved);
    reopened.Block(64);
    // These are the defaults of a new instance, so none of the four values travelled with the
    // state.
    EXPECT_EQ(reopened.Engine().msMode, 0);
    EXPECT_EQ(reopened.Engine().analogAmount, 5);
    EXPECT_EQ(reopened.Engine().typeOption, 0);
    EXPECT_EQ(reopened.Engine().sideThreshold, -18);

    // Restoring into a running instance leaves its editor settings alone.
    saved.seek(0, IBStream::kIBSeekSet, nullptr);
    source.plugin->setState(&saved);
    EXPECT_EQ(e.msMode, 2);
    EXPECT_EQ(e.analogAmount, 40);
}

// The editor asks while a set-up runs on the audio thread: the set-up read the old value and
// clears the engine's request as it ends. The request still reaches the next block.
TEST(State, AnEditorSettingChangedDuringASetupIsAppliedByTheNextBlock) {
    Instance inst;
    inst.Block(64);
    CompressorEngine& e = inst.Engine();
    ASSERT_EQ(e.midGainLin, 1);
    // Clearing `setupRequest` on the next line must not lose this change, so the request has to be
    // remembered outside that flag as well.
    RequestSetting(e, &CompressorEngine::midGain, 6);
    e.setupRequest = 0;  // the running set-up ends
    inst.Block(64);
    // 6 dB is a factor of 10^(6/20) = 1.9953; a lost request would leave the 1 seen above.
    EXPECT_NEAR(e.midGainLin, std::pow(10.0, 6.0 / 20), 1e-12);

    RequestLearnStart(e);
    e.learnRequest = 0;  // likewise a reset on the audio thread
    inst.Block(64);
    EXPECT_EQ(e.learnActive, 1);
}

}  // namespace
}  // namespace orvel
