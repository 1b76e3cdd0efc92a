// The CLAP bundle from the build tree, loaded by our CLAP host: the module, the factory, the
// parameters and ports a host reads, state through awkward streams, and the samples against
// the VST 3 bundle given the same automation as queue points, bit for bit.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "clap/meters.h"
#include "clap/state_context.h"
#include "editor/presets.h"
#include "host/clap_host.h"
#include "host/clap_presets.h"
#include "host/module.h"
#include "host/parameter_changes.h"
#include "host/plugin.h"
#include "params/parameter_table.h"
#include "tools/vst3_class_id.h"

namespace orvel::test {
namespace {

using namespace clap;
using Channels = std::vector<std::vector<float>>;

// The id of the factory's class 0, which most tests here create; class 1, the Pro class, is named
// by its full string where it is needed.
constexpr const char* kId = "example.brennwald-audio.orvel-comp";
// Bypass is not a row of kParameters, so its id stands apart from the table's ids. In the host's
// listing it comes first: index 0 is Bypass, and the table parameter with id n is at index n + 1.
constexpr clap_id kBypassId = 0x10000;

#if !defined(_WIN32)
// The bundle stays mapped for the whole run: what the libraries it brought in (this program
// links none of the drawing ones) keep for their lifetime would otherwise be reported as
// leaks of an unknown module once the last handle closes.
[[maybe_unused]] const bool kPinned = dlopen(ORVEL_CLAP_BUNDLE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) != nullptr;
#endif

// Built at the first call and then shared by the tests, so they load the bundle once. A test of
// loading itself must build its own ClapModule instead.
host::ClapModule& Bundle() {
    static host::ClapModule module(ORVEL_CLAP_BUNDLE);
    return module;
}

// Hands back an active instance ready for process. It throws instead of using ASSERT_TRUE, since a
// fatal GoogleTest assertion can only return from a void function. The default of 8192 frames is
// the largest block MakeBlocks makes, so a smaller maximum does not go with its blocks.
std::unique_ptr<host::ClapPlugin> StartClap(double rate, uint32_t maxFrames = 8192) {
    auto p = std::make_unique<host::ClapPlugin>(Bundle(), kId);
    if (!p->activate(rate, 1, maxFrames)) throw std::runtime_error("activation refused");
    return p;
}

// ---- Module and factory ----------------------------------------------------------------------

TEST(ClapModule, LoadsAndUnloadsRepeatedly) {
    // The plug-in is declared after the module, so each round destroys it first and unloads the
    // module second. The other order would leave the plug-in's code unmapped while its destructor
    // still needs it.
    for (int i = 0; i < 20; ++i) {
        host::ClapModule module(ORVEL_CLAP_BUNDLE);
        // A second init before deinit is counted, not repeated.
        ASSERT_TRUE(module.entry().init(ORVEL_CLAP_BUNDLE));
        // Balances the extra init above. The module's own init still stands after it, so the
        // factory must still be there and able to create a plug-in.
        module.entry().deinit();
        ASSERT_NE(module.factory(), nullptr);
        host::ClapPlugin plugin(module, kId);
    }
}

// The order of the classes is part of what is checked: index 0 is the plain class and index 1 the
// Pro one. Index 2 is the first past the end and must give null.
TEST(ClapModule, FactoryDescribesEveryClass) {
    const clap_plugin_factory* f = Bundle().factory();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Bundle().entry().get_factory("clap.no-such-factory"), nullptr);
    ASSERT_EQ(f->get_plugin_count(f), 2u);
    EXPECT_EQ(f->get_plugin_descriptor(f, 2), nullptr);
    const clap_plugin_descriptor* pro = f->get_plugin_descriptor(f, 1);
    ASSERT_NE(pro, nullptr);
    EXPECT_STREQ(pro->id, "example.brennwald-audio.orvel-comp-pro");
    EXPECT_STREQ(pro->name, "Orvel-comp Pro");
    const clap_plugin_descriptor* d = f->get_plugin_descriptor(f, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(VersionIsCompatible(d->version));
    EXPECT_STREQ(d->id, kId);
    EXPECT_STREQ(d->name, "Orvel-comp");
    EXPECT_STREQ(d->vendor, "Brennwald");
    EXPECT_STREQ(d->url, "https://www.brennwald-audio.example");
    EXPECT_STREQ(d->version_text, ORVEL_VERSION);
    // The feature list is an array of C strings that ends with a null pointer. The comparison
    // covers the order as well as the words.
    std::vector<std::string> features;
    for (const char* const* s = d->features; *s; ++s) features.emplace_back(*s);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "compressor", "stereo", "mono"}));
    // Just the version is filled in and the callbacks stay null, which is enough for calls that
    // must be refused: one for an id the factory does not have, one for a missing host.
    clap_host host{};
    host.version = kVersion;
    EXPECT_EQ(f->create_plugin(f, &host, "example.brennwald-audio.other"), nullptr);
    EXPECT_EQ(f->create_plugin(f, nullptr, kId), nullptr);
}

TEST(ClapModule, CreatesAndDestroysWithoutActivation) {
    for (int i = 0; i < 5; ++i) {
        host::ClapPlugin p(Bundle(), kId);
        EXPECT_EQ(p.extension<void>("clap.no-such-extension"), nullptr);
        // The table's parameters and Bypass. The count is there before any activation, as a host
        // scans parameters on an inactive plug-in.
        EXPECT_EQ(p.params().count(p.plugin()), static_cast<uint32_t>(kNumParams) + 1);
    }
}

