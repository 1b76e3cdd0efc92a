// Cost of the engine per stereo frame: BeginBlock every 512 frames, ProcessSample per frame,
// on a two-second musical loop (kick, snare noise, hats, bass) at 48 kHz.
#include <benchmark/benchmark.h>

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
            const double kick = 0.8 * std::exp(-inBeat * 18) * std::sin(2 * M_PI * 55 * inBeat * (1 + 2 * std::exp(-inBeat * 30)));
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

template <typename Configure>
void RunEngine(benchmark::State& state, Configure configure) {
    auto e = std::make_unique<orvel::CompressorEngine>();
    e->sampleRate = kRate;
    configure(*e);
    e->Reset();
    const Loop& loop = MusicalLoop();
    const long n = static_cast<long>(loop.left.size());
    long pos = 0;
    for (auto _ : state) {
        e->BeginBlock(kBlock);
        for (int k = 0; k < kBlock; ++k) {
            double L = loop.left[pos], R = loop.right[pos];
            orvel::ProcessSample(*e, L, R, 0.5 * loop.left[pos], 0.5 * loop.right[pos]);
            benchmark::DoNotOptimize(L);
            benchmark::DoNotOptimize(R);
            if (++pos == n) pos = 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns/frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Defaults(benchmark::State& s) {
    RunEngine(s, [](orvel::CompressorEngine&) {});
}

void VcaNoColor(benchmark::State& s) {
    RunEngine(s, [](orvel::CompressorEngine& e) {
        e.type = 1;
        e.color = 0;
    });
}

void VcaFullColor4xAnalog(benchmark::State& s) {
    RunEngine(s, [](orvel::CompressorEngine& e) {
        e.type = 1;
        e.color = 100;
        e.oversampling = 1;
        e.analogAmount = 100;
    });
}

void MidSideExternal24(benchmark::State& s) {
    RunEngine(s, [](orvel::CompressorEngine& e) {
        e.msMode = 1;
        e.sidechainSource = 1;
        e.sidechainHpfSlope = 3;
    });
}

}  // namespace

BENCHMARK(Defaults);
BENCHMARK(VcaNoColor);
BENCHMARK(VcaFullColor4xAnalog);
BENCHMARK(MidSideExternal24);
