// The module as a host sees it: loaded from the built bundle through our host.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "bundle_fixture.h"
#include "host/parameter_changes.h"
#include "plugin/parameters.h"
#include "vst3/gain_reduction_info.h"
#include "vst3/memory_stream.h"

namespace orvel {
namespace {

using namespace vst3;
using test::MakeInstance;

// Expected strings and identifiers are written out as literals, not taken from constants shared
// with the plug-in, so a change on the plug-in's side fails the test instead of moving both sides
// of the comparison together.
TEST(Bundle, FactoryAndClassInformation) {
    const host::Module& m = test::BundleModule();
    const host::FactoryInfo f = m.factoryInfo();
    EXPECT_EQ(f.vendor, "Brennwald");
    EXPECT_EQ(f.flags, PFactoryInfo::kUnicode);
    EXPECT_FALSE(f.url.empty());
    const auto classes = m.classes();
    // ASSERT rather than EXPECT: with fewer than two classes the indexing below would read past
    // the end of the vector.
    ASSERT_EQ(classes.size(), 2u);
    // The full edition beside the narrow class, with its own identifier.
    EXPECT_EQ(classes[1].name, "Orvel-comp Pro");
    EXPECT_EQ(classes[1].subCategories, "Fx|Dynamics");
    EXPECT_EQ(classes[1].cid.toString(), "5B1C93A461D04E2B426E77644F764350");
    const host::ClassInfo& c = classes[0];
    EXPECT_EQ(c.category, "Audio Module Class");
    EXPECT_EQ(c.subCategories, "Fx|Dynamics");
    EXPECT_EQ(c.name, "Orvel-comp");
    EXPECT_EQ(c.version, "1.0.0");
    EXPECT_EQ(c.sdkVersion, "VST 3.8.1");
    EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(c.classFlags, 2u);
    // The class leaves its own vendor empty, so the vendor checked on the factory above is the one
    // a host has to show.
    EXPECT_EQ(c.vendor, "");
    EXPECT_EQ(c.cid.toString(), "F2AEE70D00DE4F4E426E77644F764370");
    // On Windows the same words lay out COM-style.
    const TuidBytes com = tuidBytes(TuidOrder::kCom, {0xF2AEE70D, 0x00DE4F4E, 0x426E7764, 0x4F764370});
    // The first word is stored as one little-endian 32-bit number, F2AEE70D becoming 0D E7 AE F2.
    // The second is two little-endian 16-bit halves, 00DE and 4F4E becoming DE 00 and 4E 4F. The
    // last two words keep their written byte order.
    const TuidBytes expected = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                0x42, 0x6E, 0x77, 0x64, 0x4F, 0x76, 0x43, 0x70};
    EXPECT_EQ(com, expected);
}

// The first part looks at a new instance before any arrangement was requested: both inputs already
// exist, and of the two only the main one is active by default. The later parts change the
// arrangements of that same instance.
TEST(Bundle, BusesArrangementsAndLatency) {
    auto p = MakeInstance();
    EXPECT_TRUE(p->isSingleComponent());
    EXPECT_EQ(p->latencySamples(), 0u);
    const auto in = p->buses(kAudio, kInput);
    const auto out = p->buses(kAudio, vst3::kOutput);
    ASSERT_EQ(in.size(), 2u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(in[0].name, "Main");
    EXPECT_EQ(in[0].channelCount, 2);
    // Masking with the one bit leaves the other flags free; only the default-active bit decides.
    EXPECT_EQ(in[0].flags & BusInfo::kDefaultActive, BusInfo::kDefaultActive);
    EXPECT_EQ(in[1].name, "Aux");
    EXPECT_EQ(in[1].busType, kAux);
    EXPECT_EQ(in[1].flags & BusInfo::kDefaultActive, 0u);
    EXPECT_EQ(out[0].name, "Output");
    EXPECT_TRUE(p->buses(kEvent, kInput).empty());

    // Stereo, mono and mono to stereo, each with a stereo, mono or no key; a refused
    // arrangement leaves the last one in place, and the buses report what was chosen.
    using namespace SpeakerArr;
    // The rows depend on their order, because one instance runs through them all and each starts
    // from what the last accepted row left. The third row is refused and so still shows the mono
    // buses of the second. The last row names no key and is accepted, and the key stays mono from
    // the row before it. Inserting or moving a row means working out the last three columns again
    // for those after it.
    const struct {
        std::vector<SpeakerArrangement> in, out;
        tresult expected;
        SpeakerArrangement main, key, output;  // the buses afterwards
    } cases[] = {
        {{kStereo, kStereo}, {kStereo}, kResultTrue, kStereo, kStereo, kStereo},
        {{kMono, kMono}, {kMono}, kResultTrue, kMono, kMono, kMono},
        {{kStereo}, {kMono}, kResultFalse, kMono, kMono, kMono},
        {{kMono, kEmpty}, {kStereo}, kResultTrue, kMono, kEmpty, kStereo},
        {{k51}, {k51}, kResultFalse, kMono, kEmpty, kStereo},
        {{kStereo}, {kStereo, kStereo}, kResultFalse, kMono, kEmpty, kStereo},
        {{kMono, kStereo}, {kStereo}, kResultTrue, kMono, kStereo, kStereo},
        {{kStereo, kMono}, {kStereo}, kResultTrue, kStereo, kMono, kStereo},
        {{kStereo}, {kStereo}, kResultTrue, kStereo, kMono, kStereo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.in.size() << " inputs, first " << c.in[0] << ", expected " << c.expected);
        EXPECT_EQ(p->setBusArrangements(c.in, c.out), c.expected);
        EXPECT_EQ(p->busArrangement(kInput, 0), c.main);
        EXPECT_EQ(p->busArrangement(kInput, 1), c.key);
        EXPECT_EQ(p->busArrangement(vst3::kOutput, 0), c.output);
        const auto buses = p->buses(kAudio, kInput);
        // The number of input buses stays at two even when the key is kEmpty; the Aux bus then
        // remains in the list with the channel count of an empty arrangement.
        ASSERT_EQ(buses.size(), 2u);
        EXPECT_EQ(buses[0].channelCount, getChannelCount(c.main));
        EXPECT_EQ(buses[1].channelCount, getChannelCount(c.key));
        EXPECT_EQ(p->buses(kAudio, vst3::kOutput)[0].channelCount, getChannelCount(c.output));
    }

    const auto needs = p->processContextRequirements();
    ASSERT_TRUE(needs.has_value());
    using R = IProcessContextRequirements;
    // Compared for equality and not as a mask, so a requirement added by the plug-in fails this as
    // surely as one that was dropped.
    EXPECT_EQ(*needs, R::kNeedProjectTimeMusic | R::kNeedTempo | R::kNeedTimeSignature | R::kNeedTransportState);
    EXPECT_TRUE(p->canProcessSampleSize(kSample32));
    EXPECT_TRUE(p->canProcessSampleSize(kSample64));
}

// Everything is asked through the component's queryInterface, which is how a host reaches the
// controller of a single component as well.
TEST(Bundle, InterfacesAnsweredAndRefused) {
    auto p = MakeInstance();
    FUnknown* c = p->component();
    const FUID answered[] = {
        FUnknown::iid,          IPluginBase::iid,      IComponent::iid, IAudioProcessor::iid,
        IEditController::iid,   IEditController2::iid, IUnitInfo::iid,  IProcessContextRequirements::iid,
        IGainReductionInfo::iid};
    for (const FUID& iid : answered) {
        // A successful query hands over a reference, so each pointer is released in the same pass.
        // Starting from null lets the ASSERT show that the call really wrote a pointer.
        void* obj = nullptr;
        EXPECT_EQ(c->queryInterface(iid, &obj), kResultOk) << iid.toString();
        ASSERT_NE(obj, nullptr);
        static_cast<FUnknown*>(obj)->release();
    }
    const FUID refused[] = {IConnectionPoint::iid, IPluginFactory::iid, IBStream::iid, IPlugView::iid};
    for (const FUID& iid : refused) {
        // The pointer starts as a non-null dummy, so the null check below proves that a refused
        // query clears the output and does not merely leave it untouched.
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(c->queryInterface(iid, &obj), kNoInterface) << iid.toString();
        EXPECT_EQ(obj, nullptr);
    }
    // The same controller pointer every time.
    void* a = nullptr;
    void* b = nullptr;
    // Both references are held at the same time while the pointers are compared, so an equal
    // address cannot come from an object that was freed and made again.
    c->queryInterface(IEditController::iid, &a);
    c->queryInterface(IEditController::iid, &b);
    EXPECT_EQ(a, b);
    static_cast<FUnknown*>(a)->release();
    static_cast<FUnknown*>(b)->release();
    // References balance: after our queries the count is back where it was.
    const uint32 before = c->addRef();
    EXPECT_EQ(c->release(), before - 1);
}

// Bypass sits at index 0 with an identifier of its own, and the other 22 follow in order of their
// identifiers. Hence the parameter with identifier n is found at index n + 1, a rule the state
// tests below use too.
TEST(Bundle, ParameterList) {
    auto p = MakeInstance();
    const auto params = p->parameters();
    ASSERT_EQ(params.size(), 23u);
    EXPECT_EQ(params[0].id, 0x10000u);
    EXPECT_EQ(params[0].title, "Bypass");
    EXPECT_EQ(params[0].stepCount, 1);
    EXPECT_TRUE(params[0].has(ParameterInfo::kIsBypass));
    EXPECT_TRUE(params[0].has(ParameterInfo::kIsList));
    EXPECT_TRUE(params[0].has(ParameterInfo::kCanAutomate));
    // The defaults are normalized values. For a stepped parameter that is the index divided by the
    // step count: Ratio has 9 steps and a default index of 4, giving 4/9, and the slope's index 1
    // of 3 steps gives 1/3.
    const struct {
        ParamID id;
        const char* title;
        const char* units;
        int steps;
        bool list;
        double def;
    } rows[] = {
        {kType, "Type", "", 1, true, 0},
        {kThreshold, "Threshold", "dB", 0, false, 0.7},
        {kRatio, "Ratio", "", 9, true, 4.0 / 9},
        {kColor, "Color", "%", 0, false, 0.3},
        {kSidechainHpf, "Sidechain HPF", "Hz", 0, false, 80.0 / 300},
        {kAttackMs, "Attack ms (fallback)", "ms", 0, false, std::log(200) / std::log(4000)},
        {kReleaseMs, "Release ms (fallback)", "ms", 0, false, 0.5},
        {kSidechainHpfSlope, "Sidechain HPF Slope", "", 3, true, 1.0 / 3},
        {kHarmonics, "Harmonics", "", 2, true, 0},
    };
    for (const auto& r : rows) {
        const host::Parameter& info = params[r.id + 1];
        SCOPED_TRACE(r.title);
        EXPECT_EQ(info.id, r.id);
        EXPECT_EQ(info.title, r.title);
        EXPECT_EQ(info.units, r.units);
        EXPECT_EQ(info.stepCount, r.steps);
        EXPECT_EQ(info.has(ParameterInfo::kIsList), r.list);
        EXPECT_TRUE(info.has(ParameterInfo::kCanAutomate));
        // The tolerance allows for rounding in the divisions and logarithms behind the defaults;
        // identifiers, step counts and texts have to match exactly.
        EXPECT_NEAR(info.defaultNormalizedValue, r.def, 1e-12);
        EXPECT_EQ(info.unitId, 0);
    }
    // A flat list: the single root unit has no parent and no program list, both written as -1,
    // which fits the unit 0 that the rows above require of their parameters.
    const auto units = p->units();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].name, "Root");
    EXPECT_EQ(units[0].parentUnitId, -1);
    EXPECT_EQ(units[0].programListId, -1);
}