TEST(ClapModule, ActivatesAtEveryRateWithAnyBlockRange) {
    // Six rates by three maxima, 18 activations, each on a new instance. A maximum of 1 is the
    // edge case: each process call then carries a single frame.
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
        for (uint32_t max : {1u, 64u, 8192u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, up to " << max);
            auto p = StartClap(rate, max);
            std::vector<float> l(max, 0.25f), r(max, -0.25f), ol(max), orr(max);
            host::ClapEvents none;
            // The empty second list means that no key channels are given, so this also runs the
            // plug-in without a key signal. No transport is passed either.
            EXPECT_EQ(p->process<float>({l.data(), r.data()}, {}, {ol.data(), orr.data()}, max, none),
                      status::kContinue);
            EXPECT_TRUE(std::isfinite(ol[max - 1]));
            // A reset between blocks, as hosts do on the audio thread, and on it goes.
            p->reset();
            EXPECT_EQ(p->process<float>({l.data(), r.data()}, {}, {ol.data(), orr.data()}, max, none),
                      status::kContinue);
        }
    host::ClapPlugin p(Bundle(), kId);
    EXPECT_FALSE(p.activate(1000.0, 1, 512));  // a rate the plug-in does not run at
}

// ---- Parameters ------------------------------------------------------------------------------

TEST(ClapParams, FlagsRangesAndTextsFollowTheTable) {
    // Reads the parameter list of an instance that was never activated and holds it against
    // kParameters, so a new row in the table is checked without a change here.
    host::ClapPlugin p(Bundle(), kId);
    const clap_plugin_params& params = p.params();
    clap_param_info info{};
    ASSERT_TRUE(params.get_info(p.plugin(), 0, &info));
    EXPECT_EQ(info.id, kBypassId);
    EXPECT_EQ(info.flags, param::kIsBypass | param::kIsStepped | param::kIsAutomatable);
    for (const ParameterDescription& d : kParameters) {
        SCOPED_TRACE(d.name);
        // The listing is by index, the table by id: id 0 is at index 1, because Bypass takes index
        // 0. This needs the table's ids to run from 0 without gaps.
        ASSERT_TRUE(params.get_info(p.plugin(), d.id + 1, &info));
        EXPECT_EQ(info.id, static_cast<clap_id>(d.id));
        EXPECT_STREQ(info.name, d.name);
        EXPECT_EQ(info.min_value, d.minValue);
        EXPECT_EQ(info.max_value, d.maxValue);
        EXPECT_EQ(info.default_value, d.defaultValue);
        EXPECT_EQ(p.value(d.id), d.defaultValue);
        const bool list = d.kind == ParameterDescription::Kind::kList;
        // Stepped and modulatable exclude each other here: a list parameter takes whole entries
        // and offers no modulation, while the others can be offset by a host's modulator. The
        // flags are compared whole, so an extra flag fails too.
        EXPECT_EQ(info.flags, param::kIsAutomatable | (list ? param::kIsStepped : param::kIsModulatable));
        // Every text a host shows reads back as its value.
        for (double v : {d.minValue, d.defaultValue, d.maxValue}) {
            char text[64];
            ASSERT_TRUE(params.value_to_text(p.plugin(), d.id, v, text, sizeof text));
            // Starts as NaN so that a conversion which reports success but writes nothing fails:
            // no comparison with NaN holds, and EXPECT_NEAR then reports it.
            double back = std::numeric_limits<double>::quiet_NaN();
            ASSERT_TRUE(params.text_to_value(p.plugin(), d.id, text, &back)) << text;
            // A text shows a rounded value, so reading it back may be off by as much as one step
            // of the parameter, but no more.
            EXPECT_NEAR(back, v, d.step) << text;
        }
    }
    // With kNumParams + 1 entries the last valid index is kNumParams; this is the first one past
    // it.
    EXPECT_FALSE(params.get_info(p.plugin(), kNumParams + 1, &info));
    char text[64];
    ASSERT_TRUE(params.value_to_text(p.plugin(), kThreshold, -12, text, sizeof text));
    EXPECT_STREQ(text, "-12.0 dB");
    // Four bytes hold three characters and the closing zero, so "-12.0 dB" becomes "-12". The call
    // still counts as a success.
    ASSERT_TRUE(params.value_to_text(p.plugin(), kThreshold, -12, text, 4));  // cut to the capacity
    EXPECT_STREQ(text, "-12");
    ASSERT_TRUE(params.value_to_text(p.plugin(), kBypassId, 1, text, sizeof text));
    EXPECT_STREQ(text, "on");
    double v = 0;
    EXPECT_FALSE(params.text_to_value(p.plugin(), kRatio, "7:1", &v));
    EXPECT_FALSE(params.get_value(p.plugin(), 999, &v));
}

// A typed value reads the same through both faces, as the editor's field and `orvel --set`
// read it.
TEST(ClapParams, TypedTextsReadAsTheEditorReadsThemInBothFaces) {
    // Stands for "must be refused" in the table below. NaN is unequal to itself, so the loop has
    // to test for it with std::isnan and not with ==.
    const double refused = std::numeric_limits<double>::quiet_NaN();
    const struct {
        clap_id id;
        const char* text;
        double plain;  // NaN: refused
    } cases[] = {
        {kRatio, "8", 6},                 // the text standing for the number: 8:1
        {kRatio, "inf", 9},               // inf:1
        {kRatio, "7:1", refused},         // no such ratio
        {kThreshold, "-12.5 dB", -12.5},  // with the units
        {kThreshold, "-12,5dBFS", -12.5},
        {kThreshold, "-12.5 ms", refused},  // another unit
        {kThreshold, "loud", refused},
        {kAttackModifier, "dot", 1},  // a word's prefix
        {kAttack, "fast2", 1},
        {kAttackMs, "500 ms", 200},  // held in the range
        {kTimeMode, "", refused},
    };
    host::ClapPlugin clap(Bundle(), kId);
    host::Module vst3Module(ORVEL_BUNDLE);
    host::Plugin vst3(vst3Module, kClassId);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << kParameters[c.id].name << " \"" << c.text << "\"");
        double plain = 0;
        const bool read = clap.params().text_to_value(clap.plugin(), c.id, c.text, &plain);
        // The VST 3 face answers in normalised values and the CLAP face in plain ones. The
        // normalised result is converted back below before it is held against the same expected
        // number.
        const std::optional<double> normalized = vst3.paramValueByString(c.id, c.text);
        if (std::isnan(c.plain)) {
            EXPECT_FALSE(read);
            EXPECT_FALSE(normalized);
            continue;
        }
        ASSERT_TRUE(read);
        ASSERT_TRUE(normalized);
        // An exact comparison is meant: "-12.5 dB" must give -12.5 itself, and 500 ms must give
        // the range's end, 200, itself.
        EXPECT_EQ(plain, c.plain);
        EXPECT_EQ(vst3.normalizedToPlain(c.id, *normalized), c.plain);
    }
}

// The instance is never activated, so flush is the way the events reach it. All four have time 0
// and must take effect within the one call.
TEST(ClapParams, FlushAppliesEventsWhileNotProcessing) {
    host::ClapPlugin p(Bundle(), kId);
    host::ClapEvents in, out;
    in.paramValue(0, kThreshold, -33.5);
    in.paramValue(0, kRatio, 2.9);  // stepped: the fraction is cut
    in.paramValue(0, kAttackMs, std::numeric_limits<double>::quiet_NaN());
    in.paramValue(0, kBypassId, 1);
    p.params().flush(p.plugin(), in.input(), out.output());
    EXPECT_EQ(p.value(kThreshold), -33.5);
    EXPECT_EQ(p.value(kRatio), 2);
    // The NaN is dropped and the parameter keeps the default it had, while the events before and
    // after it in the same list are applied.
    EXPECT_EQ(p.value(kAttackMs), kParameters[kAttackMs].defaultValue);
    EXPECT_EQ(p.value(kBypassId), 1);
    // Changes that came from the host are not sent back to it as output events.
    EXPECT_TRUE(out.empty());
}

