// The host against a module nobody here wrote: Debian's ZamCompX2, a stereo
// compressor. Breaks the symmetry of testing our host only with our plug-ins.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "host/plugin.h"

namespace host {
namespace {

using namespace vst3;

// SetUp skips each test when this path does not exist, so a machine without the package reports
// skips rather than failures.
constexpr const char* kBundle = "/usr/lib/vst3/ZamCompX2.vst3";
constexpr double kSampleRate = 48000.0;
// Both the maximum given to start() and the step of the render loop. 48000 frames make 93 full
// blocks and a last one of 384.
constexpr int32 kBlock = 512;
constexpr int kSeconds = 1;

// Level of samples[from..] in dB relative to 1.0. Taking 10 * log10 of the mean square equals 20 *
// log10 of the RMS, so a full-scale sine reads about -3 dB. `from` must be below the size: an
// empty range divides zero by zero. Pure silence gives minus infinity.
double rmsDb(const std::vector<float>& samples, std::size_t from) {
    double sum = 0.0;
    for (std::size_t i = from; i < samples.size(); ++i) sum += double(samples[i]) * samples[i];
    return 10.0 * std::log10(sum / double(samples.size() - from));
}

// Reads the count by taking one reference and dropping it again, since release() returns what is
// left. The caller must hold a reference of its own, and that one is included in the result.
template <class Object>
uint32 refCount(Object* object) {
    object->addRef();
    return object->release();
}

// Compressor settings by the module's parameter titles, as plain values.
struct Settings {
    // An unset value adds no change at all, so the module keeps its own default for that
    // parameter.
    std::optional<double> thresholdDb;
    std::optional<double> ratio;
};

// Each test gets a fresh fixture, so the module is loaded anew for each one. Tests make their
// instances from module_ and classId_ and hold them as locals, which are destroyed before the
// fixture unloads the module.
class ZamCompX2 : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies may use module_
        // without checking it.
        if (!std::filesystem::exists(kBundle))
            GTEST_SKIP() << kBundle << " is not installed; scripts/setup installs the Debian package zam-plugins";
        module_.emplace(kBundle);
        const std::optional<ClassInfo> effect = module_->findClass(kVstAudioEffectClass);
        // A fatal failure here stops the test before its body, which is why classId_ needs no
        // check later.
        ASSERT_TRUE(effect) << "no audio module class";
        classId_ = effect->cid;
    }

    // Each call gives an independent instance with its own parameters and signal history. Without
    // an argument the plug-in gets an empty host pointer.
    std::unique_ptr<Plugin> create(IPtr<HostApplication> host = {}) {
        return std::make_unique<Plugin>(*module_, classId_, std::move(host));
    }

    static ParamID idOf(const Plugin& plugin, const char* title) {
        const std::optional<Parameter> p = plugin.findParameter(title);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // function must return an id. A missing title fails the test but still yields kNoParamId.
        EXPECT_TRUE(p) << "no parameter titled " << title;
        return p ? p->id : kNoParamId;
    }

    // Change lists carry normalized values, so the plug-in itself converts each plain value first.
    // The ids come from the same instance that does the conversion.
    static void addSettings(const Plugin& plugin, const Settings& settings, ParameterChanges& changes) {
        if (settings.thresholdDb) {
            const ParamID id = idOf(plugin, "Threshold");
            changes.add(id, 0, plugin.plainToNormalized(id, *settings.thresholdDb));
        }
        if (settings.ratio) {
            const ParamID id = idOf(plugin, "Ratio");
            changes.add(id, 0, plugin.plainToNormalized(id, *settings.ratio));
        }
    }