TEST(Bundle, ValuesAndTexts) {
    auto p = MakeInstance();
    // The text has one decimal, so -7.46 is rounded to -7.5. The value goes through
    // plainToNormalized first because the plug-in formats normalized values only.
    EXPECT_EQ(p->paramStringByValue(kThreshold, p->plainToNormalized(kThreshold, -7.46)), "-7.5");
    EXPECT_EQ(p->paramStringByValue(kType, 1), "VCA");
    EXPECT_EQ(p->paramStringByValue(0x10000, 1), "on");
    EXPECT_EQ(p->paramValueByString(kType, "VCA"), 1.0);
    // Texts of a list parameter map back to index over step count: this one is index 1 of 3 steps.
    // The comparison is exact, so the plug-in has to arrive at the very same double as 1.0 / 3.
    EXPECT_EQ(p->paramValueByString(kSidechainHpfSlope, "12 dB/oct"), 1.0 / 3);
    EXPECT_FALSE(p->paramValueByString(kRatio, "nonsense").has_value()) << "no such text: refused";
    EXPECT_FALSE(p->paramValueByString(kThreshold, "loud").has_value()) << "not a number: refused";
    // The middle of a logarithmic scale is the geometric mean of its ends. Ends of 0.05 and 200 ms
    // fit both figures in this document: the root of 0.05 x 200 is the root of 10, and the default
    // of log(200) / log(4000) comes out at 10 ms.
    EXPECT_NEAR(p->normalizedToPlain(kAttackMs, 0.5), std::sqrt(10.0), 1e-9);
    EXPECT_NEAR(p->normalizedToPlain(kReleaseMs, 0.5), 200, 1e-9);
    // A value between two steps goes to the nearest one: 2.6/9 times 9 steps is 2.6, which becomes
    // 3.
    EXPECT_EQ(p->normalizedToPlain(kRatio, 2.6 / 9), 3);

    // Non-finite values from the host never land.
    EXPECT_EQ(p->setParamNormalized(kThreshold, 0.5), kResultOk);
    // NaN and the infinities are handled differently. NaN has no place in the range, so the 0.5
    // set before it stays, while an infinity is clamped to the end it points to, 1 or 0.
    p->setParamNormalized(kThreshold, std::nan(""));
    EXPECT_EQ(p->paramNormalized(kThreshold), 0.5);
    p->setParamNormalized(kThreshold, INFINITY);
    EXPECT_EQ(p->paramNormalized(kThreshold), 1.0);
    p->setParamNormalized(kThreshold, -INFINITY);
    EXPECT_EQ(p->paramNormalized(kThreshold), 0.0);
}