// ---- Ports -----------------------------------------------------------------------------------

TEST(ClapPorts, ConfigsNameTheCoreLayouts) {
    host::ClapPlugin p(Bundle(), kId);
    const auto* ports = p.extension<clap_plugin_audio_ports>(ext::kAudioPorts);
    const auto* configs = p.extension<clap_plugin_audio_ports_config>(ext::kAudioPortsConfig);
    // Checked before the first use, since the lines below call through both pointers.
    ASSERT_TRUE(ports && configs);
    ASSERT_EQ(ports->count(p.plugin(), true), 2u);
    ASSERT_EQ(ports->count(p.plugin(), false), 1u);
    clap_audio_port_info info{};
    ASSERT_TRUE(ports->get(p.plugin(), 0, true, &info));
    // Masked, so the test says something about the main flag alone and leaves other port flags
    // open.
    EXPECT_EQ(info.flags & port::kIsMain, port::kIsMain);
    EXPECT_EQ(info.channel_count, 2u);
    EXPECT_STREQ(info.port_type, "stereo");
    ASSERT_TRUE(ports->get(p.plugin(), 1, true, &info));
    // The second input is the key. It must not be marked as main, or a host could route the
    // track's own signal to it.
    EXPECT_EQ(info.flags & port::kIsMain, 0u);
    EXPECT_EQ(info.channel_count, 2u);

    struct Expected {
        const char* name;
        uint32_t in, out;
    };
    const Expected expected[] = {{"Stereo", 2, 2}, {"Mono", 1, 1}, {"Mono to stereo", 1, 2}};
    ASSERT_EQ(configs->count(p.plugin()), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        clap_audio_ports_config c{};
        ASSERT_TRUE(configs->get(p.plugin(), i, &c));
        EXPECT_STREQ(c.name, expected[i].name);
        EXPECT_EQ(c.main_input_channel_count, expected[i].in);
        EXPECT_EQ(c.main_output_channel_count, expected[i].out);
        EXPECT_EQ(c.input_port_count, 2u);  // the key stays
        // Selecting takes the config's id, not its index. The output port is read again
        // afterwards, because its channel count must follow the choice: 2, then 1, then 2.
        ASSERT_TRUE(configs->select(p.plugin(), c.id));
        ASSERT_TRUE(ports->get(p.plugin(), 0, false, &info));
        EXPECT_EQ(info.channel_count, expected[i].out);
    }
    // Mono runs; not while active.
    ASSERT_TRUE(configs->select(p.plugin(), 1));
    // Id 1 is the mono layout, so the process call below passes one input and one output channel.
    // From here to the end of the test the instance is active, and a change of layout must be
    // refused.
    ASSERT_TRUE(p.activate(48000, 1, 512));
    EXPECT_FALSE(configs->select(p.plugin(), 0));
    std::vector<float> in(512, 0.5f), out(512);
    host::ClapEvents none;
    EXPECT_EQ(p.process<float>({in.data()}, {}, {out.data()}, 512, none), status::kContinue);
    // The input is a constant 0.5, so a last sample other than zero shows that signal came through
    // the mono path.
    EXPECT_NE(out[511], 0.0f);
    EXPECT_EQ(p.extension<clap_plugin_latency>(ext::kLatency)->get(p.plugin()), 0u);
    EXPECT_EQ(p.extension<clap_plugin_tail>(ext::kTail)->get(p.plugin()), 0u);
    const auto* render = p.extension<clap_plugin_render>(ext::kRender);
    // Both render modes must be accepted, here on an instance that is already active.
    EXPECT_TRUE(render->set(p.plugin(), render::kOffline));
    EXPECT_TRUE(render->set(p.plugin(), render::kRealtime));
}

// ---- State -----------------------------------------------------------------------------------

std::unique_ptr<host::ClapPlugin> WithSettings() {
    // A new, inactive instance with four settings made through flush. The state and preset tests
    // start from it and rely on -27.3 dB for Threshold and on Bypass being on.
    auto p = std::make_unique<host::ClapPlugin>(Bundle(), kId);
    host::ClapEvents in, out;
    in.paramValue(0, kThreshold, -27.3);
    in.paramValue(0, kRatio, 6);
    in.paramValue(0, kReleaseMs, 555);
    in.paramValue(0, kBypassId, 1);
    p->params().flush(p->plugin(), in.input(), out.output());
    return p;
}

TEST(ClapState, SavesTheSameBytesThroughAnyStream) {
    auto a = WithSettings();
    const auto saved = a->save();
    ASSERT_TRUE(saved);
    // Eight bytes for each table parameter, a float64, then four for the bypass flag, an int32.
    EXPECT_EQ(saved->size(), kNumParams * 8u + 4u);  // the VST 3 state's layout
    // The step sets how the stream cuts up the data. With 7 the cuts fall inside the 8-byte
    // values, so a reader or writer that counts on whole values in one call fails.
    for (size_t step : {size_t{0}, size_t{1}, size_t{7}}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(a->save(step), saved);
        host::ClapPlugin b(Bundle(), kId);
        ASSERT_TRUE(b.load(*saved, step));
        // Exactly one request, and for values alone: a second one, or a wider rescan, fails the
        // comparison.
        EXPECT_EQ(b.rescans, std::vector<uint32_t>{param::kRescanValues}) << "the host rereads the values";
        // Saving from the second instance must give the bytes it was loaded from, so the whole
        // state is compared and not just the two values below.
        EXPECT_EQ(b.save(), saved);
        EXPECT_EQ(b.value(kThreshold), -27.3);
        EXPECT_EQ(b.value(kBypassId), 1);
    }
}

