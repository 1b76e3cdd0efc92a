// Cost of the engine per stereo frame, BeginBlock every 512 frames, on the musical loop of
// engine_cases.h: each setting through the per-sample path (ProcessSample per frame) and the
// block path (ProcessBlock per block), side by side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/engine_cases.h"
#include "dsp/compressor_engine.h"

namespace {

using namespace orvel::bench;

enum class Path { PerSample, Block, BlockAvx2, BlockBaseline };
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
        if (path != Path::PerSample) {
            std::copy_n(srcL + pos, kBlock, L);
            std::copy_n(srcR + pos, kBlock, R);
            const auto process = path == Path::Block       ? orvel::ProcessBlock
                                 : path == Path::BlockAvx2 ? orvel::ProcessBlockAvx2
                                                           : orvel::ProcessBlockBaseline;
            process(*e, L, R, keyL.data() + pos, keyR.data() + pos, kBlock);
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

}  // namespace

// Block is what the plug-in runs (AVX2 encodings, and AVX-512 for the 2x shaper, where the
// processor has them); BlockAvx2 the same without AVX-512; BlockBaseline with x86-64's baseline
// instructions.
#define ENGINE_ROWS(name, input, settings)                                            \
    BENCHMARK_CAPTURE(RunEngine, name##_PerSample, Path::PerSample, input, settings); \
    BENCHMARK_CAPTURE(RunEngine, name##_Block, Path::Block, input, settings);         \
    BENCHMARK_CAPTURE(RunEngine, name##_BlockAvx2, Path::BlockAvx2, input, settings); \
    BENCHMARK_CAPTURE(RunEngine, name##_BlockBaseline, Path::BlockBaseline, input, settings)

ENGINE_ROWS(Defaults, Input::Music, DefaultSettings);
ENGINE_ROWS(VcaNoColorNoAnalog, Input::Music, VcaNoColor);
ENGINE_ROWS(VcaFullColor4xAnalog, Input::Music, VcaFullColor4xAnalog);
ENGINE_ROWS(DefaultsSilence, Input::Silence, DefaultSettings);
ENGINE_ROWS(MidSideExternal24, Input::Music, MidSideExternal24);