// ---- Processing ---------------------------------------------------------------------------

TEST(BundleProcessing, BypassPassesInputUnchanged) {
    // One instance goes through bypassed, active and bypassed again, feeding the same 512 frames
    // each time, so differences in the output come from the switch and the engine's state, not
    // from the signal.
    auto p = MakeInstance();
    ASSERT_EQ(p->start(48000, 512), kResultOk);
    host::ParameterChanges changes;
    changes.add(0x10000, 0, 1.0);
    const auto in = test::Sine<float>(0.9, 1000, 2048);
    // The plug-in is given this copy, so `in` stays as the untouched reference for the
    // comparisons.
    auto work = in;
    std::vector<std::vector<float>> out(2, std::vector<float>(2048));
    host::AudioBlock<float> b;
    // Comes to 512, the block size promised to start(); the buffers are longer than the part that
    // is processed.
    b.numSamples = 2048 > 512 ? 512 : 2048;
    b.inputs = {{work[0].data(), work[1].data()}, {}};
    b.outputs = {{out[0].data(), out[1].data()}};
    // The block keeps a pointer to the change list, so clearing and refilling `changes` further
    // down is enough to alter what the next process() call receives.
    b.inputChanges = &changes;
    // What a mixer strip shows: nothing while bypassed, the reduction as a negative figure
    // while compressing.
    const auto mixer = queryAs<IGainReductionInfo>(p->controller());
    ASSERT_TRUE(mixer);
    EXPECT_EQ(mixer->getGainReductionValueInDb(), 0.0) << "before any block";
    p->process(b);
    for (int i = 0; i < 512; ++i) {
        // Exact equality from the first frame on: the switch at offset 0 takes effect at once,
        // with no fade between compressed and dry signal.
        ASSERT_EQ(out[0][i], in[0][i]);
        ASSERT_EQ(out[1][i], in[1][i]);
    }
    EXPECT_EQ(mixer->getGainReductionValueInDb(), 0.0);
    // Without bypass the same signal is compressed.
    changes.clear();
    changes.add(0x10000, 0, 0.0);
    p->process(b);
    double diff = 0;
    // The largest deviation on the left channel; a single clearly altered sample is enough to show
    // that the signal was processed.
    for (int i = 0; i < 512; ++i) diff = std::max(diff, double(std::fabs(out[0][i] - in[0][i])));
    EXPECT_GT(diff, 0.05);
    const double compressing = mixer->getGainReductionValueInDb();
    // The bounds only fix the sign and a plausible size, since the exact figure depends on how far
    // the attack has come within one block.
    EXPECT_LT(compressing, -1.0);
    EXPECT_GT(compressing, -40.0);
    // Bypassed again: 0 at once, though the engine's last figure was not.
    changes.clear();
    changes.add(0x10000, 0, 1.0);
    p->process(b);
    EXPECT_EQ(mixer->getGainReductionValueInDb(), 0.0);
}

