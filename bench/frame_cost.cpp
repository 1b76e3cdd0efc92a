// Runs one setting of engine_cases.h through one path for a number of seconds of audio, for
// callgrind to count the instructions: wall-clock figures wander on a shared machine, these do
// not. Only Measured() is counted (bench/instructions.sh passes --toggle-collect=Measured*).
//   orvel_frame_cost SETTING block|sample|block-silence|sample-silence [SECONDS]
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
[[gnu::noinline]] void Measured(orvel::CompressorEngine& e, bool block, const double* srcL, const double* srcR,
                                const double* keyL, const double* keyR, long n, long frames) {
    double L[kBlock], R[kBlock];
    long pos = 0;
    for (long done = 0; done < frames; done += kBlock) {
        e.BeginBlock(kBlock);
        std::copy_n(srcL + pos, kBlock, L);
        std::copy_n(srcR + pos, kBlock, R);
        if (block) {
            orvel::ProcessBlock(e, L, R, keyL + pos, keyR + pos, kBlock);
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
        std::fprintf(stderr, "usage: orvel_frame_cost SETTING block|sample[-silence] [SECONDS]\n");
        return 2;
    }
    const Setting* setting = nullptr;
    for (const Setting& s : kSettings)
        if (std::strcmp(s.name, argv[1]) == 0) setting = &s;
    const std::string path = argv[2];
    if (!setting || (path.rfind("block", 0) != 0 && path.rfind("sample", 0) != 0)) {
        std::fprintf(stderr, "orvel_frame_cost: unknown setting or path\n");
        return 2;
    }
    const bool block = path.rfind("block", 0) == 0;
    const bool silence = path.find("-silence") != std::string::npos;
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
    Measured(*e, block, srcL, srcR, keyL.data(), keyR.data(), n, frames);
    std::printf("%ld\n", frames);
    return 0;
}