TEST(ClapState, EveryContextHasTheSameBytes) {
    auto a = WithSettings();
    const auto saved = a->save();
    const auto* context = a->extension<clap_plugin_state_context>(ext::kStateContext);
    ASSERT_TRUE(saved && context);
    // A plain memory stream for both directions. It is written out here because the state-context
    // extension is called directly with CLAP's own stream structs.
    struct Stream {
        std::vector<uint8_t> bytes;
        size_t at = 0;
    };
    for (uint32_t type : {state_context::kForPreset, state_context::kForDuplicate, state_context::kForProject}) {
        SCOPED_TRACE(type);
        Stream out;
        // A CLAP stream is a context pointer and a function pointer. The lambda captures nothing,
        // so it converts to the latter, and it finds its Stream through ctx.
        const clap_ostream os{&out, [](const clap_ostream* s, const void* data, uint64_t size) -> int64_t {
                                  auto& b = static_cast<Stream*>(s->ctx)->bytes;
                                  b.insert(b.end(), static_cast<const uint8_t*>(data),
                                           static_cast<const uint8_t*>(data) + size);
                                  return static_cast<int64_t>(size);
                              }};
        ASSERT_TRUE(context->save(a->plugin(), &os, type));
        EXPECT_EQ(out.bytes, *saved);
        host::ClapPlugin b(Bundle(), kId);
        Stream in{*saved};
        const clap_istream is{&in, [](const clap_istream* s, void* data, uint64_t size) -> int64_t {
                                  auto& st = *static_cast<Stream*>(s->ctx);
                                  // Gives what is left when less remains than was asked for. At
                                  // the end that is 0, which is how a CLAP stream says it is
                                  // finished.
                                  const size_t n = std::min<size_t>(size, st.bytes.size() - st.at);
                                  if (n) std::memcpy(data, st.bytes.data() + st.at, n);
                                  st.at += n;
                                  return static_cast<int64_t>(n);
                              }};
        ASSERT_TRUE(b.extension<clap_plugin_state_context>(ext::kStateContext)->load(b.plugin(), &is, type));
        EXPECT_EQ(b.save(), saved);
    }
}

// What the VST 3 face's setState takes, the CLAP face loads, to the same settings: a state
// from before the bypass flag (off then) and one with more after it, up to the core's limit.
TEST(ClapState, TakesWhatTheVst3FaceTakes) {
    const auto saved = *WithSettings()->save();
    // The flag is the last four bytes, so cutting them leaves the table values alone. The longest
    // state is 65536 bytes, the largest size accepted; RefusesADamagedStreamAndKeepsItsSettings
    // tries one byte more.
    std::vector<uint8_t> noBypass(saved.begin(), saved.end() - 4), longer = saved, longest = saved;
    longer.insert(longer.end(), 100, 0xA5);
    longest.resize(64 * 1024, 0x5A);
    host::Module vst3(ORVEL_BUNDLE);
    for (const auto* bytes : {&noBypass, &longer, &longest}) {
        SCOPED_TRACE(bytes->size());
        host::ClapPlugin p(Bundle(), kId);
        // Fed in steps of 1000 bytes, so the longest state needs many reads while the shorter ones
        // may fit in one.
        ASSERT_TRUE(p.load(*bytes, 1000));
        host::Plugin v(vst3, kClassId);
        ASSERT_EQ(v.setState(*bytes), vst3::kResultOk);
        std::vector<uint8_t> fromVst3;
        ASSERT_EQ(v.getState(fromVst3), vst3::kResultOk);
        // The optional is compared with a plain vector, so a save that fails counts as unequal and
        // the test reports it.
        EXPECT_EQ(p.save(), fromVst3);
    }
    host::ClapPlugin p(Bundle(), kId);
    ASSERT_TRUE(p.load(noBypass));
    // WithSettings had Bypass on. The off seen here therefore comes from the missing flag, while
    // Threshold still comes from the bytes that are there.
    EXPECT_EQ(p.value(kBypassId), 0);
    EXPECT_EQ(p.value(kThreshold), -27.3);
}

// The direct way round: bytes saved by the CLAP face go into the VST 3 face and must come out of
// it unchanged.
TEST(ClapState, EqualsTheVst3State) {
    auto a = WithSettings();
    host::Module vst3(ORVEL_BUNDLE);
    host::Plugin v(vst3, kClassId);
    ASSERT_EQ(v.setState(*a->save()), vst3::kResultOk);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(v.getState(bytes), vst3::kResultOk);
    EXPECT_EQ(bytes, *a->save());
}

TEST(ClapState, RefusesADamagedStreamAndKeepsItsSettings) {
    const auto saved = *WithSettings()->save();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Three lengths that are too short: nothing at all, one byte missing from the bypass flag, and
    // the first value alone. The longest accepted state without the flag is thus not matched by
    // any of them.
    std::vector<std::vector<uint8_t>> damaged = {{},
                                                 std::vector<uint8_t>(saved.begin(), saved.end() - 1),
                                                 std::vector<uint8_t>(saved.begin(), saved.begin() + 8)};
    damaged.push_back(saved);
    damaged.back().resize(64 * 1024 + 1);  // longer than any state
    damaged.push_back(saved);
    // Values lie in id order, eight bytes each, so this overwrites Ratio and leaves a state of the
    // right length with one value that is not finite.
    std::memcpy(damaged.back().data() + 8 * kRatio, &nan, sizeof nan);
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        host::ClapPlugin p(Bundle(), kId);
        host::ClapEvents in, out;
        // Gives the instance a setting of its own, -9 against the -27.3 in the saved bytes. A load
        // that applied part of a state before refusing it would change what is saved afterwards.
        in.paramValue(0, kThreshold, -9);
        p.params().flush(p.plugin(), in.input(), out.output());
        const auto before = p.save();
        // The short states arrive byte by byte. The one of 65537 bytes comes in steps of 4096,
        // where single bytes would take tens of thousands of calls.
        EXPECT_FALSE(p.load(damaged[i], damaged[i].size() > 1000 ? 4096 : 1));
        EXPECT_EQ(p.save(), before);
        // Nothing changed, so the host must not be told to read the values again.
        EXPECT_TRUE(p.rescans.empty());
    }
}

// ---- Factory presets -------------------------------------------------------------------------

TEST(ClapPresets, TheProviderListsEveryFactoryPresetForThePlugin) {
    const auto presets = host::DiscoverPresets(Bundle());
    std::map<std::string, std::vector<std::string>> names;  // by the one plug-in each is for
    for (const host::ClapPreset& p : presets) {
        SCOPED_TRACE(p.name);
        // Fatal on purpose: the next line reads element 0.
        ASSERT_EQ(p.pluginIds.size(), 1u);
        names[p.pluginIds[0]].push_back(p.name);
        // The load key is the string a host later hands to from_location, so it has to be the name
        // that the plug-in looks presets up by.
        EXPECT_EQ(p.loadKey, p.name);
        EXPECT_EQ(p.locationKind, preset::kLocationPlugin);
        EXPECT_FALSE(p.hasLocation) << "built into the plug-in: no location";
        EXPECT_EQ(p.flags, preset::kIsFactoryContent);
    }
    // Both classes, each with every preset of both menus.
    EXPECT_EQ(names.size(), 2u);
    // The number of ids has to be checked before this loop, since operator[] adds an empty entry
    // for an id that is not there. Such an entry then fails the comparison of names, which covers
    // their order too.
    for (const char* id : {kId, "example.brennwald-audio.orvel-comp-pro"}) {
        EXPECT_EQ(names[std::string("clap:") + id], orvel::FactoryPresetNames()) << id;
        EXPECT_EQ(names[std::string("clap:") + id].size(), 18u) << id;
    }
    // A host that asks with the older id gets the very same factory, not a second one.
    EXPECT_EQ(Bundle().entry().get_factory(kPresetDiscoveryFactoryIdCompat),
              Bundle().entry().get_factory(kPresetDiscoveryFactoryId));
}