// Bypassed blocks pass the main input bit for bit in every layout, sample size and buffer
// arrangement: the block with the host's switch and the ones that follow it all bypassed (a mono
// input on both sides of a stereo output; outputs in place on the inputs, or each on the other's).
TEST(BundleProcessing, BypassedBlocksPassTheInputInEveryLayout) {
    using namespace SpeakerArr;
    constexpr int kBlock = 300;
    const struct {
        int in, out;
        bool inPlace, swapped;
    } cases[] = {{2, 2, false, false}, {2, 2, true, false},  {2, 2, false, true}, {1, 1, false, false},
                 {1, 1, true, false},  {1, 2, false, false}, {1, 2, true, false}};
    // A new instance is made for every combination, so no bypass state or arrangement carries over
    // from one layout to the next.
    for (const auto& c : cases)
        for (int32 size : {kSample32, kSample64}) {
            SCOPED_TRACE(::testing::Message() << c.in << " to " << c.out << (c.inPlace ? " in place" : "")
                                              << (c.swapped ? " swapped" : "") << (size == kSample64 ? " 64" : " 32"));
            auto p = MakeInstance();
            ASSERT_EQ(p->setBusArrangements({c.in == 1 ? kMono : kStereo}, {c.out == 1 ? kMono : kStereo}),
                      kResultTrue);
            ASSERT_EQ(p->start(48000, kBlock, size), kResultOk);
            // The argument of this lambda serves only to name the sample type. An ASSERT inside it
            // leaves the lambda alone, so the remaining layouts still run after a failure.
            auto run = [&](auto sample) {
                using Sample = decltype(sample);
                for (int block = 0; block < 4; ++block) {
                    // Each block has its own frequency, so output left over from an earlier block
                    // cannot pass as the right one.
                    auto in = test::Sine<Sample>(0.9, 300 + 100 * block, kBlock);
                    for (Sample& x : in[1]) x *= Sample(-0.5);  // the sides differ
                    // Copied before processing because in-place and swapped outputs overwrite the
                    // inputs; `in` keeps what the outputs must equal.
                    std::vector<std::vector<Sample>> work(in.begin(), in.begin() + c.in);
                    std::vector<std::vector<Sample>> out(c.out, std::vector<Sample>(kBlock));
                    std::vector<Sample*> ins, outs;
                    for (auto& w : work) ins.push_back(w.data());
                    // In place, an output shares the buffer of the input with its number, and the
                    // second output of mono to stereo gets a separate one. Swapped, output 0 lies
                    // on input 1 and output 1 on input 0, so copying one channel after the other
                    // would destroy the second input before it was read.
                    for (int o = 0; o < c.out; ++o)
                        outs.push_back(c.inPlace && o < c.in ? work[o].data()
                                       : c.swapped           ? work[1 - o].data()
                                                             : out[o].data());
                    host::AudioBlock<Sample> b;
                    b.numSamples = kBlock;
                    b.inputs = {ins, {}};
                    b.outputs = {outs};
                    host::ParameterChanges changes;
                    // The switch is sent with the first block only; the other three carry an empty
                    // change list and must stay bypassed from memory.
                    if (block == 0) changes.add(0x10000, 0, 1.0);
                    b.inputChanges = &changes;
                    ASSERT_EQ(p->process(b), kResultOk);
                    // With a mono input both outputs are held against channel 0; otherwise each is
                    // held against its own channel, which the factor of -0.5 keeps distinct.
                    for (int o = 0; o < c.out; ++o)
                        ASSERT_EQ(std::vector<Sample>(outs[o], outs[o] + kBlock), in[c.in == 1 ? 0 : o])
                            << "block " << block << ", output " << o;
                }
            };
            if (size == kSample64)
                run(0.0);
            else
                run(0.0f);
        }
}

