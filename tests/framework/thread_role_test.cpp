// Each core entry says which thread calls it; with the checks on, a host that calls a
// main-thread entry from inside its audio callback, or runs one instance's audio twice at
// once, is caught.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/iplug.h"

namespace iplug {
namespace {

std::vector<std::string> gFailures;
void Record(const char* entry, EThreadRole) { gFailures.push_back(entry); }

class Probe final : public IPlug {
public:
    Probe() : IPlug(Make()) {}
    std::function<void()> insideAudio;

private:
    static Config Make() {
        Config c;
        c.nParams = 1;
        c.channelIOStr = "2-2";
        return c;
    }
    void ProcessFrames(double* const*, double* const*, int, int, bool) override {
        if (insideAudio) insideAudio();
    }
};

struct ThreadRoles : ::testing::Test {
    void SetUp() override {
        wasChecked = thread_role::Checked();
        thread_role::SetChecked(true);
        thread_role::SetFailureHandler(&Record);
        gFailures.clear();
        for (Probe* p : {&a, &b}) ASSERT_EQ(p->SetupProcessing(48000, 64), IPlug::ESetup::kOk);
    }
    void TearDown() override {
        thread_role::SetFailureHandler(nullptr);
        thread_role::SetChecked(wasChecked);
    }
    void Run(Probe& p) {
        float in[2][16] = {}, out[2][16] = {};
        void* ins[2] = {in[0], in[1]};
        void* outs[2] = {out[0], out[1]};
        p.ProcessAudio(ins, outs, 16, false, false);
    }
    bool wasChecked = false;
    Probe a, b;
};

TEST_F(ThreadRoles, MainEntriesFromInsideTheAudioCallbackAreCaught) {
    const struct {
        const char* entry;
        std::function<void(Probe&)> call;
    } cases[] = {
        {"SetParamFromHost", [](Probe& p) { p.SetParamFromHost(0, 0.5); }},
        {"WriteState",
         [](Probe& p) {
             std::vector<uint8_t> s;
             p.WriteState(s);
         }},
        {"ReadBypassState",
         [](Probe& p) {
             p.ReadBypassState({0, 0, 0, 0});
         }},
        {"SetLayout",
         [](Probe& p) {
             p.SetLayout({2, 0, 2});
         }},
        {"StopIdle", [](Probe& p) { p.StopIdle(); }},
    };
    for (const auto& c : cases) {
        gFailures.clear();
        c.call(a);  // from the main thread: fine
        EXPECT_TRUE(gFailures.empty()) << c.entry;
        a.insideAudio = [&] { c.call(a); };
        Run(a);
        a.insideAudio = nullptr;
        EXPECT_EQ(gFailures, std::vector<std::string>{c.entry});
    }
}

TEST_F(ThreadRoles, OneInstancesAudioTwiceAtOnceIsCaughtAnotherInstancesIsNot) {
    a.insideAudio = [&] { Run(b); };
    Run(a);
    EXPECT_TRUE(gFailures.empty()) << "a host may run one instance inside another's callback";
    a.insideAudio = [&] {
        a.insideAudio = nullptr;
        Run(a);
    };
    Run(a);
    EXPECT_EQ(gFailures, std::vector<std::string>{"ProcessAudio"});
    gFailures.clear();
    std::vector<uint8_t> state;
    a.WriteState(state);
    EXPECT_TRUE(gFailures.empty()) << "after the callbacks, the thread is the main thread again";
}

// A host that says which of its threads calls: the checks ask it as well.
struct SaysWhichThread final : thread_role::HostThreads {
    bool main = true, audio = false;
    bool IsMainThread() const override { return main; }
    bool IsAudioThread() const override { return audio; }
};

TEST_F(ThreadRoles, WhatTheHostSaysOfItsThreadsIsAskedToo) {
    SaysWhichThread host;
    a.SetHostThreads(&host);
    const auto failuresOf = [&](bool main, bool audio, const std::function<void()>& call) {
        host.main = main;
        host.audio = audio;
        gFailures.clear();
        call();
        return gFailures;
    };
    const auto writeState = [&] {
        std::vector<uint8_t> s;
        a.WriteState(s);
    };
    using Names = std::vector<std::string>;
    // A main entry on the host's audio thread, outside any callback of ours: a host's reset
    // or flush that reaches main-thread code.
    EXPECT_EQ(failuresOf(false, true, writeState), Names{"WriteState"});
    EXPECT_EQ(failuresOf(true, true, writeState), Names{}) << "a host that processes on its main thread";
    EXPECT_EQ(failuresOf(false, false, writeState), Names{}) << "a thread of ours, such as the idle timer's";
    EXPECT_EQ(failuresOf(true, false, [&] { Run(a); }), Names{"ProcessAudio"});
    EXPECT_EQ(failuresOf(false, true, [&] { Run(a); }), Names{});
    EXPECT_EQ(failuresOf(true, false, [&] { a.ResetProcessing(); }), Names{"ResetProcessing"});
    EXPECT_EQ(failuresOf(false, true, [&] { a.ResetProcessing(); }), Names{});
    EXPECT_EQ(failuresOf(true, false, writeState), Names{});
    // The other instance was told nothing: only what it sees itself counts.
    EXPECT_EQ(failuresOf(false, true, [&] { Run(b); }), Names{});
}

}  // namespace
}  // namespace iplug