// Loaded over settings of the user's, a preset sets what the editor's menu sets from them.
TEST(ClapPresets, LoadingOneSetsWhatTheEditorsMenuSets) {
    for (const std::string& name : orvel::FactoryPresetNames()) {
        SCOPED_TRACE(name);
        auto p = WithSettings();
        // Starts as a copy of the user's values, so a parameter that the preset does not touch is
        // expected to stay as it was. Both callbacks below work on this one vector, so a row that
        // reads a value sees what earlier rows wrote.
        std::vector<double> expected(kNumParams);
        for (const ParameterDescription& d : kParameters) expected[d.id] = p->value(d.id);
        orvel::ApplyPresetRows(
            orvel::PresetTagByName(name), false, [&](int param) { return expected[param]; },
            [&](int param, double value) { expected[param] = value; });
        const auto* load = p->extension<clap_plugin_preset_load>(ext::kPresetLoad);
        ASSERT_NE(load, nullptr);
        // Presets built into the plug-in have no path, so the location is null and the name alone
        // picks the preset.
        ASSERT_TRUE(load->from_location(p->plugin(), preset::kLocationPlugin, nullptr, name.c_str()));
        for (const ParameterDescription& d : kParameters) EXPECT_EQ(p->value(d.id), expected[d.id]) << d.name;
        EXPECT_EQ(p->value(kBypassId), 1) << "a preset leaves Bypass alone";
        EXPECT_EQ(p->rescans, std::vector<uint32_t>{param::kRescanValues});
        // The host is told once which preset was loaded, under the key it asked for.
        EXPECT_EQ(p->presetsLoaded, std::vector<std::string>{name});
    }
    auto p = WithSettings();
    const auto before = p->save();
    // The refusals go through the extension's older id, which covers that id as well.
    const auto* load = p->extension<clap_plugin_preset_load>(ext::kPresetLoadCompat);
    ASSERT_NE(load, nullptr);
    EXPECT_FALSE(load->from_location(p->plugin(), preset::kLocationPlugin, nullptr, "No Such Preset"));
    EXPECT_FALSE(load->from_location(p->plugin(), preset::kLocationFile, "/tmp/Vocal", "Vocal"));
    EXPECT_FALSE(load->from_location(p->plugin(), preset::kLocationPlugin, nullptr, nullptr));
    EXPECT_EQ(p->save(), before);
    // Each refused load reports one error with the key it was given, in order; the missing key
    // appears as an empty string. The settings stay, and no rescan is asked for.
    EXPECT_EQ(p->presetErrors, (std::vector<std::string>{"No Such Preset", "Vocal", ""}));
    EXPECT_TRUE(p->rescans.empty());
}

// ---- Samples against the VST 3 face ----------------------------------------------------------

struct Material {
    // The main input and the key, each with two channels of the same length.
    Channels in, key;
};

// Makes the same signal for the same arguments, as the noise generator has a fixed seed. The main
// input is loud for 0.1 s and quiet for 0.2 s in turn, which makes a compressor both attack and
// release; the key has a 30 ms burst in each 0.2 s.
Material MakeMaterial(double rate, size_t frames, bool hostile) {
    Material m{Channels(2, std::vector<float>(frames)), Channels(2, std::vector<float>(frames))};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    for (size_t i = 0; i < frames; ++i) {
        const double t = i / rate;
        const double level = std::fmod(t, 0.3) < 0.1 ? 0.9 : 0.15;
        // The two channels differ in pitch and in noise, so output with the channels swapped would
        // not pass as identical.
        m.in[0][i] = static_cast<float>(level * std::sin(2 * M_PI * 110 * t)) + noise(rng);
        m.in[1][i] = static_cast<float>(level * std::sin(2 * M_PI * 170 * t)) + noise(rng);
        m.key[0][i] = m.key[1][i] =
            static_cast<float>((std::fmod(t, 0.2) < 0.03 ? 0.8 : 0.01) * std::sin(2 * M_PI * 55 * t));
    }
    if (hostile) {
        const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e30f, std::numeric_limits<float>::denorm_min()};
        // Spreads the odd values 97 frames apart from a third of the way in, in alternating
        // channels. At 52920 frames the NaN lands at 17640 on the left and the first infinity at
        // 17737 on the right. The last is at frames / 3 + 388, so hostile material needs at least
        // 583 frames.
        for (size_t i = 0; i < std::size(odd); ++i) m.in[i % 2][frames / 3 + i * 97] = odd[i];
    }
    return m;
}

// Frame counts from the start of its block, not of the material. In Block::points the value is a
// plain parameter value; in Block::mods it is an offset in the same unit.
struct Point {
    uint32_t frame;
    clap_id id;
    double plain;
};

struct Block {
    // Start is the block's place in the material, used to find its part of the channels.
    uint32_t start, frames;
    std::vector<Point> points, mods;
    clap_event_transport transport;
};