// A restored or controller-set bypass is the host side's only: the audio keeps being processed
// until the host sends bypass with the audio.
TEST(BundleProcessing, RestoredOrControllerBypassWaitsForAutomation) {
    // A saved state with bypass on, made by setting the first byte of the last four. The bypass
    // word is little-endian, so this byte alone turns it from 0 into 1.
    std::vector<uint8_t> state;
    {
        auto p = MakeInstance();
        p->getState(state);
        state[state.size() - 4] = 1;
    }
    for (const bool restored : {true, false}) {
        SCOPED_TRACE(restored);
        auto p = MakeInstance();
        ASSERT_EQ(p->start(48000, 512), kResultOk);
        // Both ways of setting bypass come after start(), and both already read back as 1.0 on the
        // controller side although the audio side has not followed.
        if (restored)
            ASSERT_EQ(p->setState(state), kResultOk);
        else
            p->setParamNormalized(0x10000, 1.0);
        EXPECT_EQ(p->paramNormalized(0x10000), 1.0);
        const auto in = test::Sine<float>(0.9, 1000, 512);
        auto work = in;
        std::vector<std::vector<float>> out(2, std::vector<float>(512));
        host::AudioBlock<float> b;
        b.numSamples = 512;
        b.inputs = {{work[0].data(), work[1].data()}, {}};
        b.outputs = {{out[0].data(), out[1].data()}};
        // This block has no change list at all, so the plug-in learns nothing about bypass from it
        // and goes on compressing.
        p->process(b);
        EXPECT_NE(out[0], in[0]) << "compressed: the audio side is not bypassed yet";
        host::ParameterChanges changes;
        changes.add(0x10000, 0, 1.0);
        b.inputChanges = &changes;
        p->process(b);
        EXPECT_EQ(out[0], in[0]);
        EXPECT_EQ(out[1], in[1]);
    }
}

// Two instances with the same settings, as the detector and smoothing keep state between blocks
// and a second render on one instance would not start from rest. The last argument asks for
// in-place buffers, and the null key means no side-chain signal.
TEST(BundleProcessing, InPlaceEqualsSeparateBuffers) {
    const auto in = test::Sine<float>(0.7, 220, 48000);
    auto a = MakeInstance();
    auto b = MakeInstance();
    a->start(48000, 512);
    b->start(48000, 512);
    const std::vector<std::vector<float>>* noKey = nullptr;
    EXPECT_EQ(test::Render(*a, in), test::Render(*b, in, 512, noKey, true));
}

TEST(BundleProcessing, SixtyFourAndThirtyTwoBitAgree) {
    const auto in64 = test::Sine<double>(0.7, 220, 24000);
    std::vector<std::vector<float>> in32(2, std::vector<float>(24000));
    // The 32-bit input is rounded from the 64-bit one and not generated separately, so the inputs
    // differ by float rounding alone.
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < in32[c].size(); ++i) in32[c][i] = static_cast<float>(in64[c][i]);
    auto a = MakeInstance();
    auto b = MakeInstance();
    a->start(48000, 512, kSample32);
    b->start(48000, 512, kSample64);
    const auto out32 = test::Render(*a, in32);
    const auto out64 = test::Render(*b, in64);
    double worst = 0;
    for (size_t i = 0; i < out32[0].size(); ++i) worst = std::max(worst, std::fabs(out32[0][i] - out64[0][i]));
    // Bit equality is impossible between the two sample types; 1e-5 is 100 dB below full scale.
    EXPECT_LT(worst, 1e-5);
}

TEST(BundleProcessing, SidechainOnlyWhenTheAuxBusIsActive) {
    const auto programme = test::Sine<float>(0.05, 1000, 48000);  // far below the threshold
    const auto key = test::Sine<float>(0.9, 100, 48000);
    auto external = [&](bool activate, const std::vector<std::vector<float>>* k) {
        // The source is set twice, on the controller and again in a change list, because the audio
        // side takes its switch from the latter. The empty block delivers it before the first
        // frame of the render, so the whole render uses the external key.
        auto p = MakeInstance();
        p->setParamNormalized(kSidechainSource, 1);
        host::ParameterChanges changes;
        changes.add(kSidechainSource, 0, 1.0);
        if (activate) p->activateBus(kAudio, kInput, 1, true);
        p->start(48000, 512);
        host::AudioBlock<float> first;  // the source switch arrives with the audio
        first.numSamples = 0;
        first.inputChanges = &changes;
        p->process(first);
        return test::RmsDb(test::Render(*p, programme, 512, k)[0], 24000);
    };
    // Three runs with the same programme: active bus without a key, inactive bus with a loud key,
    // active bus with a loud key. The first serves as the reference, since a key of silence causes
    // no reduction.
    const double silentKey = external(true, nullptr);
    const double inactiveBus = external(false, &key);
    const double loudKey = external(true, &key);
    EXPECT_NEAR(inactiveBus, silentKey, 0.01) << "an inactive Aux bus is silence";
    EXPECT_LT(loudKey, silentKey - 6) << "a loud key compresses the quiet programme";
}

