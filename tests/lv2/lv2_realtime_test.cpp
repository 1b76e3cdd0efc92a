// run() never allocates or locks. As the VST 3 real-time test: this executable replaces the
// global operator new and interposes the pthread lock functions for everything in the
// process, the LV2 object loaded through lilv included; counting is armed only around runs.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#include "lv2/instance.h"
#include "tests/lv2/lv2_host.h"

#include "tests/realtime_counters.h"

namespace orvel::test {
namespace {

Position At(int bar) {
    Position p;
    p.bar = bar;
    p.frame = 512 * bar;
    return p;
}

TEST(Lv2RealTime, RunNeverAllocatesOrLocks) {
    allocations = locks = 0;
    std::vector<float> buffers(6 * 8192);
    for (size_t i = 0; i < buffers.size(); ++i) buffers[i] = 0.8f * static_cast<float>(std::sin(0.01 * i));
    float* in[2] = {buffers.data(), buffers.data() + 8192};
    float* key[2] = {buffers.data() + 2 * 8192, buffers.data() + 3 * 8192};
    float* out[2] = {buffers.data() + 4 * 8192, buffers.data() + 5 * 8192};
    int runs = 0;
    // The fifth and sixth tell their largest block, 64 frames; runs beyond it go in pieces.
    const struct {
        const lv2::Plugin* plugin;
        double rate;
        int32_t maxBlock;
    } cases[] = {{&lv2::kStereo, 44100.0, 0},   {&lv2::kStereo, 48000.0, 0},  {&lv2::kStereo, 192000.0, 0},
                 {&lv2::kMono, 48000.0, 0},     {&lv2::kStereo, 48000.0, 64}, {&lv2::kMono, 48000.0, 64},
                 {&lv2::kProStereo, 96000.0, 0}};
    for (const auto& [plugin, rate, maxBlock] : cases) {
        SCOPED_TRACE(testing::Message() << plugin->uri << " max " << maxBlock);
        QueueDraw strip;  // the mixer strip asks for pictures: run() only asks the host to draw
        Lv2Instance lv2(rate, true, *plugin, maxBlock, strip.feature());
        // The UI's view of the instance (instance-access): the core was set up for the promise.
        EXPECT_EQ(static_cast<lv2::Instance*>(lilv_instance_get_handle(lv2.instance()))->Core().GetBlockSize(),
                  maxBlock);
        auto run = [&](uint32_t n, const std::optional<Position>& position = std::nullopt) {
            lv2.Prepare(in, key, out, position);  // the host's part
            armed = true;
            lilv_instance_run(lv2.instance(), n);
            armed = false;
            ++runs;
        };
        for (uint32_t n : {0u, 1u, 64u, 512u, 8192u}) run(n);
        // Every control changed at once, then the transport, the key and bypass.
        for (int round = 0; round < 4; ++round) {
            for (const ParameterDescription& p : kParameters)
                lv2.Control(p.id) =
                    static_cast<float>(p.minValue + (p.maxValue - p.minValue) * ((round + p.id) % 4) / 3);
            lv2.Control(kTimeMode) = 0;
            // The Pro class's lookahead: a new latency, taken in run.
            if (plugin->edition == Edition::kPro) lv2.Control(kLookahead) = 2.5f * static_cast<float>(round + 1);
            run(512, At(round));
            run(512);
        }
        lv2.Control(kSidechainSource) = 1;
        run(1024);
        lv2.KeepKeyUnconnected();
        run(1024);
        lv2.Control(lv2::kEnabled) = 0;
        run(256);
        lv2.Control(lv2::kEnabled) = 1;
        for (int i = 0; i < 200; ++i) run(512, i % 10 == 0 ? std::optional<Position>(At(i)) : std::nullopt);
    }
    EXPECT_GT(runs, 1200);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
}

}  // namespace
}  // namespace orvel::test