// Random blocks of 1 to 8192 frames with parameter events at random frames (sorted, a few
// past the end or at one frame twice) and a transport that jumps and stops.
std::vector<Block> MakeBlocks(size_t total, uint32_t seed, bool hostileValues, bool mods) {
    // All choices come from this one generator in a fixed order. The same arguments give the same
    // blocks, but one draw more or less anywhere changes everything after it.
    std::mt19937 rng(seed);
    std::vector<Block> blocks;
    const uint32_t sizes[] = {1, 2, 3, 37, 64, 129, 512, 1000, 4096, 8191, 8192};
    double beats = 8;
    for (uint32_t start = 0; start < total;) {
        Block b{};
        b.start = start;
        // The last block is cut to what is left, so the blocks cover the material without a gap
        // and none is empty.
        b.frames = std::min<uint32_t>(sizes[rng() % std::size(sizes)], static_cast<uint32_t>(total - start));
        const int events = static_cast<int>(rng() % 6);
        for (int e = 0; e < events; ++e) {
            const ParameterDescription& d = kParameters[rng() % kNumParams];
            // This parameter gets no automation. The draw is spent and not repeated, so the block
            // just has fewer events.
            if (d.id == kLearnTargetGr) continue;
            const bool list = d.kind == ParameterDescription::Kind::kList;
            // A list gets one of its indexes. Other parameters get one of 1000 evenly spaced
            // values with both ends included: a draw of 0 gives the minimum and 999 the maximum.
            double plain = list ? static_cast<double>(rng() % d.texts.size())
                                : d.minValue + (d.maxValue - d.minValue) * (rng() % 1000) / 999.0;
            // Lists are left out, so hostile values reach just the continuous parameters, about
            // one event in four. Without the flag the last test is not reached and draws nothing.
            if (hostileValues && !list && rng() % 4 == 0) {
                const double odd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                      -1e300, d.maxValue * 10};
                plain = odd[rng() % 4];
            }
            uint32_t frame = rng() % b.frames;
            // Frames from b.frames to b.frames + 99. The first of these is already outside, as the
            // block's last frame is b.frames - 1.
            if (hostileValues && rng() % 5 == 0) frame = b.frames + rng() % 100;  // past the end
            b.points.push_back({frame, static_cast<clap_id>(d.id), plain});
            // Shares the frame of the event just added, so some blocks change Bypass and a
            // parameter at the same moment.
            if (rng() % 6 == 0) b.points.push_back({frame, kBypassId, static_cast<double>(rng() % 2)});
        }
        if (mods && rng() % 2)
            b.mods.push_back(
                {static_cast<uint32_t>(rng() % b.frames), kThreshold, (static_cast<double>(rng() % 1000) - 500) / 5.0});
        const auto byFrame = [](const Point& x, const Point& y) { return x.frame < y.frame; };
        // Events of one frame keep the order they were drawn in. Both renderers take the points
        // from here, so two values for one parameter at one frame reach both faces in the same
        // order.
        std::stable_sort(b.points.begin(), b.points.end(), byFrame);
        clap_event_transport& t = b.transport;
        t.header = {sizeof t, 0, kCoreEventSpaceId, event::kTransport, 0};
        t.flags = transport::kHasTempo | transport::kHasBeatsTimeline | transport::kHasTimeSignature;
        if (rng() % 5 != 0) t.flags |= transport::kIsPlaying;
        // Bars of four beats: the new position is a multiple of 4 from 0 to 252.
        if (rng() % 7 == 0) beats = (rng() % 64) * 4;  // a jump to another bar
        t.tempo = 90 + rng() % 60;
        t.tsig_num = rng() % 3 == 0 ? 3 : 4;
        t.tsig_denom = 4;
        // CLAP's beat position is a fixed-point integer, so the position is rounded here.
        // RenderVst3 converts this rounded value back, which gives both faces the same one.
        t.song_pos_beats = static_cast<beattime>(std::llround(beats * kBeatTimeFactor));
        beats += b.frames * t.tempo / 60.0 / 44100.0;
        blocks.push_back(b);
        start += b.frames;
    }
    return blocks;
}

// Runs the blocks in order through an instance that is already active and returns its output. The
// instance keeps its state, so a second call goes on from where the first one ended.
Channels RenderClap(host::ClapPlugin& p, const Material& m, const std::vector<Block>& blocks) {
    Channels out(2, std::vector<float>(m.in[0].size()));
    // The host's buffers are lists of non-const pointers. The cast serves that type alone: callers
    // declare their material const, so nothing may write through these pointers.
    auto& in = const_cast<Material&>(m);
    for (const Block& b : blocks) {
        host::ClapEvents events;
        // Sorted by time, the mods among the values.
        std::vector<std::pair<Point, bool>> all;
        // Values go in before mods, and the sort is stable, so at one frame a new base value comes
        // ahead of the offset on it.
        for (const Point& pt : b.points) all.push_back({pt, false});
        for (const Point& pt : b.mods) all.push_back({pt, true});
        std::stable_sort(all.begin(), all.end(),
                         [](const auto& x, const auto& y) { return x.first.frame < y.first.frame; });
        for (const auto& [pt, mod] : all)
            mod ? events.paramMod(pt.frame, pt.id, pt.plain) : events.paramValue(pt.frame, pt.id, pt.plain);
        const uint32_t s = b.start;
        if (p.process<float>({in.in[0].data() + s, in.in[1].data() + s}, {in.key[0].data() + s, in.key[1].data() + s},
                             {out[0].data() + s, out[1].data() + s}, b.frames, events,
                             &b.transport) != status::kContinue)
            throw std::runtime_error("process failed");
    }
    return out;
}

// The same walk over the blocks for the VST 3 face, with points in place of events. It does not
// look at b.mods: a caller has to leave them empty or turn them into points first.
Channels RenderVst3(host::Plugin& p, const Material& m, const std::vector<Block>& blocks) {
    Channels out(2, std::vector<float>(m.in[0].size()));
    auto& in = const_cast<Material&>(m);
    for (const Block& b : blocks) {
        auto changes = vst3::IPtr<host::ParameterChanges>::adopt(new host::ParameterChanges());
        for (const Point& pt : b.points) {
            // The host's own conversion, as a VST 3 host turns plain automation into points.
            const double normalized = pt.id == kBypassId ? pt.plain : p.plainToNormalized(pt.id, pt.plain);
            changes->add(pt.id, static_cast<vst3::int32>(pt.frame), normalized);
        }
        host::AudioBlock<float> block;
        block.numSamples = static_cast<vst3::int32>(b.frames);
        const uint32_t s = b.start;
        // The order of the buses matters: main input first, then the key, as in the process call
        // of RenderClap.
        block.inputs.push_back({in.in[0].data() + s, in.in[1].data() + s});
        block.inputs.push_back({in.key[0].data() + s, in.key[1].data() + s});
        block.outputs.push_back({out[0].data() + s, out[1].data() + s});
        // The block holds a bare pointer, so the changes have to live until process returns; the
        // smart pointer above sees to that.
        block.inputChanges = changes.get();
        host::Transport t;
        t.playing = (b.transport.flags & transport::kIsPlaying) != 0;
        t.tempo = b.transport.tempo;
        t.timeSignature = host::Transport::TimeSignature{b.transport.tsig_num, b.transport.tsig_denom};
        t.projectTimeMusic = static_cast<double>(b.transport.song_pos_beats) / static_cast<double>(kBeatTimeFactor);
        block.transport = t;
        if (p.process(block) != vst3::kResultOk) throw std::runtime_error("process failed");
    }
    return out;
}