    // A 1 kHz sine peaking at 0 dBFS on both channels.
    static PlanarBuffer<float> sine() {
        PlanarBuffer<float> audio(2, static_cast<std::size_t>(kSampleRate) * kSeconds);
        for (std::size_t i = 0; i < audio.frameCount(); ++i)
            audio[0][i] = audio[1][i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / kSampleRate));
        return audio;
    }

    // Runs `audio` through `plugin` in blocks; the settings arrive with the
    // first block. Processes in place when `out` is null.
    static void render(Plugin& plugin, const Settings& settings, PlanarBuffer<float>& audio, PlanarBuffer<float>* out,
                       ParameterChanges* reported = nullptr) {
        // `first` carries the settings and goes with block 0 only; later blocks get the empty
        // `none`, so the settings are sent once and must persist inside the module.
        ParameterChanges first, none, outputs;
        addSettings(plugin, settings, first);
        for (std::size_t at = 0; at < audio.frameCount(); at += kBlock) {
            AudioBlock<float> block;
            // Shortens the last block to what is left, 384 frames for one second of audio, so
            // neither buffer is read or written past its end.
            block.numSamples = static_cast<int32>(std::min<std::size_t>(kBlock, audio.frameCount() - at));
            block.inputs = {audio.channels(at)};
            // Without `out` the input and output pointers are the same, so `audio` is overwritten
            // block by block. With `out`, it needs at least as many frames as `audio`.
            block.outputs = {out ? out->channels(at) : audio.channels(at)};
            block.inputChanges = at == 0 ? &first : &none;
            outputs.clear();
            block.outputChanges = reported ? reported : &outputs;
            // Cleared before each block, so after the run the caller sees only what the last block
            // reported.
            if (reported) reported->clear();
            // ASSERT leaves render() but not the calling test, which goes on with partly filled
            // buffers after a failure.
            ASSERT_EQ(plugin.process(block), kResultOk) << "at frame " << at;
        }
    }

    // Optional because loading has to wait until SetUp has found the bundle, and because a test
    // may unload it early with reset().
    std::optional<Module> module_;
    FUID classId_;
};

TEST_F(ZamCompX2, ListsItsClasses) {
    EXPECT_FALSE(module_->factoryInfo().vendor.empty());
    std::vector<ClassInfo> audio, controllers;
    for (const ClassInfo& c : module_->classes()) {
        if (c.category == kVstAudioEffectClass) audio.push_back(c);
        if (c.category == kVstComponentControllerClass) controllers.push_back(c);
    }
    // Fatal, because the next lines index audio[0].
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0].name, "ZamCompX2");
    EXPECT_NE(audio[0].subCategories.find("Dynamics"), std::string::npos);
    EXPECT_EQ(controllers.size(), 1u);
}

TEST_F(ZamCompX2, SeparateControllerListsParameters) {
    const auto plugin = create();
    EXPECT_FALSE(plugin->isSingleComponent());
    EXPECT_NE(plugin->controller(), nullptr);

    const std::vector<Parameter> parameters = plugin->parameters();
    ASSERT_FALSE(parameters.empty());
    for (const Parameter& p : parameters) EXPECT_FALSE(p.title.empty()) << "id " << p.id;

    const ParamID threshold = idOf(*plugin, "Threshold");
    // Sends -30 dB round a full circle: plain to normalized, back to plain, then to text and from
    // the text to normalized again. A mismatch in any conversion shows up at its own step.
    const double minus30 = plugin->plainToNormalized(threshold, -30.0);
    EXPECT_NEAR(plugin->normalizedToPlain(threshold, minus30), -30.0, 1e-9);
    const std::optional<std::string> text = plugin->paramStringByValue(threshold, minus30);
    ASSERT_TRUE(text);
    // std::stod stops at the first character that is not part of the number, so a unit after the
    // value would not matter.
    EXPECT_NEAR(std::stod(*text), -30.0, 1e-6) << *text;
    const std::optional<double> parsed = plugin->paramValueByString(threshold, *text);
    ASSERT_TRUE(parsed);
    EXPECT_NEAR(*parsed, minus30, 1e-9);
}

TEST_F(ZamCompX2, StateRestoresParameters) {
    const auto plugin = create();
    ASSERT_EQ(plugin->start(kSampleRate, kBlock), kResultOk);
    const ParamID threshold = idOf(*plugin, "Threshold");
    const double before = plugin->paramNormalized(threshold);
    std::vector<std::uint8_t> saved;
    ASSERT_EQ(plugin->getState(saved), kResultOk);
    // Two empty states would compare equal and make the final check meaningless.
    ASSERT_FALSE(saved.empty());

    // A host changes a parameter on both sides: processor and controller.
    ParameterChanges change, reported;
    change.add(threshold, 0, 0.25);
    PlanarBuffer<float> silence(2, 64);
    AudioBlock<float> block;
    block.numSamples = 64;
    // One bus serves as input and output, so this block runs in place.
    block.inputs = block.outputs = {silence.channels()};
    block.inputChanges = &change;
    block.outputChanges = &reported;
    ASSERT_EQ(plugin->process(block), kResultOk);
    ASSERT_EQ(plugin->setParamNormalized(threshold, 0.25), kResultOk);
    std::vector<std::uint8_t> changed;
    ASSERT_EQ(plugin->getState(changed), kResultOk);
    // Shows that the state really depends on the threshold; otherwise the restore below could pass
    // without doing anything.
    EXPECT_NE(changed, saved);

    ASSERT_EQ(plugin->restoreState(saved), kResultOk);
    // Checks the controller's view of the parameter, while the byte comparison below checks the
    // saved state.
    EXPECT_DOUBLE_EQ(plugin->paramNormalized(threshold), before);
    std::vector<std::uint8_t> restored;
    ASSERT_EQ(plugin->getState(restored), kResultOk);
    EXPECT_EQ(restored, saved);
}