// A mono track gets a plug-in that sounds as the stereo one fed its signal on both sides:
// mono to mono its left output, mono to stereo both, bit for bit, with a key of either width
// or none, automation and bypass switches at odd frames, and in place or not.
TEST(BundleProcessing, MonoLayoutsSoundAsStereoFedTheSameOnBothSides) {
    using namespace SpeakerArr;
    constexpr size_t kFrames = 12000;
    const auto programme = test::Sine<float>(0.8, 220, kFrames);
    const auto keySignal = test::Sine<float>(0.9, 90, kFrames);
    // Channels `width` wide of one signal, as a bus gets them.
    auto channels = [](const std::vector<std::vector<float>>& s, int width) {
        return std::vector<std::vector<float>>(width, s[0]);
    };
    auto render = [&](int in, int key, int out, int block, bool inPlace, double rate) {
        auto p = MakeInstance();
        std::vector<SpeakerArrangement> ins = {in == 1 ? kMono : kStereo};
        // Without a key the bus is set to kEmpty explicitly instead of being left out of the list,
        // because a missing entry would keep the previous arrangement.
        ins.push_back(key == 0 ? kEmpty : key == 1 ? kMono : kStereo);
        EXPECT_EQ(p->setBusArrangements(ins, {out == 1 ? kMono : kStereo}), kResultTrue);
        if (key > 0) p->activateBus(kAudio, kInput, 1, true);
        p->setParamNormalized(kSidechainSource, key > 0 ? 1 : 0);
        // Room for the largest block size in the loops below; the smaller ones run under the same
        // limit.
        p->start(rate, 8192);
        auto work = channels(programme, in);
        // At least one channel is built even without a key; the loop that collects the key
        // pointers runs to `key` and then takes none of them.
        auto keys = channels(keySignal, std::max(key, 1));
        std::vector<std::vector<float>> result(out, std::vector<float>(kFrames));
        for (size_t start = 0, n = 0; start < kFrames; start += block, ++n) {
            host::AudioBlock<float> b;
            // The last block is cut to what is left: blocks of 333 fill 11988 of the 12000 frames
            // in 36 passes, and the 37th has 12.
            b.numSamples = static_cast<int32>(std::min<size_t>(block, kFrames - start));
            std::vector<float*> inPtrs, keyPtrs, outPtrs;
            for (auto& c : work) inPtrs.push_back(c.data() + start);
            for (int c = 0; c < key; ++c) keyPtrs.push_back(keys[c].data() + start);
            for (int c = 0; c < out; ++c) outPtrs.push_back((inPlace && c < in ? work[c] : result[c]).data() + start);
            b.inputs = {inPtrs, keyPtrs};
            b.outputs = {outPtrs};
            host::ParameterChanges changes;
            if (n == 0) changes.add(kSidechainSource, 0, key > 0 ? 1.0 : 0.0);
            // The threshold steps through 0, 0.2, 0.4, 0.6 and 0.8 from block to block, and the
            // change falls inside the block: at frame 111 of 333.
            changes.add(kThreshold, b.numSamples / 3, (n % 5) / 5.0);
            // Bypass toggles every seventh block, on at n = 3, off at n = 10, on again at n = 17.
            // At half the block, frame 166 of 333, it never coincides with the threshold change
            // unless the block is too short to tell them apart.
            if (n % 7 == 3) changes.add(0x10000, b.numSamples / 2, (n / 7) % 2 ? 0.0 : 1.0);
            b.inputChanges = &changes;
            EXPECT_EQ(p->process(b), kResultOk);
        }
        // In place, the shared channels were written over the input copies, so they are fetched
        // from there; a second output without an input of its own is already in `result`.
        if (inPlace)
            for (int c = 0; c < std::min(in, out); ++c) result[c] = work[c];
        return result;
    };
    for (double rate : {44100.0, 48000.0, 192000.0})
        for (int key : {0, 1, 2})
            for (int block : {1, 64, 333, 4096, 8192}) {
                SCOPED_TRACE(::testing::Message() << rate << " Hz, key " << key << ", block " << block);
                // The reference for the four comparisons below. Both sides carry the same signal,
                // so its left channel alone is enough for the mono outputs.
                const auto stereo = render(2, key, 2, block, false, rate);
                ASSERT_EQ(render(1, key, 1, block, false, rate)[0], stereo[0]) << "mono to mono";
                ASSERT_EQ(render(1, key, 1, block, true, rate)[0], stereo[0]) << "mono to mono, in place";
                ASSERT_EQ(render(1, key, 2, block, false, rate), stereo) << "mono to stereo";
                ASSERT_EQ(render(1, key, 2, block, true, rate), stereo) << "mono to stereo, in place";
            }
}