::testing::AssertionResult Identical(const Channels& a, const Channels& b) {
    // Compares bits, not numbers: a NaN equals the same NaN, which == would deny, and 0.0 differs
    // from -0.0, which == would let pass. The first difference is reported with its place. The
    // loops run over a, so b must have at least its channels and frames.
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) != 0)
                return ::testing::AssertionFailure()
                       << "channel " << c << " frame " << i << ": " << a[c][i] << " against " << b[c][i];
    return ::testing::AssertionSuccess();
}

// The seed picks the blocks alone, as the material has a fixed one. The hostile flag puts odd
// samples into the material and odd values and frames into the automation.
struct Case {
    const char* name;
    double rate;
    uint32_t seed;
    bool hostile;
};
// What the test's name shows of its case (not the struct's bytes).
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ClapAgainstVst3 : public testing::TestWithParam<Case> {};

TEST_P(ClapAgainstVst3, SameAutomationSameSamples) {
    const Case c = GetParam();
    // 1.2 seconds at each rate, 52920 frames at 44.1 kHz, which covers four rounds of the loud and
    // quiet pattern.
    const Material m = MakeMaterial(c.rate, static_cast<size_t>(c.rate * 1.2), c.hostile);
    // No modulation, since a VST 3 point has no counterpart to it and RenderVst3 would leave it
    // out.
    const auto blocks = MakeBlocks(m.in[0].size(), c.seed, c.hostile, false);
    host::Module vst3Module(ORVEL_BUNDLE);
    host::Plugin vst3(vst3Module, kClassId);
    // Input bus 1 is the key. It is switched on before the start, so the VST 3 face listens to the
    // same key signal that RenderClap passes.
    vst3.activateBus(vst3::kAudio, vst3::kInput, 1, true);
    ASSERT_EQ(vst3.start(c.rate, 8192, vst3::kSample32), vst3::kResultOk);
    auto clap = StartClap(c.rate);
    const Channels fromVst3 = RenderVst3(vst3, m, blocks);
    const Channels fromClap = RenderClap(*clap, m, blocks);
    EXPECT_TRUE(Identical(fromClap, fromVst3));
    // Two silent outputs would be identical as well, so this makes sure there is something to
    // compare.
    EXPECT_TRUE(std::any_of(fromClap[1].begin(), fromClap[1].end(), [](float v) { return v != 0; }));
    // And the parameters end where the VST 3 ones do.
    for (const ParameterDescription& d : kParameters)
        EXPECT_EQ(clap->value(d.id), vst3.normalizedToPlain(d.id, vst3.paramNormalized(d.id))) << d.name;
}

