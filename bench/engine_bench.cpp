// Cost of the engine per stereo frame, BeginBlock every 512 frames, on a two-second musical loop
// (kick, snare noise, hats, bass) at 48 kHz: each setting through the per-sample path
// (ProcessSample per frame) and the block path (ProcessBlock per block), side by side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/compressor_engine.h"

namespace {

constexpr double kRate = 48000;
constexpr int kBlock = 512;

struct Loop {
    std::vector<double> left, right;
};

const Loop& MusicalLoop() {
    static const Loop loop = [] {
        Loop l;
        const int n = static_cast<int>(kRate * 2);
        l.left.resize(n);
        l.right.resize(n);
        unsigned noise = 12345;
        auto white = [&noise] {
            noise = noise * 1664525u + 1013904223u;
            return static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        };
        const double beat = kRate / 2;  // 120 BPM
        for (int i = 0; i < n; ++i) {
            const double t = i / kRate;
            const double inBeat = std::fmod(i, beat) / kRate;
            const double kick =
                0.8 * std::exp(-inBeat * 18) * std::sin(2 * M_PI * 55 * inBeat * (1 + 2 * std::exp(-inBeat * 30)));
            const int beatIndex = static_cast<int>(i / beat);
            const double snare = (beatIndex % 2 == 1) ? 0.4 * std::exp(-inBeat * 25) * white() : 0.0;
            const double inEighth = std::fmod(i, beat / 2) / kRate;
            const double hat = 0.1 * std::exp(-inEighth * 80) * white();
            const double bass = 0.3 * std::sin(2 * M_PI * 82.4 * t);
            l.left[i] = kick + snare + hat + bass;
            l.right[i] = kick + 0.8 * snare + 1.2 * hat + bass;
        }
        return l;
    }();
    return loop;
}

enum class Path { PerSample, Block };
enum class Input { Music, Silence };

template <typename Configure>
void RunEngine(benchmark::State& state, Path path, Input input, Configure configure) {
    auto e = std::make_unique<orvel::CompressorEngine>();
    e->sampleRate = kRate;
    configure(*e);
    e->Reset();
    const Loop& music = MusicalLoop();
    const long n = static_cast<long>(music.left.size());
    const std::vector<double> zeros(n, 0.0);
    const double* srcL = input == Input::Music ? music.left.data() : zeros.data();
    const double* srcR = input == Input::Music ? music.right.data() : zeros.data();
    std::vector<double> keyL(n), keyR(n);
    for (long i = 0; i < n; ++i) keyL[i] = 0.5 * srcL[i], keyR[i] = 0.5 * srcR[i];
    double L[kBlock], R[kBlock];
    long pos = 0;  // n is a whole number of blocks
    for (auto _ : state) {
        e->BeginBlock(kBlock);
        if (path == Path::Block) {
            std::copy_n(srcL + pos, kBlock, L);
            std::copy_n(srcR + pos, kBlock, R);
            orvel::ProcessBlock(*e, L, R, keyL.data() + pos, keyR.data() + pos, kBlock);
        } else {
            for (int k = 0; k < kBlock; ++k) {
                L[k] = srcL[pos + k];
                R[k] = srcR[pos + k];
                orvel::ProcessSample(*e, L[k], R[k], keyL[pos + k], keyR[pos + k]);
            }
        }
        benchmark::DoNotOptimize(L);
        benchmark::DoNotOptimize(R);
        benchmark::ClobberMemory();
        pos += kBlock;
        if (pos + kBlock > n) pos = 0;
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void DefaultSettings(orvel::CompressorEngine&) {}

void VcaNoColor(orvel::CompressorEngine& e) {
    e.type = 1;
    e.color = 0;
    e.analogAmount = 0;
}

void VcaFullColor4xAnalog(orvel::CompressorEngine& e) {
    e.type = 1;
    e.color = 100;
    e.oversampling = 1;
    e.analogAmount = 100;
}

void MidSideExternal24(orvel::CompressorEngine& e) {
    e.msMode = 1;
    e.sidechainSource = 1;
    e.sidechainHpfSlope = 3;
}

}  // namespace

#define ENGINE_ROWS(name, input, settings)                                            \
    BENCHMARK_CAPTURE(RunEngine, name##_PerSample, Path::PerSample, input, settings); \
    BENCHMARK_CAPTURE(RunEngine, name##_Block, Path::Block, input, settings)

ENGINE_ROWS(Defaults, Input::Music, DefaultSettings);
ENGINE_ROWS(VcaNoColorNoAnalog, Input::Music, VcaNoColor);
ENGINE_ROWS(VcaFullColor4xAnalog, Input::Music, VcaFullColor4xAnalog);
ENGINE_ROWS(DefaultsSilence, Input::Silence, DefaultSettings);
ENGINE_ROWS(MidSideExternal24, Input::Music, MidSideExternal24);
