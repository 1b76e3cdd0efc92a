// process() and reset() never allocate or lock. As the VST 3 real-time test: this executable replaces the
// global operator new and interposes the pthread lock functions for everything in the
// process, the CLAP module included; counting is armed only around the plug-in's process.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#include "host/clap_host.h"

#include "tests/realtime_counters.h"

namespace orvel::test {
namespace {

using namespace clap;

TEST(ClapRealTime, ProcessAndResetNeverAllocateOrLock) {
    // Mapped for the whole run: what the libraries the bundle brought in keep for their
    // lifetime would otherwise be reported as leaks of an unknown module when it unloads.
    dlopen(ORVEL_CLAP_BUNDLE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    host::ClapModule module(ORVEL_CLAP_BUNDLE);
    std::vector<float> buffers(6 * 8192);
    for (size_t i = 0; i < buffers.size(); ++i) buffers[i] = 0.8f * static_cast<float>(std::sin(0.01 * i));
    float* in[2] = {buffers.data(), buffers.data() + 8192};
    float* key[2] = {buffers.data() + 2 * 8192, buffers.data() + 3 * 8192};
    float* out[2] = {buffers.data() + 4 * 8192, buffers.data() + 5 * 8192};
    clap_audio_buffer inputs[2] = {{in, nullptr, 2, 0, 0}, {key, nullptr, 2, 0, 0}};
    clap_audio_buffer outputs[1] = {{out, nullptr, 2, 0, 0}};
    clap_event_transport transport{};
    transport.flags = transport::kHasTempo | transport::kHasBeatsTimeline | transport::kIsPlaying;
    transport.tempo = 120;
    int runs = 0;
    for (double rate : {44100.0, 48000.0, 192000.0}) {
        // Calls made here directly, not through the host's own: no thread-check to ask.
        host::ClapHostOffers offers;
        offers.threadCheck = false;
        host::ClapPlugin p(module, "example.brennwald-audio.orvel-comp", offers);
        ASSERT_TRUE(p.activate(rate, 1, 8192));
        host::ClapEvents events, sent;
        auto run = [&](uint32_t n) {
            clap_process process{-1, n, &transport, inputs, outputs, 2, 1, events.input(), sent.output()};
            armed = true;
            p.plugin()->process(p.plugin(), &process);
            armed = false;
            ++runs;
        };
        for (uint32_t n : {1u, 64u, 512u, 8192u}) run(n);
        // Every parameter moved and modulated at once, and bypass, at frames across the block.
        for (int round = 0; round < 8; ++round) {
            events.clear();
            for (uint32_t id = 0; id < p.params().count(p.plugin()) - 1; ++id) {
                clap_param_info info{};
                p.params().get_info(p.plugin(), id + 1, &info);
                events.paramValue(id * 20, info.id,
                                  info.min_value + (info.max_value - info.min_value) * (round % 4) / 3);
                events.paramMod(id * 20 + 1, info.id, (round % 3 - 1) * 5.0);
            }
            events.paramValue(500, 0x10000, round % 2);
            transport.song_pos_beats = static_cast<beattime>(round) * kBeatTimeFactor;
            run(512);
        }
        events.clear();
        for (int i = 0; i < 100; ++i) run(512);
        // A reset between blocks runs on the audio thread too.
        armed = true;
        p.plugin()->reset(p.plugin());
        armed = false;
        run(512);
    }
    EXPECT_GT(runs, 300);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
}

}  // namespace
}  // namespace orvel::test