// The names become part of the test names, where GoogleTest allows letters, digits and underscores
// and wants each one to be unique.
INSTANTIATE_TEST_SUITE_P(Blocks, ClapAgainstVst3,
                         testing::Values(Case{"At44k1", 44100, 1, false}, Case{"At48k", 48000, 2, false},
                                         Case{"At96k", 96000, 3, false}, Case{"At192k", 192000, 4, false},
                                         Case{"HostileAt44k1", 44100, 5, true}, Case{"HostileAt88k2", 88200, 6, true}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// ---- The host's mixer ------------------------------------------------------------------------

// The gain change a mixer strip shows (a reduction negative, nothing while bypassed) and the
// transfer curve a host draws itself: unity below the threshold, the ratio's slope above it.
TEST(ClapMeters, TheGainChangeAndTheTransferCurve) {
    const double rate = 48000;
    const Material m = MakeMaterial(rate, 24000, false);
    auto blocks = MakeBlocks(m.in[0].size(), 3, false, false);
    // Keeps the random block sizes and transport but drops the automation, so the single point set
    // below is the only change of a parameter.
    for (Block& b : blocks) {
        b.points.clear();
        b.mods.clear();
    }
    auto p = StartClap(rate);
    const auto* gain = p->extension<clap_plugin_gain_adjustment_metering>(ext::kGainAdjustmentMetering);
    const auto* curve = p->extension<clap_plugin_mini_curve_display>(ext::kMiniCurveDisplay);
    ASSERT_TRUE(gain && curve);
    EXPECT_EQ(gain->get(p->plugin()), 0.0) << "nothing processed yet";
    blocks[0].points = {{0, kThreshold, -40}};
    RenderClap(*p, m, blocks);
    const double change = gain->get(p->plugin());
    // Bounds for the sign and the rough size. The exact figure depends on where the level stands
    // when the material ends.
    EXPECT_LT(change, -3.0);
    EXPECT_GT(change, -40.0);

    // One dB a value from -60 to +6 dB, the curve's axes where the host has no wish.
    ASSERT_EQ(curve->get_curve_count(p->plugin()), 1u);
    // From -60 to +6 dB at one value a dB there are 66 steps and so 67 values; index i stands for
    // i - 60 dB.
    std::vector<uint16_t> values(67);
    clap_mini_curve_display_curve_data data{0, values.data(), static_cast<uint32_t>(values.size())};
    ASSERT_EQ(curve->render(p->plugin(), &data, 1), 1u);
    EXPECT_EQ(data.curve_kind, mini_curve::kTransferCurve);
    // The curve's full height, 0xFFFD, spans the same 66 dB, about 993 units a dB. A slope is then
    // in dB out per dB in: a rise of about 2482 units over 10 dB gives 0.25.
    const double perDb = 0xFFFD / 66.0;
    const auto slope = [&](int from, int to) { return (values[to] - values[from]) / (perDb * (to - from)); };
    // Indexes 0 to 10 are -60 to -50 dB, below the threshold of -40. Indexes 56 to 66, used next,
    // are -4 to +6 dB, well above it.
    EXPECT_NEAR(slope(0, 10), 1.0, 0.01) << "below the threshold";
    EXPECT_NEAR(slope(56, 66), 0.25, 0.01) << "4:1 above it";
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    char x[32], y[32];
    EXPECT_TRUE(curve->get_axis_name(p->plugin(), 0, x, y, sizeof x));
    EXPECT_STREQ(x, "Input (dB)");
    // There is one curve, so index 1 is past the end.
    EXPECT_FALSE(curve->get_axis_name(p->plugin(), 1, x, y, sizeof x));

    // The same instance goes on with its threshold still at -40 dB, so a change of 0 now is due to
    // Bypass and not to a signal that is too quiet.
    for (Block& b : blocks) b.points.clear();
    blocks[0].points = {{0, kBypassId, 1}};
    RenderClap(*p, m, blocks);
    EXPECT_EQ(gain->get(p->plugin()), 0.0) << "bypassed";
}

// ---- Modulation ------------------------------------------------------------------------------

TEST(ClapModulation, OffsetsTheValueWithinItsRangeAndLeavesItAlone) {
    const double rate = 48000;
    const Material m = MakeMaterial(rate, 48000, false);
    auto blocks = MakeBlocks(m.in[0].size(), 11, false, false);
    for (Block& b : blocks) {
        b.points.clear();
        b.mods.clear();
    }
    // Base -40 dB, pushed far past the top: the signal path hears 0 dB, the range's end.
    auto modulated = StartClap(rate);
    blocks[0].points = {{0, kThreshold, -40}};
    // -40 + 1000 is 960 dB, far above the range, so the sum is held at 0 dB. A second instance
    // with its threshold set to 0 must then give the same samples.
    blocks[0].mods = {{0, kThreshold, 1000}};
    const Channels a = RenderClap(*modulated, m, blocks);
    EXPECT_EQ(modulated->value(kThreshold), -40);
    // A new instance for each variant: one that had already run would start with its gain still
    // moving, and the samples would differ for that reason.
    auto plain = StartClap(rate);
    blocks[0].points = {{0, kThreshold, 0}};
    blocks[0].mods.clear();
    EXPECT_TRUE(Identical(a, RenderClap(*plain, m, blocks)));
    // The saved state holds the base value.
    auto base = StartClap(rate);
    blocks[0].points = {{0, kThreshold, -40}};
    const Channels unmodulated = RenderClap(*base, m, blocks);
    // Compares the whole state, so an offset that leaked into any saved value would show.
    EXPECT_EQ(modulated->save(), base->save());
    // Shows that the modulation was heard at all. Without this, a plug-in that ignores mods could
    // pass the check of the saved state.
    EXPECT_FALSE(Identical(a, unmodulated));
    // Taken away again, and a NaN amount is ignored.
    for (Block& b : blocks) b.points.clear();
    // An amount is the whole offset and not a step on top of the last one, so 0 ends the
    // modulation by 1000 above.
    blocks[0].mods = {{0, kThreshold, 0}, {5, kThreshold, std::numeric_limits<double>::quiet_NaN()}};
    RenderClap(*modulated, m, blocks);
    EXPECT_EQ(modulated->value(kThreshold), -40);
}

// Modulation lands at its frame: the core ramps an offset from the one before the block to the
// event's amount at its frame, read at the control points, as it ramps a VST 3 queue point. With
// no control point between a block's start and the event (the event at most at the next one),
// and values whose normalised form is exact (Threshold's range in eighths), a CLAP offset of A at
// frame k on a Threshold held at B must give, bit for bit, what a VST 3 point B + A at frame k
// gives; an offset at another control point, or none, does not.
TEST(ClapModulation, LandsAtItsFrameAsAVst3PointWould) {
    const double rate = 48000, base = -30;
    const Material m = MakeMaterial(rate, static_cast<size_t>(rate * 1.2), false);
    auto vst3Blocks = MakeBlocks(m.in[0].size(), 31, false, false);
    std::mt19937 rng(5);
    const double amounts[] = {-45, -30, -22.5, -15, -7.5, 0, 7.5, 15, 22.5, 30, 45};  // past the ends too
    for (Block& b : vst3Blocks) {
        b.points.clear();
        if (b.start == 0) b.points.push_back({0, kThreshold, base});
        // Control points lie at multiples of 64 frames of the material. A block starting at 100
        // has its next one 28 frames on; one starting at 128 sits on a point itself, and the next
        // is 64 frames on.
        const uint32_t toGrid = 64 - b.start % 64;  // frames to the first control point after the start
        // The first block just sets the base. About a quarter of the others get no event, so that
        // an offset also has to hold across a block's end.
        if (b.start == 0 || rng() % 4 == 0) continue;
        // Draws from 0 up to the next control point, that frame included, but not past the block's
        // last frame: with 28 frames to the point and 512 in the block, 0 to 28; in a block of one
        // frame, 0.
        const uint32_t k = static_cast<uint32_t>(rng() % (std::min(toGrid, b.frames - 1) + 1));
        b.mods.push_back({k, kThreshold, amounts[rng() % std::size(amounts)]});
    }
    // Copied while the mods are still in place, since the loop below turns them into points for
    // the VST 3 side.
    auto clapBlocks = vst3Blocks;
    for (Block& b : vst3Blocks) {
        // The base is -30 throughout, so an offset of 7.5 becomes a point at -22.5.
        for (const Point& mod : b.mods) b.points.push_back({mod.frame, mod.id, base + mod.plain});
        b.mods.clear();
    }
    host::Module vst3Module(ORVEL_BUNDLE);
    host::Plugin vst3(vst3Module, kClassId);
    vst3.activateBus(vst3::kAudio, vst3::kInput, 1, true);
    ASSERT_EQ(vst3.start(rate, 8192, vst3::kSample32), vst3::kResultOk);
    auto clap = StartClap(rate);
    const Channels fromClap = RenderClap(*clap, m, clapBlocks);
    EXPECT_TRUE(Identical(fromClap, RenderVst3(vst3, m, vst3Blocks)));
    EXPECT_EQ(clap->value(kThreshold), base) << "the base stays";

    // The same offsets one frame after a control point, or not at all, sound otherwise.
    auto late = clapBlocks;
    // One frame past the control point: for a start at 100 that is offset 29, frame 129 of the
    // material, where the point is at 128. The ramp has not reached its amount when the point is
    // read.
    for (Block& b : late)
        for (Point& mod : b.mods) mod.frame = 64 - b.start % 64 + 1;
    auto none = clapBlocks;
    for (Block& b : none) b.mods.clear();
    // Each variant runs on a new instance, so a difference comes from the offsets and not from
    // what an earlier run left behind.
    EXPECT_FALSE(Identical(fromClap, RenderClap(*StartClap(rate), m, late)));
    EXPECT_FALSE(Identical(fromClap, RenderClap(*StartClap(rate), m, none)));
}

TEST(ClapModulation, RandomModulationLeavesTheValuesToAutomation) {
    const Material m = MakeMaterial(44100, 44100, false);
    const auto blocks = MakeBlocks(m.in[0].size(), 21, false, true);
    auto withMods = StartClap(44100);
    RenderClap(*withMods, m, blocks);
    auto without = StartClap(44100);
    // Strips the mods from a copy instead of calling MakeBlocks without them: that call would skip
    // the draws for the mods, and all later sizes and points would come out different.
    auto plainBlocks = blocks;
    for (Block& b : plainBlocks) b.mods.clear();
    RenderClap(*without, m, plainBlocks);
    // The states hold all the parameter values, so this also covers those that the random
    // automation set, with offsets running on Threshold at the same time.
    EXPECT_EQ(withMods->save(), without->save());
}

}  // namespace
}  // namespace orvel::test