// A host may send parameter changes without audio. Such a block has no buffers and no frames, must
// still succeed, and its change has to be visible to the controller afterwards.
TEST(BundleProcessing, ZeroLengthBlocksAndParameterFlushes) {
    auto p = MakeInstance();
    p->start(48000, 512);
    host::ParameterChanges changes;
    changes.add(kOutputLevel, 0, 0.0);  // -12 dB
    host::AudioBlock<float> flush;
    flush.numSamples = 0;
    flush.inputChanges = &changes;
    EXPECT_EQ(p->process(flush), kResultOk);
    EXPECT_EQ(p->paramNormalized(kOutputLevel), 0.0);
}

// ---- State --------------------------------------------------------------------------------

double DoubleAt(const std::vector<uint8_t>& bytes, size_t offset) {
    double v;
    // Copying the bytes avoids reading a double through a pointer that may be neither aligned nor
    // of the right type.
    std::memcpy(&v, bytes.data() + offset, 8);
    return v;
}

// The layout is 22 doubles in order of their identifiers, each at 8 times its identifier, followed
// by four bytes for bypass: 22 x 8 + 4 = 180. The doubles are plain values, such as -18 dB and 200
// ms, not normalized ones.
TEST(BundleState, FreshStateLayout) {
    auto p = MakeInstance();
    std::vector<uint8_t> state;
    ASSERT_EQ(p->getState(state), kResultOk);
    ASSERT_EQ(state.size(), 180u);
    EXPECT_EQ(DoubleAt(state, 8), -18.0);
    EXPECT_EQ(DoubleAt(state, 8 * kRatio), 4.0);
    EXPECT_EQ(DoubleAt(state, 8 * kReleaseMs), 200.0);
    EXPECT_EQ(std::vector<uint8_t>(state.end() - 4, state.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(BundleState, BypassAndValuesSurviveSaveAndRestore) {
    auto p = MakeInstance();
    p->start(48000, 512);
    host::ParameterChanges changes;
    changes.add(0x10000, 0, 1.0);
    // Sent along with bypass in one flush, so the state saved next has to hold values that came
    // through processing rather than through the controller.
    changes.add(kThreshold, 0, p->plainToNormalized(kThreshold, -31.4));
    host::AudioBlock<float> flush;
    flush.inputChanges = &changes;
    p->process(flush);
    std::vector<uint8_t> state;
    p->getState(state);
    EXPECT_EQ(std::vector<uint8_t>(state.end() - 4, state.end()), (std::vector<uint8_t>{1, 0, 0, 0}));

    auto q = MakeInstance();
    ASSERT_EQ(q->setState(state), kResultOk);
    EXPECT_EQ(q->paramStringByValue(0x10000, q->paramNormalized(0x10000)), "on");
    std::vector<uint8_t> again;  // saved again before any audio: nothing lost
    q->getState(again);
    // Compared byte for byte, so a conversion to normalized and back that shifted a value by one
    // bit would fail.
    EXPECT_EQ(again, state);
    EXPECT_NEAR(q->normalizedToPlain(kThreshold, q->paramNormalized(kThreshold)), -31.4, 1e-12);
}

TEST(BundleState, SnapsClampsAndKeepsOnNaN) {
    auto p = MakeInstance();
    std::vector<uint8_t> state;
    p->getState(state);
    // Writes a plain value straight into its slot of the saved bytes, past the limits that the
    // setters would apply.
    auto put = [&](int index, double v) { std::memcpy(state.data() + 8 * index, &v, 8); };
    // Each entry breaks a different rule: 3.7 lies above a two-way list and ends on 1, infinity
    // goes to the top at 100, and -99 goes to the bottom at -12.
    put(kType, 3.7);
    put(kThreshold, std::nan(""));
    put(kColor, INFINITY);
    put(kOutputLevel, -99);
    ASSERT_EQ(p->setState(state), kResultOk);
    auto plain = [&](ParamID id) { return p->normalizedToPlain(id, p->paramNormalized(id)); };
    EXPECT_EQ(plain(kType), 1);
    EXPECT_EQ(plain(kThreshold), -18) << "NaN leaves the value as it was";
    EXPECT_EQ(plain(kColor), 100);
    EXPECT_EQ(plain(kOutputLevel), -12);
}

TEST(BundleState, ShortLongAndJunkStreams) {
    // A state with every value away from its default, then cut or padded.
    std::vector<uint8_t> full;
    {
        auto p = MakeInstance();
        for (ParamID id = 0; id < kNumParams; ++id) p->setParamNormalized(id, 1.0);
        p->getState(full);
        full[176] = 1;  // bypass on
    }
    // Only whole values count. At 175 bytes there are 21 doubles in 168 bytes and 7 bytes of a
    // 22nd, which keeps its default; at 179 all 22 are in but bypass lacks a byte and stays off.
    // Bytes after the first 180 are ignored.
    const struct {
        size_t size;
        int valuesApplied;
        bool bypass;
    } cases[] = {
        {0, 0, false},    {8, 1, false},   {175, 21, false}, {176, 22, false},
        {179, 22, false}, {180, 22, true}, {4096, 22, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> bytes(c.size, 0xA5);
        std::copy_n(full.begin(), std::min(c.size, full.size()), bytes.begin());
        auto p = MakeInstance();
        // A short stream is no error: even the empty one succeeds and leaves the defaults in
        // place.
        ASSERT_EQ(p->setState(bytes), kResultOk);
        for (ParamID id = 0; id < kNumParams; ++id) {
            const bool applied = static_cast<int>(id) < c.valuesApplied;
            const auto info = p->parameters()[id + 1];
            EXPECT_EQ(p->paramNormalized(id), applied ? 1.0 : info.defaultNormalizedValue) << id;
        }
        EXPECT_EQ(p->paramNormalized(0x10000), c.bypass ? 1.0 : 0.0);
    }
    // Pure junk never crashes and leaves every value inside its range.
    std::vector<uint8_t> junk(4096);
    unsigned seed = 7;
    // A fixed seed gives the same bytes in every run, so a failure can be repeated. The upper bits
    // are taken because the low bits of such a generator repeat after a short period.
    for (auto& b : junk) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    auto p = MakeInstance();
    EXPECT_EQ(p->setState(junk), kResultOk);
    for (ParamID id = 0; id < kNumParams; ++id) {
        const double n = p->paramNormalized(id);
        // Written as two comparisons that must hold, this also fails for NaN, which compares false
        // with everything.
        EXPECT_TRUE(n >= 0 && n <= 1) << id;
    }
}

// A stream whose reads fail after the first `good` bytes.
class FailingStream final : public RefCounted<IBStream> {
public:
    explicit FailingStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    tresult VST3_API read(void* buffer, int32 n, int32* got) override {
        // Tested with >= because seek() accepts positions past the end; the subtraction below
        // would otherwise wrap around to a huge size.
        if (pos_ >= bytes_.size()) {
            if (got) *got = 0;
            return kInternalError;
        }
        // A read across the end still succeeds with the bytes that are left. Only the next one,
        // starting at the end, reports the error.
        const int32 k = std::min<int32>(n, static_cast<int32>(bytes_.size() - pos_));
        std::memcpy(buffer, bytes_.data() + pos_, k);
        pos_ += k;
        if (got) *got = k;
        return kResultOk;
    }
    tresult VST3_API write(void*, int32, int32*) override { return kNotImplemented; }
    // Every position is taken as absolute, whatever the mode argument says.
    tresult VST3_API seek(int64 pos, int32, int64* result) override {
        if (pos < 0) return kInvalidArgument;
        pos_ = static_cast<size_t>(pos);
        if (result) *result = pos;
        return kResultOk;
    }
    tresult VST3_API tell(int64* pos) override {
        if (pos) *pos = static_cast<int64>(pos_);
        return kResultOk;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

// A stream that takes at most `room` bytes and says how many it took, as a full disk does.
class FullStream final : public RefCounted<IBStream> {
public:
    explicit FullStream(int32 room) : room_(room) {}
    tresult VST3_API read(void*, int32, int32*) override { return kNotImplemented; }
    // Success is returned even when nothing fitted, so the caller can notice a shortfall only by
    // comparing `written` with the size it asked for.
    tresult VST3_API write(void*, int32 n, int32* written) override {
        const int32 k = std::min(n, room_);
        room_ -= k;
        if (written) *written = k;
        return kResultOk;
    }
    tresult VST3_API seek(int64, int32, int64*) override { return kNotImplemented; }
    tresult VST3_API tell(int64*) override { return kNotImplemented; }

private:
    int32 room_;
};

// Covers both ways a save can go wrong: a write that returns an error, and one that claims success
// but takes fewer bytes. The plug-in is declared before the streams and outlives them, so it must
// not hold on to them after the call.
TEST(BundleState, SaveIntoAStreamThatRefusesOrRunsFullIsAnError) {
    auto p = MakeInstance();
    FailingStream refusing({});
    EXPECT_NE(p->component()->getState(&refusing), kResultOk);
    FullStream full(100);
    EXPECT_NE(p->component()->getState(&full), kResultOk);
    // Exactly the size of a full state, which shows that the failure at 100 came from the missing
    // room and not from the stream class.
    FullStream roomy(180);
    EXPECT_EQ(p->component()->getState(&roomy), kResultOk);
}

// With 176 bytes the 22 values are read in full, and the bypass read is the first to meet the
// error. Unlike a stream that merely ends, this gives kResultFalse, yet the threshold already read
// is applied.
TEST(BundleState, FailedBypassReadIsReportedAndKeepsTheValues) {
    auto p = MakeInstance();
    std::vector<uint8_t> state;
    p->getState(state);
    const double threshold = -44.0;
    std::memcpy(state.data() + 8, &threshold, 8);
    state.resize(176);  // the bypass read will hit the failing end
    FailingStream stream(state);
    EXPECT_EQ(p->component()->setState(&stream), kResultFalse);
    EXPECT_NEAR(p->normalizedToPlain(kThreshold, p->paramNormalized(kThreshold)), -44.0, 1e-12);
}

}  // namespace
}  // namespace orvel
