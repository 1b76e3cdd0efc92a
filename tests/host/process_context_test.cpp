/*
 * A Transport is converted to the ProcessContext a plug-in reads, and the tests check that each
 * optional value comes with its validity flag. One table compares the state bits for transports
 * from empty to full, then a full transport is checked value by value.
 */
#include <gtest/gtest.h>

#include "host/process.h"

namespace host {
namespace {

using namespace vst3;
using C = ProcessContext;

// Only what the transport sets is marked valid.
TEST(ProcessContext, FlagsFollowTheTransport) {
    struct Case {
        const char* what;
        Transport transport;
        uint32 state;
    };
    Transport full;
    full.playing = true;
    full.projectTimeSamples = 96000;
    full.tempo = 93.5;
    full.timeSignature = Transport::TimeSignature{7, 8};
    full.projectTimeMusic = 4.25;
    full.barPositionMusic = 3.5;
    Transport tempoOnly;
    tempoOnly.tempo = 140.0;
    Transport playingOnly;
    playingOnly.playing = true;
    const Case cases[] = {
        {"nothing", Transport{}, 0},
        {"tempo only", tempoOnly, C::kTempoValid},
        {"playing only", playingOnly, C::kPlaying},
        {"everything", full,
         C::kPlaying | C::kTempoValid | C::kTimeSigValid | C::kProjectTimeMusicValid | C::kBarPositionValid},
    };
    // The whole state word is compared, so a flag too many fails just like a missing one. The
    // sample rate is expected even where no flag is set.
    for (const Case& c : cases) {
        const ProcessContext context = toProcessContext(c.transport, 44100.0);
        EXPECT_EQ(context.state, c.state) << c.what;
        EXPECT_EQ(context.sampleRate, 44100.0) << c.what;
    }

    // The position stays 96000 at this other sample rate: it is already in samples and is passed
    // on without scaling.
    const ProcessContext context = toProcessContext(full, 48000.0);
    EXPECT_EQ(context.projectTimeSamples, 96000);
    EXPECT_EQ(context.tempo, 93.5);
    EXPECT_EQ(context.timeSigNumerator, 7);
    EXPECT_EQ(context.timeSigDenominator, 8);
    EXPECT_EQ(context.projectTimeMusic, 4.25);
    EXPECT_EQ(context.barPositionMusic, 3.5);
}

}  // namespace
}  // namespace host