// With the peak at 0 dBFS, an ideal compressor takes off (0 - threshold) * (1 - 1/ratio): 30 *
// 0.95 = 28.5 dB for the second case and 20 * 0.5 = 10 dB for the third. The ranges are wide
// because the module's detector and knee may differ from that ideal.
TEST_F(ZamCompX2, CompressesALoudSineAsSet) {
    struct Case {
        const char* what;
        Settings settings;
        double minReductionDb, maxReductionDb;
    };
    const Case cases[] = {
        {"defaults: threshold at 0 dBFS", {}, -0.5, 0.5},
        {"threshold -30 dB, ratio 20", {-30.0, 20.0}, 15.0, 30.0},
        {"threshold -20 dB, ratio 2", {-20.0, 2.0}, 5.0, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new instance per case, so no gain reduction or setting carries over from the case
        // before.
        const auto plugin = create();
        ASSERT_EQ(plugin->start(kSampleRate, kBlock), kResultOk);
        PlanarBuffer<float> in = sine(), out(2, in.frameCount());
        ParameterChanges reported;
        render(*plugin, c.settings, in, &out, &reported);

        // Measured once the attack has settled.
        const std::size_t half = in.frameCount() / 2;
        for (int channel : {0, 1}) {
            const double reduction = rmsDb(in[channel], half) - rmsDb(out[channel], half);
            EXPECT_GT(reduction, c.minReductionDb) << "channel " << channel;
            EXPECT_LT(reduction, c.maxReductionDb) << "channel " << channel;
        }
    }
}

TEST_F(ZamCompX2, InPlaceProcessingMatchesSeparateBuffers) {
    const Settings settings{-24.0, 6.0};
    // Two instances, because a compressor's output depends on what it has already processed; one
    // instance run twice would start the second pass in a different state.
    const auto separate = create();
    const auto inPlace = create();
    ASSERT_EQ(separate->start(kSampleRate, kBlock), kResultOk);
    ASSERT_EQ(inPlace->start(kSampleRate, kBlock), kResultOk);
    PlanarBuffer<float> in = sine(), out(2, in.frameCount()), shared = sine();
    render(*separate, settings, in, &out);
    render(*inPlace, settings, shared, nullptr);
    // Exact equality: the same input and settings must give the same samples, whichever buffers
    // are used.
    EXPECT_EQ(shared[0], out[0]);
    EXPECT_EQ(shared[1], out[1]);
    // Guards against both runs passing the signal through untouched, which would also make them
    // match.
    EXPECT_NE(out[0], in[0]) << "the settings compress";
}

// Blocks without samples are accepted and leave the instance working. (This
// module ignores parameter changes that come with such a block, so their
// effect is not checked here; the fake module's tests check they arrive.)
TEST_F(ZamCompX2, ZeroLengthBlocksAreAccepted) {
    const auto plugin = create();
    ASSERT_EQ(plugin->start(kSampleRate, kBlock), kResultOk);
    PlanarBuffer<float> in = sine(), out(2, in.frameCount());
    ParameterChanges settings, reported;
    addSettings(*plugin, {-30.0, 20.0}, settings);

    AudioBlock<float> empty;
    empty.outputChanges = &reported;
    EXPECT_EQ(plugin->process(empty), kResultOk) << "no buses";
    // The copy keeps the pointer to `reported` and adds buses, still with no samples.
    AudioBlock<float> emptyWithBuses = empty;
    emptyWithBuses.inputs = {in.channels()};
    emptyWithBuses.outputs = {out.channels()};
    EXPECT_EQ(plugin->process(emptyWithBuses), kResultOk) << "buses without samples";
    empty.inputChanges = &settings;
    EXPECT_EQ(plugin->process(empty), kResultOk) << "parameter flush";

    // Sends the settings again with real samples, so the result does not rely on the flush above.
    render(*plugin, {-30.0, 20.0}, in, &out);
    const std::size_t half = in.frameCount() / 2;
    EXPECT_GT(rmsDb(in[0], half) - rmsDb(out[0], half), 15.0);
}

TEST_F(ZamCompX2, SixtyFourBitMatchesThirtyTwoBit) {
    // Only asked about its sample sizes and never started; the comparison uses two further
    // instances.
    const auto probe = create();
    if (!probe->canProcessSampleSize(kSample64)) GTEST_SKIP() << "this module processes 32-bit samples only";

    const auto plugin32 = create();
    const auto plugin64 = create();
    ASSERT_EQ(plugin32->start(kSampleRate, kBlock, kSample32), kResultOk);
    ASSERT_EQ(plugin64->start(kSampleRate, kBlock, kSample64), kResultOk);
    PlanarBuffer<float> in = sine(), out(2, in.frameCount());
    render(*plugin32, {-30.0, 20.0}, in, &out);

    // Widening float to double is exact, so both instances hear the same signal and differences
    // come from the processing alone.
    PlanarBuffer<double> in64(2, in.frameCount()), out64(2, in.frameCount());
    for (int c : {0, 1})
        for (std::size_t i = 0; i < in.frameCount(); ++i) in64[c][i] = in[c][i];
    ParameterChanges settings, reported;
    addSettings(*plugin64, {-30.0, 20.0}, settings);
    for (std::size_t at = 0; at < in.frameCount(); at += kBlock) {
        AudioBlock<double> block;
        block.numSamples = kBlock;
        block.inputs = {in64.channels(at)};
        block.outputs = {out64.channels(at)};
        block.inputChanges = at == 0 ? &settings : nullptr;
        block.outputChanges = &reported;
        ASSERT_EQ(plugin64->process(block), kResultOk);
    }
    // 1e-4 of full scale is -80 dB. ASSERT stops at the first sample that differs instead of
    // reporting thousands.
    for (std::size_t i = 0; i < in.frameCount(); ++i) ASSERT_NEAR(out64[0][i], out[0][i], 1e-4) << i;
}

// Everything the host hands out comes back: the host context and the
// component handler end with only our own reference.
TEST_F(ZamCompX2, ReferencesBalance) {
    auto app = HostApplication::create();
    IPtr<ComponentHandler> handler;
    {
        const auto plugin = create(app);
        // Takes a reference of our own, so the handler outlives the plug-in and can still be
        // counted after the block.
        handler = IPtr<ComponentHandler>(&plugin->componentHandler());
        ASSERT_EQ(plugin->start(kSampleRate, kBlock), kResultOk);
        PlanarBuffer<float> in = sine(), out(2, in.frameCount());
        render(*plugin, {-30.0, 20.0}, in, &out);
    }
    // Unloads the module before counting, so a reference it held until unloading is not mistaken
    // for a leak.
    module_.reset();
    EXPECT_EQ(refCount(app.get()), 1u);
    EXPECT_EQ(refCount(handler.get()), 1u);
}

// Loaded as hosts do, with the factory given the host context too. (The
// module keeps references on that context, so they are not counted here.)
TEST_F(ZamCompX2, WorksWithAFactoryHostContext) {
    auto app = HostApplication::create();
    Module module(kBundle, app);
    // The class id read through the fixture's module also names the class in this second one.
    // Declared after `module`, the plug-in is destroyed first.
    Plugin plugin(module, classId_, app);
    ASSERT_EQ(plugin.start(kSampleRate, kBlock), kResultOk);
    PlanarBuffer<float> in = sine(), out(2, in.frameCount());
    render(plugin, {-30.0, 20.0}, in, &out);
    // Measured from frame 0, attack included, so the bound is 10 dB rather than the 15 dB used for
    // the settled half.
    EXPECT_GT(rmsDb(in[0], 0) - rmsDb(out[0], 0), 10.0);
}

}  // namespace
}  // namespace host
