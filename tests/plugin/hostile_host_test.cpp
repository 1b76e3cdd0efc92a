// The built bundle driven by a host that sends everything it should not: values outside every
// range by both parameter paths, odd block sizes and buffers, refused rates, positions no song
// reaches and bursts of garbage audio. Nothing may crash, and the audio must stay finite and
// come back as if nothing had happened.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bundle_fixture.h"
#include "host/parameter_changes.h"
#include "plugin/parameters.h"

namespace orvel {
namespace {

using namespace vst3;
using test::MakeInstance;

// Comparing anything with kNaN gives false, so the range checks below are written to pass only
// when the comparison holds. That way a NaN counts as a failure.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kRate = 48000;
// Listed by hand next to the ordinary ids, because the loops from 0 to kNumParams do not reach it.
constexpr ParamID kBypass = 0x10000;

// One process() call built by hand, so that sizes and pointers the host class refuses reach
// the plug-in: null pointers stand for a missing bus or channel list.
template <class Sample>
tresult RawProcess(host::Plugin& p, int32 numSamples, Sample** main, Sample** key, Sample** out,
                   IParameterChanges* changes = nullptr, ProcessContext* context = nullptr) {
    // Index 0 is the programme and index 1 the key, each declared with two channels and no silence
    // flags. These structs live on the stack and the call only borrows them, so their pointers
    // hold only until process() returns.
    AudioBusBuffers in[2] = {{2, 0, {}}, {2, 0, {}}};
    AudioBusBuffers outBus{2, 0, {}};
    // The 32 and 64 bit channel pointers share storage in AudioBusBuffers, so only the member
    // matching Sample is written, and symbolicSampleSize below must agree with it.
    if constexpr (sizeof(Sample) == 8) {
        in[0].channelBuffers64 = main;
        in[1].channelBuffers64 = key;
        outBus.channelBuffers64 = out;
    } else {
        in[0].channelBuffers32 = main;
        in[1].channelBuffers32 = key;
        outBus.channelBuffers32 = out;
    }
    // Zeroing the struct leaves every field not set below, such as events and output parameter
    // changes, as a null pointer.
    ProcessData d{};
    d.processMode = kRealtime;
    d.symbolicSampleSize = sizeof(Sample) == 8 ? kSample64 : kSample32;
    d.numSamples = numSamples;
    // Either pointer is enough to declare both input buses. With a programme and no key, the
    // plug-in sees a second bus of two channels whose channel list is null. With neither, it sees
    // no input buses at all.
    d.numInputs = main || key ? 2 : 0;
    d.inputs = main || key ? in : nullptr;
    d.numOutputs = out ? 1 : 0;
    d.outputs = out ? &outBus : nullptr;
    d.inputParameterChanges = changes;
    d.processContext = context;
    return p.processor()->process(d);
}

// Two equal channels of a 1 kHz sine, or silence at the default amplitude. ptrs points into this
// object's own vectors, so pass it by reference: a copy would still point at the samples of the
// original.
template <class Sample>
struct Stereo {
    std::vector<Sample> l, r;
    Sample* ptrs[2];
    explicit Stereo(size_t n, double amplitude = 0) : l(n), r(n) {
        // One period is 48 samples at kRate, so index 12 holds the positive peak, equal to
        // amplitude.
        for (size_t i = 0; i < n; ++i)
            l[i] = r[i] = static_cast<Sample>(amplitude * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / kRate));
        ptrs[0] = l.data();
        ptrs[1] = r.data();
    }
    Sample** channels() { return ptrs; }
    bool finiteWithin(double limit) const {
        // The test is negated instead of asking for a value above the limit, because a NaN fails
        // every comparison and must end up here as false. A buffer of zero frames passes.
        for (size_t i = 0; i < l.size(); ++i)
            if (!(std::fabs(l[i]) <= limit && std::fabs(r[i]) <= limit)) return false;
        return true;
    }
};

// An instance with its Aux bus active, detecting from the key when `external`.
std::unique_ptr<host::Plugin> KeyedInstance(int32 sampleSize, bool external = true) {
    auto p = MakeInstance();
    // Parameter and bus are set before start(), and the Aux bus is activated even when the
    // detector listens to the programme. Both variants therefore run with the same bus layout.
    p->setParamNormalized(kSidechainSource, external ? 1 : 0);
    p->activateBus(kAudio, kInput, 1, true);
    p->start(kRate, 8192, sampleSize);
    host::ParameterChanges changes;  // the source switch arrives with the audio
    changes.add(kSidechainSource, 0, external ? 1 : 0);
    // A call with zero frames and no buses delivers only the parameter change, so the source is
    // already switched when the first real block arrives. Its sample type has to match the size
    // given to start().
    if (sampleSize == kSample64)
        RawProcess<double>(*p, 0, nullptr, nullptr, nullptr, &changes);
    else
        RawProcess<float>(*p, 0, nullptr, nullptr, nullptr, &changes);
    return p;
}

// Renders 1 kHz at -6 dBFS through `p`, with `junk` in place of the programme (or of the key)
// from `from` for `count` frames.
template <class Sample>
std::vector<Sample> RenderWithJunk(host::Plugin& p, bool inKey, long frames, long from, long count, double junk,
                                   bool alternate, int block = 480) {
    // Programme and key start as the same tone, so only the junk tells them apart. The caller must
    // keep from + count within frames, as the writes below are not bounds checked; a count of 0
    // gives an undisturbed render.
    Stereo<Sample> in(frames, 0.5), key(frames, 0.5), out(frames);
    Stereo<Sample>& target = inKey ? key : in;
    // The sign follows the absolute frame index: even frames get junk and odd ones -junk, on both
    // channels alike.
    for (long i = from; i < from + count; ++i)
        target.l[i] = target.r[i] = static_cast<Sample>(alternate && (i & 1) ? -junk : junk);
    // The last block takes what is left: 1000 frames in blocks of 480 would go out as 480, 480 and
    // 40.
    for (long start = 0; start < frames; start += block) {
        const int32 n = static_cast<int32>(std::min<long>(block, frames - start));
        Sample* m[2] = {in.l.data() + start, in.r.data() + start};
        Sample* k[2] = {key.l.data() + start, key.r.data() + start};
        Sample* o[2] = {out.l.data() + start, out.r.data() + start};
        RawProcess<Sample>(p, n, m, k, o);
    }
    // Both channels get identical input, and only the left output is returned for comparison.
    return out.l;
}

// ---- Parameters ---------------------------------------------------------------------------

template <class Sample>
void ParameterValuesStayInRange(int32 sampleSize) {
    // Besides the plainly invalid values there are edge cases: 1e-310 is a subnormal double, -0.0
    // still satisfies n >= 0, and 1e300 is finite as a double but too large for a float.
    const double values[] = {kNaN, kInf, -kInf, -1, 2, 1e-310, -0.0, 1e300, -1e300};
    // For the block of 256 frames used below, 0 and 255 are the first and last valid offsets and
    // 256 is the first one past the end.
    const int32 offsets[] = {-5, 0, 255, 256, 1 << 30, INT_MIN, INT_MAX};
    // kNumParams is the first id after the ordinary range, and 0xFFFFFFFF is the value VST3
    // reserves for no parameter. Reading back such ids must also give something from 0 to 1.
    std::vector<ParamID> ids{kBypass, kNumParams, 0x7FFFFFFF, 0xFFFFFFFF};
    for (ParamID id = 0; id < kNumParams; ++id) ids.push_back(id);

    auto p = MakeInstance();
    ASSERT_EQ(p->start(kRate, 256, sampleSize), kResultOk);
    auto inRange = [&](const std::string& how) {
        for (ParamID id : ids) {
            const double n = p->paramNormalized(id);
            EXPECT_TRUE(n >= 0 && n <= 1) << how << ": id " << id << " reads " << n;
        }
    };
    // One instance takes all the values in turn, so state spoiled by one of them would also show
    // in the rounds after it.
    for (double v : values) {
        for (ParamID id : ids) p->setParamNormalized(id, v);
        inRange("setParamNormalized " + std::to_string(v));
        // The second path: every id gets one point at each offset, all carrying the same value,
        // delivered with a block of audio.
        host::ParameterChanges changes;
        for (ParamID id : ids)
            for (int32 offset : offsets) changes.add(id, offset, v);
        Stereo<Sample> in(256, 0.5), out(256);
        EXPECT_EQ(RawProcess<Sample>(*p, 256, in.channels(), nullptr, out.channels(), &changes), kResultOk);
        EXPECT_TRUE(out.finiteWithin(1.0)) << "queued " << v;
        inRange("queued " + std::to_string(v));
    }
}

TEST(HostileHost, ParameterValuesOutsideEveryRange32) { ParameterValuesStayInRange<float>(kSample32); }
TEST(HostileHost, ParameterValuesOutsideEveryRange64) { ParameterValuesStayInRange<double>(kSample64); }

// Queues of many points at random offsets, out of order and out of the block, more points than
// frames, bypass among them: the audio stays finite, every value in range, and each parameter
// ends the block at its queue's last value.
template <class Sample>
void ManyPointQueues(int32 sampleSize) {
    auto p = MakeInstance();
    ASSERT_EQ(p->start(kRate, 512, sampleSize), kResultOk);
    // The fixed seed makes each run draw the same sequence, so a failing block number can be
    // reproduced. The low bits of this kind of generator repeat quickly, hence the shift that
    // drops eight of them.
    uint32_t rng = 99;
    auto next = [&rng] {
        rng = rng * 1664525u + 1013904223u;
        return rng >> 8;
    };
    const ParamID moving[] = {kThreshold, kOutputLevel, kMix, kColor, kRatio, kType, kBypass};
    for (int block = 0; block < 60; ++block) {
        const int32 n = static_cast<int32>(1 + next() % 512);
        // Blocks 9, 19 and so on up to 59 get 20000 points per parameter, far more than their 512
        // frames at most. The others get 0 to 299, and 0 leaves a queue that exists but is empty.
        const int points = block % 10 == 9 ? 20000 : static_cast<int>(next() % 300);
        host::ParameterChanges changes;
        int32 index = 0;
        for (ParamID id : moving) {
            IParamValueQueue* queue = changes.addParameterData(id, index);
            for (int k = 0; k < points; ++k) {
                // Offsets run from -4 to 2n + 3: with n = 100 that is -4 to 203, where only 0 to
                // 99 lie in the block. The cast comes before the subtraction so that the result
                // can be negative.
                const int32 offset = static_cast<int32>(next() % (2 * n + 8)) - 4;
                // Bypass mostly off, so that the engine runs through most blocks.
                const double value = id == kBypass ? (next() % 8 == 0 ? 1.0 : 0.0) : (next() % 1001) / 1000.0;
                // Points 13, 110, 207 and so on are NaN. Point 0 never is, so a queue with any
                // points holds at least one real value for the check below to find.
                queue->addPoint(offset, k % 97 == 13 ? kNaN : value, index);
            }
        }
        Stereo<Sample> in(n, 0.9), out(n);
        ASSERT_EQ(RawProcess<Sample>(*p, n, in.channels(), nullptr, out.channels(), &changes), kResultOk);
        ASSERT_TRUE(out.finiteWithin(1.0)) << "block " << block;
        for (ParamID id : moving) {
            const double v = p->paramNormalized(id);
            ASSERT_TRUE(v >= 0 && v <= 1) << "id " << id << " block " << block;
            // An empty queue sets no new end value, so there is nothing to compare in that case.
            if (id == kThreshold && points > 0) {
                // The host's queue keeps ascending offsets: its last point is the block's end value.
                const auto& queue = changes.find(id)->points();
                // Walking back past NaN points states the expectation that they are ignored: the
                // last real number in the queue is the one that counts.
                for (auto it = queue.rbegin(); it != queue.rend(); ++it)
                    if (!std::isnan(it->value)) {
                        // The expected value goes to plain units and back, so whatever the
                        // controller's mapping does to it is included in the comparison. The
                        // tolerance equals one step of the thousandths drawn above.
                        EXPECT_NEAR(v,
                                    p->controller()->plainParamToNormalized(
                                        id, p->controller()->normalizedParamToPlain(id, it->value)),
                                    1e-3)
                            << "block " << block;
                        break;
                    }
            }
        }
    }
}

TEST(HostileHost, ManyPointQueuesAtRandomOffsets32) { ManyPointQueues<float>(kSample32); }
TEST(HostileHost, ManyPointQueuesAtRandomOffsets64) { ManyPointQueues<double>(kSample64); }

// ---- Blocks, buffers, rates ---------------------------------------------------------------

TEST(HostileHost, BlockSizesUpToAndBeyondTheSetUpMaximum) {
    // The first setup goes one frame over its maximum; the second goes from one over, 65 against
    // 64, to more than a thousand times as much. Such blocks must still be processed in full and
    // return kResultOk.
    const struct {
        int32 maxBlock;
        int32 sizes[9];
    } setups[] = {
        {8192, {0, 1, 2, 7, 511, 4096, 8191, 8192, 8193}},
        {64, {0, 1, 63, 64, 65, 512, 8192, 20000, 100000}},
    };
    for (int32 sampleSize : {kSample32, kSample64}) {
        for (const auto& s : setups) {
            auto p = MakeInstance();
            ASSERT_EQ(p->start(kRate, s.maxBlock, sampleSize), kResultOk);
            // The sizes run in order on one instance, so an oversized block is followed by others
            // that have to cope with what it left behind. At size 0 the finite check passes
            // trivially and the return code is what counts.
            for (int32 n : s.sizes) {
                SCOPED_TRACE(testing::Message() << "bits " << (sampleSize == kSample64 ? 64 : 32) << " max "
                                                << s.maxBlock << " block " << n);
                bool finite;
                if (sampleSize == kSample64) {
                    // Key channels are handed over although this test never activates the second
                    // input bus.
                    Stereo<double> in(n, 0.9), key(n, 0.9), out(n);
                    ASSERT_EQ(RawProcess<double>(*p, n, in.channels(), key.channels(), out.channels()), kResultOk);
                    finite = out.finiteWithin(1.0);
                } else {
                    Stereo<float> in(n, 0.9), key(n, 0.9), out(n);
                    ASSERT_EQ(RawProcess<float>(*p, n, in.channels(), key.channels(), out.channels()), kResultOk);
                    finite = out.finiteWithin(1.0);
                }
                EXPECT_TRUE(finite);
            }
        }
    }
}

TEST(HostileHost, NullBuffers) {
    for (int32 sampleSize : {kSample32, kSample64}) {
        auto p = MakeInstance();
        ASSERT_EQ(p->start(kRate, 512, sampleSize), kResultOk);
        host::ParameterChanges changes;
        changes.add(kOutputLevel, 0, 0.0);
        // These lists exist, but both of their channel pointers are null.
        float* nullChannels32[2] = {nullptr, nullptr};
        double* nullChannels64[2] = {nullptr, nullptr};
        const struct {
            int32 frames;
            bool buses, channelLists;
        } cases[] = {
            {0, false, false},   {0, true, false},   {0, true, true},   {-1, true, true},
            {512, false, false}, {512, true, false}, {512, true, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "frames " << c.frames << " buses " << c.buses << " lists " << c.channelLists);
            tresult r;
            if (sampleSize == kSample64) {
                double** list = c.channelLists ? nullChannels64 : nullptr;
                r = c.buses ? RawProcess<double>(*p, c.frames, list, list, list, &changes)
                            : RawProcess<double>(*p, c.frames, nullptr, nullptr, nullptr, &changes);
            } else {
                float** list = c.channelLists ? nullChannels32 : nullptr;
                r = c.buses ? RawProcess<float>(*p, c.frames, list, list, list, &changes)
                            : RawProcess<float>(*p, c.frames, nullptr, nullptr, nullptr, &changes);
            }
            EXPECT_EQ(r, kResultOk);
            EXPECT_EQ(p->paramNormalized(kOutputLevel), 0.0) << "the changes still land";
        }
        // And the instance works on.
        Stereo<float> in(512, 0.5), out(512);
        // Ordinary audio on the same instance afterwards shows that the calls above left it
        // usable.
        Stereo<double> in64(512, 0.5), out64(512);
        if (sampleSize == kSample64)
            RawProcess<double>(*p, 512, in64.channels(), nullptr, out64.channels());
        else
            RawProcess<float>(*p, 512, in.channels(), nullptr, out.channels());
        EXPECT_TRUE(sampleSize == kSample64 ? out64.finiteWithin(1.0) : out.finiteWithin(1.0));
    }
}

TEST(HostileHost, RefusedRatesLeaveTheInstanceAsItWas) {
    // The last two rates lie a tenth of a hertz below 8000 and above 768000, so refusal is
    // required right up close to those figures. Any result other than kResultOk counts as refused.
    const double rates[] = {0, -48000, kNaN, kInf, -kInf, 1e12, 1, 7999.9, 768000.1};
    auto fresh = MakeInstance();
    for (double rate : rates) EXPECT_NE(fresh->setupProcessing(rate, 512), kResultOk) << rate;
    // Never set up for a usable rate: the audio passes untouched.
    Stereo<float> in(512, 0.9), out(512);
    ASSERT_EQ(RawProcess<float>(*fresh, 512, in.channels(), nullptr, out.channels()), kResultOk);
    // An exact comparison: passing through means the same sample values, with no gain or rounding
    // applied.
    EXPECT_EQ(out.l, in.l);

    // Set up, then offered bad rates: it goes on exactly like a twin that never was.
    auto a = MakeInstance();
    auto b = MakeInstance();
    a->start(kRate, 512);
    b->start(kRate, 512);
    // The rates are offered after start(), so a refusal must not disturb an instance that is
    // already running.
    for (double rate : rates) EXPECT_NE(a->setupProcessing(rate, 512), kResultOk) << rate;
    // With a count of 0 both renders are the plain tone, ten blocks of 480 frames, and must match
    // sample for sample.
    EXPECT_EQ(RenderWithJunk<float>(*a, false, 4800, 0, 0, 0, false),
              RenderWithJunk<float>(*b, false, 4800, 0, 0, 0, false));
}

// ---- Transport ----------------------------------------------------------------------------

TEST(HostileHost, PositionsTemposAndMetresNoSongHas) {
    // Each list ends with an ordinary value, so a bad position also meets a normal tempo and
    // metre, and the other way round. The loops make 8 x 7 x 5 x 2 = 560 blocks for each sample
    // size, all on one instance.
    const double positions[] = {kNaN, kInf, -kInf, 1.4e14, 1e15, 1e300, -1e300, 0};
    const double tempos[] = {kNaN, kInf, 0, -120, 1e300, 1e-300, 120};
    const int32 metres[][2] = {{0, 0}, {-3, 4}, {7, 0}, {INT_MAX, 1}, {4, 4}};
    for (int32 sampleSize : {kSample32, kSample64}) {
        auto p = MakeInstance();
        ASSERT_EQ(p->start(kRate, 256, sampleSize), kResultOk);
        long blocks = 0;
        for (double pos : positions)
            for (double tempo : tempos)
                for (const auto& m : metres)
                    for (bool playing : {true, false}) {
                        ProcessContext ctx{};
                        // The valid flags claim that tempo, metre and position are meaningful;
                        // without them a plug-in may ignore the fields and the values would test
                        // nothing.
                        ctx.state = (playing ? uint32(ProcessContext::kPlaying) : 0u) | ProcessContext::kTempoValid |
                                    ProcessContext::kTimeSigValid | ProcessContext::kProjectTimeMusicValid;
                        ctx.sampleRate = kRate;
                        ctx.tempo = tempo;
                        ctx.projectTimeMusic = pos;
                        ctx.timeSigNumerator = m[0];
                        ctx.timeSigDenominator = m[1];
                        bool finite;
                        if (sampleSize == kSample64) {
                            Stereo<double> in(256, 0.9), out(256);
                            RawProcess<double>(*p, 256, in.channels(), nullptr, out.channels(), nullptr, &ctx);
                            finite = out.finiteWithin(1.0);
                        } else {
                            Stereo<float> in(256, 0.9), out(256);
                            RawProcess<float>(*p, 256, in.channels(), nullptr, out.channels(), nullptr, &ctx);
                            finite = out.finiteWithin(1.0);
                        }
                        // Despite its name this counts only the blocks that failed, so the
                        // expected total is 0.
                        blocks += !finite;
                        if (!finite)
                            ADD_FAILURE() << "position " << pos << " tempo " << tempo << " metre " << m[0] << "/"
                                          << m[1] << " playing " << playing;
                    }
        EXPECT_EQ(blocks, 0);
    }
}

// ---- Garbage audio ------------------------------------------------------------------------

template <class Sample>
void BurstsRecover(int32 sampleSize) {
    // The two finite bursts flip sign on every sample, which puts them at half the sample rate.
    const struct {
        double value;
        bool alternate;
        const char* name;
    } bursts[] = {
        {kNaN, false, "NaN"},   {kInf, false, "+Inf"},  {-kInf, false, "-Inf"},
        {1e30, true, "+-1e30"}, {1e10, true, "+-1e10"},
    };
    // Release falls back to 200 ms without a host tempo: back within 0.5 dB 300 ms after.
    const long from = 48000, count = 2400, frames = 96000, settled = from + count + 14400, window = 480;
    for (bool inKey : {false, true}) {
        // The junk goes to whichever signal the detector listens to: inKey also selects the
        // external source. The clean render uses the same setup, so the burst is the only
        // difference.
        auto freshInstance = KeyedInstance(sampleSize, inKey);
        const auto clean = RenderWithJunk<Sample>(*freshInstance, inKey, frames, from, 0, 0, false);
        for (const auto& b : bursts) {
            // A new instance for each burst keeps one kind of garbage from influencing the result
            // of the next.
            auto p = KeyedInstance(sampleSize, inKey);
            const auto hit = RenderWithJunk<Sample>(*p, inKey, frames, from, count, b.value, b.alternate);
            double worst = 0, sumHit = 0, sumClean = 0;
            long bad = 0;
            for (long i = 0; i < frames; ++i) {
                // Written so that NaN counts as bad. It covers the whole render, including the
                // burst itself and the recovery time that the level check skips.
                bad += !(std::fabs(hit[i]) <= 1);
                if (i < settled) continue;
                sumHit += double(hit[i]) * hit[i];
                sumClean += double(clean[i]) * clean[i];
                if ((i - settled) % window == window - 1) {
                    // Sums of squares are power, hence the factor 10: a window with 12 percent
                    // more power than the clean one reads about 0.5 dB. The sums restart
                    // afterwards, so a short deviation is not averaged away over the rest of the
                    // render.
                    worst = std::max(worst, std::fabs(10 * std::log10(sumHit / sumClean)));
                    sumHit = sumClean = 0;
                }
            }
            EXPECT_EQ(bad, 0) << b.name << (inKey ? " in the key" : " in the programme");
            EXPECT_LT(worst, 0.5) << b.name << (inKey ? " in the key" : " in the programme");
        }
    }
}

TEST(HostileHost, BurstsOfGarbageLeaveNoTrace32) { BurstsRecover<float>(kSample32); }
TEST(HostileHost, BurstsOfGarbageLeaveNoTrace64) { BurstsRecover<double>(kSample64); }

// One bad sample is a silent one: bit for bit the output of an instance that got 0 there.
template <class Sample>
void OneBadSample(int32 sampleSize) {
    // 1e30 is finite, yet it is expected to be replaced by silence just as NaN and infinity are.
    const double bad[] = {kNaN, kInf, -kInf, 1e30, -1e30};
    // Frame 1000 falls inside the third block, at offset 40, where the tone is at about -0.43. The
    // zero in the reference is therefore a real change to the signal.
    const long frames = 4800, at = 1000;
    for (bool inKey : {false, true}) {
        auto ref = KeyedInstance(sampleSize, inKey);
        const auto silent = RenderWithJunk<Sample>(*ref, inKey, frames, at, 1, 0, false);
        for (double v : bad) {
            auto p = KeyedInstance(sampleSize, inKey);
            const auto hit = RenderWithJunk<Sample>(*p, inKey, frames, at, 1, v, false);
            // Vector equality is exact, and since NaN never equals itself, a NaN reaching the
            // output would fail here too.
            EXPECT_EQ(hit, silent) << v << (inKey ? " in the key" : " in the programme");
        }
    }
}

TEST(HostileHost, OneBadSampleIsASilentOne32) { OneBadSample<float>(kSample32); }
TEST(HostileHost, OneBadSampleIsASilentOne64) { OneBadSample<double>(kSample64); }

}  // namespace
}  // namespace orvel
