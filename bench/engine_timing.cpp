// Nanoseconds per stereo frame of the engine's block path, the rows of engine_cases.h, as a plain
// program that runs on every platform (Google Benchmark is not built for Windows), so that a
// Windows build run under wine can stand beside the Linux one. The second table has a parameter
// moving at every grid point (a set-up each time), as host automation makes it. Each figure is the fastest of
// several rounds: on a shared machine the fastest is the one least disturbed.
//   orvel_engine_timing [SECONDS_PER_ROUND] [ROUNDS] [SETTING...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/engine_cases.h"
#include "dsp/compressor_engine.h"

namespace {

using namespace orvel::bench;

using BlockFunction = void (*)(orvel::CompressorEngine&, double*, double*, const double*, const double*, int);

struct Path {
    const char* name;
    BlockFunction process;
};
// Block is what the plug-in runs (AVX2, and AVX-512 for the 2x shaper, where the processor has
// them); Avx2 the same without AVX-512; Baseline x86-64's baseline instructions.
const Path kPaths[] = {
    {"Block", orvel::ProcessBlock},
    {"Avx2", orvel::ProcessBlockAvx2},
    {"Baseline", orvel::ProcessBlockBaseline},
};

// The plug-in's work per host block of kBlock frames: the block's start, then the control step
// at every grid point and the block path between. With `moving`, a parameter moves at every
// grid point as a host's ramp makes it: a set-up each time.
[[gnu::noinline]] double SecondsFor(const Setting& setting, BlockFunction process, long frames, bool moving) {
    auto e = std::make_unique<orvel::CompressorEngine>();
    e->sampleRate = kRate;
    setting.configure(*e);
    e->Reset();
    const Loop& music = MusicalLoop();
    const long n = static_cast<long>(music.left.size());
    std::vector<double> keyL(n), keyR(n);
    for (long i = 0; i < n; ++i) keyL[i] = 0.5 * music.left[i], keyR[i] = 0.5 * music.right[i];
    double L[kBlock], R[kBlock];
    long pos = 0;
    const double threshold = e->threshold;
    long step = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long done = 0; done < frames; done += kBlock) {
        e->BeginHostBlock(kBlock);
        std::copy_n(music.left.data() + pos, kBlock, L);
        std::copy_n(music.right.data() + pos, kBlock, R);
        const double* kl = keyL.data() + pos;
        const double* kr = keyR.data() + pos;
        orvel::RunOnGrid(
            *e, kBlock,
            [&](int) {
                if (moving) {
                    e->threshold = threshold - 0.01 * static_cast<double>(++step % 100);
                    e->Setup();
                }
                return 0;
            },
            [&](int from, int count) { process(*e, L + from, R + from, kl + from, kr + from, count); });
        asm volatile("" : : "r"(L), "r"(R) : "memory");
        pos += kBlock;
        if (pos + kBlock > n) pos = 0;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (!(seconds > 0) || rounds < 1) {
        std::fprintf(stderr, "usage: orvel_engine_timing [SECONDS_PER_ROUND] [ROUNDS] [SETTING...]\n");
        return 2;
    }
    const long frames = static_cast<long>(seconds * kRate) / kBlock * kBlock;
    std::printf("%-22s", "ns/stereo frame");
    for (const Path& p : kPaths) std::printf(" %10s", p.name);
    std::printf("\n");
    for (bool moving : {false, true}) {
        for (const Setting& s : kSettings) {
            bool wanted = argc <= 3;
            for (int i = 3; i < argc; ++i) wanted |= std::strcmp(argv[i], s.name) == 0;
            if (!wanted) continue;
            std::printf("%-22s%s", s.name, moving ? "\n  set-up every grid    " : "");
            for (const Path& p : kPaths) {
                double best = 1e300;
                for (int r = 0; r < rounds; ++r) best = std::min(best, SecondsFor(s, p.process, frames, moving));
                std::printf(" %10.1f", best * 1e9 / frames);
                std::fflush(stdout);
            }
            std::printf("\n");
        }
    }
    return 0;
}
