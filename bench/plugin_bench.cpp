// The processing frame's overhead: one 512-frame process() call of the plug-in
// (defaults, 32-bit host buffers) against the engine alone on the same signal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "plugin/orvel_comp.h"
#include "vst3_face/plug_vst3.h"

namespace {

constexpr int kFrames = 512;
constexpr double kRate = 48000;

// Fills 64 blocks of 512 frames, 32768 samples or about 0.68 s, so a reader stepping by whole
// blocks wraps exactly at the end. Channel 0 is a 110 Hz sine and channel 1 a 140 Hz one; a 2 Hz
// swell moves the peak between 0.1 and 0.5, which keeps the level changing from block to block.
std::vector<float> Signal(int channel) {
    std::vector<float> s(kFrames * 64);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = i / kRate;
        s[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * (110 + 30 * channel) * t) *
                                  (0.6 + 0.4 * std::sin(2 * M_PI * 2 * t)));
    }
    return s;
}

void PluginProcess(benchmark::State& state) {
    auto* plugin = new iplug::IPlugVST3(std::make_unique<orvel::OrvelComp>());
    plugin->initialize(nullptr);
    // VST 3 fixes this order: initialize, setupProcessing while still inactive, then setActive and
    // setProcessing. The teardown after the loop undoes it in reverse and ends with release()
    // instead of delete, since the object is reference counted.
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kFrames, kRate};
    plugin->setupProcessing(setup);
    plugin->setActive(1);
    plugin->setProcessing(1);
    const std::vector<float> left = Signal(0), right = Signal(1);
    std::vector<float> outL(kFrames), outR(kFrames), inL(kFrames), inR(kFrames);
    // The raw pointers are taken once, so these vectors must not be resized while data refers to
    // them.
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    vst3::AudioBusBuffers inBus{2, 0, {}}, outBus{2, 0, {}};
    inBus.channelBuffers32 = in;
    outBus.channelBuffers32 = out;
    vst3::ProcessContext context{};
    context.state = vst3::ProcessContext::kPlaying;
    context.tempo = 120;
    context.timeSigNumerator = context.timeSigDenominator = 4;
    vst3::ProcessData data{};
    data.symbolicSampleSize = vst3::kSample32;
    data.numSamples = kFrames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.processContext = &context;
    size_t pos = 0;
    for (auto _ : state) {
        std::copy_n(left.begin() + pos, kFrames, inL.begin());
        std::copy_n(right.begin() + pos, kFrames, inR.begin());
        plugin->process(data);
        // Moves the song position on by 512 * 120 / (60 * 48000), about 0.0213 quarter notes a
        // block, and keeps rising when the signal wraps.
        context.projectTimeMusic += kFrames * 120.0 / (60 * kRate);
        pos = (pos + kFrames) % left.size();
        benchmark::DoNotOptimize(outL.data());
    }
    // Frames per second, inverted, is seconds per frame; the library prints it with an SI suffix,
    // so 10 us per call shows as about 19.5n.
    state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    plugin->setProcessing(0);
    plugin->setActive(0);
    plugin->terminate();
    plugin->release();
}

void EngineAlone(benchmark::State& state) {
    auto e = std::make_unique<orvel::CompressorEngine>();
    e->sampleRate = kRate;
    e->Reset();
    e->transportRunning = 1;
    const std::vector<float> left = Signal(0), right = Signal(1);
    std::vector<float> outL(kFrames), outR(kFrames);
    std::vector<double> l(kFrames), r(kFrames);
    size_t pos = 0;
    for (auto _ : state) {
        e->BeginBlock(kFrames);
        for (int i = 0; i < kFrames; ++i) l[i] = left[pos + i], r[i] = right[pos + i];
        // Works in place on doubles, so l and r are refilled from the float signal before each
        // call and converted back after it, inside the timed loop.
        orvel::ProcessBlock(*e, l.data(), r.data(), nullptr, nullptr, kFrames);
        for (int i = 0; i < kFrames; ++i) {
            outL[i] = static_cast<float>(l[i]);
            outR[i] = static_cast<float>(r[i]);
        }
        e->ppqPosition += kFrames * 120.0 / (60 * kRate);
        pos = (pos + kFrames) % left.size();
        benchmark::DoNotOptimize(outL.data());
    }
    state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(PluginProcess);
BENCHMARK(EngineAlone);
