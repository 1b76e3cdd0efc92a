// The audio thread never allocates or locks. This executable replaces the global operator
// new and delete with counting ones, and interposes the pthread lock functions (the test
// executable's definitions come before the C library's for every caller in the process,
// the plug-in's static code and the standard library included). Both count only on a thread
// that armed them, and the test arms them only around process() calls, over a scripted run
// that takes every path a host can start from the audio thread.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>

#include "plugin/parameters.h"
#include "tests/plugin/audio_driver.h"

#include "tests/realtime_counters.h"

namespace orvel {
namespace {

TEST(RealTime, ProcessNeverAllocatesOrLocks) {
    AudioDriver host;
    RecordedEditor editor(*host.plugin);
    allocations = locks = 0;
    int blocks = 0;
    auto block = [&](int n, double amplitude) {
        host.Fill(n, amplitude);
        Armed([&] { host.Process(n); });
        ++blocks;
    };
    // Every parameter through the queue, several points each, some at offsets outside the block.
    auto queueEverything = [&](double normalized) {
        for (int id = 0; id < kNumParams; ++id)
            for (int k = 0; k < 3; ++k) host.changes.add(id, 100 * k, std::fmod(normalized + 0.3 * k, 1.0));
        host.changes.add(iplug::kBypassParamId, 0, 0);
    };

    for (const double rate : {48000.0, 44100.0, 96000.0, 192000.0, 22050.0}) {
        ASSERT_TRUE(host.SetUp(rate, 1024)) << rate;
        host.Play(false);
        for (int n : {0, 1, 64, 512, 1024}) block(n, 0.5);

        queueEverything(0.2);
        block(256, 0.9);
        queueEverything(0.7);
        block(0, 0);  // a parameter flush

        // Far more points than the core keeps room for: each parameter still ends on its last.
        for (int id = 0; id < kNumParams; ++id)
            for (int k = 0; k < 40; ++k) host.changes.add(id, 6 * k, k == 39 ? 0.25 : std::fmod(0.37 * k, 1.0));
        block(256, 0.9);
        for (int id = 0; id < kNumParams; ++id) {
            const iplug::IParam& p = *host.plugin->GetParam(id);
            EXPECT_EQ(p.Value(), p.Constrain(p.FromNormalized(0.25))) << rate << ": parameter " << id;
        }

        // Editor-only settings, the type and the preset menu, pressed between blocks.
        editor.Draw();
        for (int id : {101, 100, 700, 701, 25, 17}) editor.Click(id);
        block(256, 0.5);

        // Transport starts and stops, then a Learn pass over five seconds of playing.
        for (int i = 0; i < 40; ++i) {
            if (i % 10 == 0) host.Play(i % 20 == 0);
            block(512, 0.8);
        }
        host.Play(true);
        block(512, 0.8);  // the start resets the engine, which would end a pass
        editor.Draw();
        ASSERT_TRUE(editor.Click(500));
        for (int i = 0; i < static_cast<int>(5 * rate / 512); ++i) block(512, 0.8);
        EXPECT_EQ(host.plugin->Engine().learnState, 2) << rate << ": the pass ended with a threshold";
        host.plugin->OnIdle();  // the learned threshold goes to the host

        // Bypass on and off.
        host.changes.add(iplug::kBypassParamId, 10, 1);
        block(512, 0.5);
        host.changes.add(iplug::kBypassParamId, 10, 0);
        block(512, 0.5);
    }
    EXPECT_GT(blocks, 2000);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
}

// The Pro class with lookahead: the delay line was sized at construction for the longest
// lookahead at the highest rate, so no rate, block or bypass switch allocates.
TEST(RealTime, LookaheadNeverAllocatesOrLocks) {
    AudioDriver host(Edition::kPro);
    allocations = locks = 0;
    for (const double rate : {44100.0, 192000.0, 768000.0}) {
        host.face->setParamNormalized(kLookahead, 1.0);  // 10 ms
        ASSERT_TRUE(host.SetUp(rate, 4096)) << rate;
        ASSERT_EQ(host.face->getLatencySamples(), static_cast<vst3::uint32>(std::lround(rate / 100))) << rate;
        for (int i = 0; i < 40; ++i) {
            if (i % 8 == 3) host.changes.add(iplug::kBypassParamId, 17, i % 16 == 3 ? 1 : 0);
            host.Fill(1 + 97 * i, 0.9);
            Armed([&] { host.Process(1 + 97 * i); });
        }
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
}

}  // namespace
}  // namespace orvel
