// Runs one setting of engine_cases.h through one path for a number of seconds of audio, for
// callgrind to count the instructions: wall-clock figures wander on a shared machine, these do
// not. Only Measured() is counted (bench/instructions.sh passes --toggle-collect=Measured*).
//   orvel_frame_cost SETTING PATH [SECONDS], PATH one of sample, block, baseline (the block path
//   with baseline instructions), each with -silence for zeros in place of the loop
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine_cases.h"
#include "dsp/compressor_engine.h"

namespace {

using namespace orvel::bench;

// Same work per block as a row of engine_bench.cpp.
enum class Path { PerSample, Block, Baseline };

[[gnu::noinline]] void Measured(orvel::CompressorEngine& e, Path path, const double* srcL, const double* srcR,
                                const double* keyL, const double* keyR, long n, long frames) {
    double L[kBlock], R[kBlock];
    long pos = 0;
    for (long done = 0; done < frames; done += kBlock) {
        e.BeginBlock(kBlock);
        std::copy_n(srcL + pos, kBlock, L);
        std::copy_n(srcR + pos, kBlock, R);
        if (path == Path::Block) {
            orvel::ProcessBlock(e, L, R, keyL + pos, keyR + pos, kBlock);
        } else if (path == Path::Baseline) {
            orvel::ProcessBlockBaseline(e, L, R, keyL + pos, keyR + pos, kBlock);
        } else {
            for (int k = 0; k < kBlock; ++k) orvel::ProcessSample(e, L[k], R[k], keyL[pos + k], keyR[pos + k]);
        }
        asm volatile("" : : "r"(L), "r"(R) : "memory");
        pos += kBlock;
        if (pos + kBlock > n) pos = 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: orvel_frame_cost SETTING sample|block|baseline[-silence] [SECONDS]\n");
        return 2;
    }
    const Setting* setting = nullptr;
    for (const Setting& s : kSettings)
        if (std::strcmp(s.name, argv[1]) == 0) setting = &s;
    const std::string name = argv[2];
    const bool silence = name.find("-silence") != std::string::npos;
    const std::string base = name.substr(0, name.find('-'));
    const Path path = base == "sample" ? Path::PerSample : base == "block" ? Path::Block : Path::Baseline;
    if (!setting || (base != "sample" && base != "block" && base != "baseline")) {
        std::fprintf(stderr, "orvel_frame_cost: unknown setting or path\n");
        return 2;
    }
    const double seconds = argc > 3 ? std::atof(argv[3]) : 2.0;

    auto e = std::make_unique<orvel::CompressorEngine>();
    e->sampleRate = kRate;
    setting->configure(*e);
    e->Reset();
    const Loop& music = MusicalLoop();
    const long n = static_cast<long>(music.left.size());
    const std::vector<double> zeros(n, 0.0);
    const double* srcL = silence ? zeros.data() : music.left.data();
    const double* srcR = silence ? zeros.data() : music.right.data();
    std::vector<double> keyL(n), keyR(n);
    for (long i = 0; i < n; ++i) keyL[i] = 0.5 * srcL[i], keyR[i] = 0.5 * srcR[i];

    const long frames = static_cast<long>(seconds * kRate) / kBlock * kBlock;
    Measured(*e, path, srcL, srcR, keyL.data(), keyR.data(), n, frames);
    std::printf("%ld\n", frames);
    return 0;
}
