// Each stage in lanes must give, lane for lane, the very bits of its one-lane form (what the
// per-sample path runs), in every instruction set the block path is compiled for: x86-64's
// baseline (Lanes, LanePair), AVX2 (Lanes, Quad) and AVX-512 (Oct), wherever the processor has
// them. The chunk forms (detector pair, gain computer, colour pair) against the per-sample stage
// functions, channel by channel. The inputs reach every branch: near silence, the rails, plain
// and biased shaping, steep bias.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/block_stages.h"
#include "dsp/color_pair.h"
#include "dsp/stages.h"

namespace orvel {
namespace {

// Two kinds of comparison share this code. In the first, TestInputs builds one table of inputs,
// OneLane turns it into the reference Outputs, the wider runners fill Outputs of their own, and
// FirstDifference names the earliest mismatch. In the second, two engines start from the same
// settings: one advances through the per-sample functions and the other through a chunk form, with
// state carried from chunk to chunk. Both engines must therefore see the same chunks in the same
// order, since a skipped chunk would leave their filters and envelopes apart for the rest of the
// run.
constexpr int kLanesTotal = 8;  // lanes of the widest type; narrower ones run in groups
constexpr int kSteps = 96;

// ---- Lanes in and out, for each lane type ------------------------------------------------

template <typename V>
struct LaneIo;
// The one-lane form goes through the same templates as the wide ones, so the reference differs
// from them only in its lane type.
template <>
struct LaneIo<double> {
    static constexpr int kWidth = 1;
    [[gnu::always_inline]] static double Load(const double* p) { return p[0]; }
    [[gnu::always_inline]] static void Store(double v, double* p) { p[0] = v; }
};
template <>
struct LaneIo<Lanes> {
    static constexpr int kWidth = 2;
    [[gnu::always_inline]] static Lanes Load(const double* p) { return Lanes::Load(p); }
    [[gnu::always_inline]] static void Store(Lanes v, double* p) { v.Store(p); }
};
// Lanes 0 and 1 go to the low half and 2 and 3 to the high half. Store must undo exactly this
// order, or results would land under another lane's inputs.
template <>
struct LaneIo<LanePair> {
    static constexpr int kWidth = 4;
    [[gnu::always_inline]] static LanePair Load(const double* p) { return {Lanes::Load(p), Lanes::Load(p + 2)}; }
    [[gnu::always_inline]] static void Store(LanePair v, double* p) { v.low.Store(p), v.high.Store(p + 2); }
};
template <>
struct LaneIo<Quad> {
    static constexpr int kWidth = 4;
    [[gnu::always_inline]] static Quad Load(const double* p) { return Quad(Lanes::Load(p), Lanes::Load(p + 2)); }
    [[gnu::always_inline]] static void Store(Quad v, double* p) { v.Low().Store(p), v.High().Store(p + 2); }
};
#ifdef ORVEL_AVX2_KERNELS
// Oct loads from an array of four Lanes, while the rows are plain doubles. The copy through q
// bridges the two without assuming how the row is aligned.
template <>
struct LaneIo<Oct> {
    static constexpr int kWidth = 8;
    [[gnu::always_inline]] static Oct Load(const double* p) {
        Lanes q[4];
        std::memcpy(q, p, sizeof q);
        return Oct::Load(q);
    }
    [[gnu::always_inline]] static void Store(Oct v, double* p) {
        Lanes q[4];
        v.Store(q);
        std::memcpy(p, q, sizeof q);
    }
};
#endif

// ---- The stages over steps, each lane its own inputs -------------------------------------

// Inputs by [step][lane] and per-lane constants; outputs by [stage][step][lane].
struct Inputs {
    // Steps are the outer index so that the lanes of one step lie side by side in memory, and a
    // vector of any width loads straight from the row.
    double x[kSteps][kLanesTotal];
    double gr[kSteps][kLanesTotal];
    double drive[kLanesTotal], factor[kLanesTotal], inverse[kLanesTotal];
    double driveDepth[kLanesTotal], asymDepth[kLanesTotal], asymmetry[kLanesTotal];
    double b[5][kLanesTotal];  // biquad b0 b1 b2 a1 a2
    double allpass[kLanesTotal], onePoleA[kLanesTotal], onePoleB[kLanesTotal], decay[kLanesTotal];
    double rmsCoef[kLanesTotal], dcCoef[kLanesTotal];
};

// The values index Outputs::v, Outputs::ran and kStageNames. kStages must stay last because it is
// the array size, 16 at present.
enum Stage {
    kSaturate,
    kNormalisation,
    kResidue,
    kResidueFollowing,
    kAllpass,
    kBiquad,
    kFlush,
    kAtLeast,
    kOnePole,
    kPeak,
    kMeanSquare,
    kPowerRms,
    kPowerPeak,
    kPowerPeakRms,
    kDcBlock,
    kDeEmphasis,
    kStages
};
// One name per Stage, in the order of the enum. A stage added without a name here would leave a
// null pointer that FirstDifference hands to a %s.
const char* const kStageNames[kStages] = {"Saturate",       "ShaperNormalisation",
                                          "Shaper residue", "Shaper residue, following",
                                          "Allpass",        "Biquad",
                                          "FlushTiny",      "AtLeast",
                                          "One-pole",       "Peak",
                                          "Mean square",    "Power (RMS)",
                                          "Power (peak)",   "Power (peak x RMS)",
                                          "DC blocker",     "De-emphasis"};

// About 96 KiB of doubles (16 stages x 96 steps x 8 lanes), so the test keeps it on the heap. ran
// marks the stages a runner filled in: the four- and eight-lane types run only the shaper group,
// and the zeros left in the other stages must not count as differences.
struct Outputs {
    double v[kStages][kSteps][kLanesTotal];
    bool ran[kStages];
};

// The stages every lane type runs in the block path: the shaper and the half-band sections.
template <typename V>
[[gnu::always_inline]] inline void RunShaperStages(const Inputs& in, Outputs& out) {
    using Io = LaneIo<V>;
    // Narrow types cover the eight lanes in several passes: Lanes takes g = 0, 2, 4, 6 and Oct
    // only g = 0. A width must divide kLanesTotal, or the last pass would read past the row.
    for (int g = 0; g < kLanesTotal; g += Io::kWidth) {
        auto load = [g](const double* row) { return Io::Load(row + g); };
        const V drive = load(in.drive), factor = load(in.factor), inverse = load(in.inverse);
        // The fourth member is the same 1e-20 level that the channel stages flush at. The two sets
        // of constants differ only in follow, so both shaper forms see identical inputs.
        const ShaperConstants<V> plain{load(in.driveDepth), load(in.asymDepth), load(in.asymmetry), V(1e-20), false};
        ShaperConstants<V> following = plain;
        following.follow = true;
        // AllpassStep needs only members called x1 and y1, so a local struct stands in for the
        // engine's section. It is declared inside the group loop, which makes each group of lanes
        // start from zero state.
        struct {
            V x1, y1;
        } section{V(0.0), V(0.0)};
        const V a = load(in.allpass);
        // Steps must run in order: the all-pass output depends on the section's memory, so a
        // difference at one step can carry into later ones.
        for (int s = 0; s < kSteps; ++s) {
            const V x = load(in.x[s]), gr = load(in.gr[s]);
            Io::Store(Saturate(x), &out.v[kSaturate][s][g]);
            Io::Store(ShaperNormalisation(x, drive), &out.v[kNormalisation][s][g]);
            Io::Store(MakeShaper(gr, drive, factor, inverse, plain).Residue(x), &out.v[kResidue][s][g]);
            Io::Store(MakeShaper(gr, drive, factor, inverse, following).Residue(x), &out.v[kResidueFollowing][s][g]);
            Io::Store(AllpassStep(section, a, x), &out.v[kAllpass][s][g]);
        }
    }
    // Set once all groups are through, so a stage marked as run has all eight lanes filled.
    for (Stage s : {kSaturate, kNormalisation, kResidue, kResidueFollowing, kAllpass}) out.ran[s] = true;
}

// The recursive stages that run in two lanes (one per channel) in the block path.
template <typename V>
[[gnu::always_inline]] inline void RunChannelStages(const Inputs& in, Outputs& out) {
    using Io = LaneIo<V>;
    // These stages take only double and Lanes here, whereas the shaper stages also run in the
    // four- and eight-lane types.
    for (int g = 0; g < kLanesTotal; g += Io::kWidth) {
        auto load = [g](const double* row) { return Io::Load(row + g); };
        struct {
            V b0, b1, b2, a1, a2, z1, z2;
        } biquad{load(in.b[0]), load(in.b[1]), load(in.b[2]), load(in.b[3]), load(in.b[4]), V(0.0), V(0.0)};
        // The copy is taken before the first step, while z1 and z2 are still zero. De-emphasis
        // then has the biquad's coefficients but a memory of its own, and the two recursions do
        // not disturb each other.
        auto deEmphasis = biquad;
        const V flushLevel(1e-20), floor(1e-20);
        const V onePoleA = load(in.onePoleA), onePoleB = load(in.onePoleB), decay = load(in.decay);
        const V rmsCoef = load(in.rmsCoef), dcCoef = load(in.dcCoef);
        // Each recursion has separate state. Sharing x1 and y1 between the one-pole and the DC
        // blocker, for example, would feed one filter with the other's memory.
        V x1(0.0), y1(0.0), peak(0.0), ms(0.0), dcX1(0.0), dcY1(0.0);
        for (int s = 0; s < kSteps; ++s) {
            const V x = load(in.x[s]);
            Io::Store(BiquadStep(biquad, x), &out.v[kBiquad][s][g]);
            Io::Store(FlushTiny(x, flushLevel), &out.v[kFlush][s][g]);
            Io::Store(AtLeast(floor, x), &out.v[kAtLeast][s][g]);
            Io::Store(OnePoleHighpassStep(x, onePoleA, onePoleB, x1, y1, flushLevel), &out.v[kOnePole][s][g]);
            // Peak and mean square are updated before the three DetectorPower calls, which combine
            // this step's values, not the previous step's.
            peak = PeakStep(peak, x, decay, floor);
            ms = MeanSquareStep(ms, x, rmsCoef, floor);
            Io::Store(peak, &out.v[kPeak][s][g]);
            Io::Store(ms, &out.v[kMeanSquare][s][g]);
            Io::Store(DetectorPower<DetectorMode::kRms>(ms, peak), &out.v[kPowerRms][s][g]);
            Io::Store(DetectorPower<DetectorMode::kPeak>(ms, peak), &out.v[kPowerPeak][s][g]);
            Io::Store(DetectorPower<DetectorMode::kPeakTimesRms>(ms, peak), &out.v[kPowerPeakRms][s][g]);
            Io::Store(DcBlockStep(x, dcX1, dcY1, dcCoef, flushLevel), &out.v[kDcBlock][s][g]);
            Io::Store(DeEmphasisStep(deEmphasis, x, flushLevel), &out.v[kDeEmphasis][s][g]);
        }
    }
    for (Stage s : {kBiquad, kFlush, kAtLeast, kOnePole, kPeak, kMeanSquare, kPowerRms, kPowerPeak, kPowerPeakRms,
                    kDcBlock, kDeEmphasis})
        out.ran[s] = true;
}

// Each instruction set's code in functions of its own, as the block path's kernels are.
[[gnu::noinline]] void OneLane(const Inputs& in, Outputs& out) {
    RunShaperStages<double>(in, out);
    RunChannelStages<double>(in, out);
}
[[gnu::noinline]] void BaselineLanes(const Inputs& in, Outputs& out) {
    RunShaperStages<Lanes>(in, out);
    RunChannelStages<Lanes>(in, out);
}
[[gnu::noinline]] void BaselineLanePair(const Inputs& in, Outputs& out) { RunShaperStages<LanePair>(in, out); }
#ifdef ORVEL_AVX2_KERNELS
// The stage templates carry no target of their own. Being always_inline, they are compiled for the
// caller's instruction set, so the same Lanes source is tested once as baseline code and once as
// AVX2. noinline keeps those instructions out of the test body, which also runs on processors that
// lack them.
[[gnu::noinline, gnu::target("avx2")]] void Avx2Lanes(const Inputs& in, Outputs& out) {
    RunShaperStages<Lanes>(in, out);
    RunChannelStages<Lanes>(in, out);
}
[[gnu::noinline, gnu::target("avx2")]] void Avx2Quad(const Inputs& in, Outputs& out) { RunShaperStages<Quad>(in, out); }
[[gnu::noinline, gnu::target("avx512f")]] void Avx512Oct(const Inputs& in, Outputs& out) {
    RunShaperStages<Oct>(in, out);
}
#else
// Null pointers under the same names let the table of widths compile without the kernels. The test
// checks for null before calling.
constexpr void (*Avx2Lanes)(const Inputs&, Outputs&) = nullptr;
constexpr void (*Avx2Quad)(const Inputs&, Outputs&) = nullptr;
constexpr void (*Avx512Oct)(const Inputs&, Outputs&) = nullptr;
#endif

// Inputs that reach every branch: values across the rails (+-3 exactly too), near silence and
// zero; per lane, shapers that are plain, biased and steep, and different filters.
const Inputs& TestInputs() {
    // Built on first use and kept until the program ends, so all runners read the very same
    // numbers.
    static const auto in = [] {
        auto p = std::make_unique<Inputs>();
        uint32_t rng = 99;
        auto uniform = [&rng] {
            // A linear congruential step that relies on uint32_t wrapping modulo 2^32. Dividing by
            // 2^32 gives a value from 0 up to but not including 1, and the fixed seed makes a
            // failure repeatable.
            rng = rng * 1664525u + 1013904223u;
            return static_cast<double>(rng) / 4294967296.0;
        };
        for (int s = 0; s < kSteps; ++s)
            for (int l = 0; l < kLanesTotal; ++l) {
                // Shifting the kind by the lane puts different cases side by side in one vector.
                // At step 0, lane 1 gets a rail, lane 2 a tiny value, lane 3 zero and the rest
                // ordinary values, so branches chosen by mask are tested with mixed masks.
                const int kind = (s + l) % 8;
                double x = 10 * uniform() - 5;
                // Within a lane this kind falls on steps of one parity, so even lanes get +3 and
                // odd lanes get -3. Lane 0 meets it at s = 1, 9, 17 and lane 1 at s = 0, 8, 16.
                if (kind == 1) x = (s % 2 ? 3.0 : -3.0);
                // x lies between -5 and 5, so the product is at most 5e-22 in size, well under the
                // 1e-20 flush level.
                if (kind == 2) x *= 1e-22;  // below the flush level
                if (kind == 3) x = 0;
                p->x[s][l] = x;
                // Zero on every fifth step, otherwise from 0 up to 30. Five and eight share no
                // factor, so the zero meets every kind of x in each lane.
                p->gr[s][l] = s % 5 == 0 ? 0.0 : 30 * uniform();
            }
        for (int l = 0; l < kLanesTotal; ++l) {
            p->drive[l] = 0.2 + 0.5 * l;
            p->factor[l] = 1 + 0.3 * l;
            p->inverse[l] = 1 / p->factor[l];
            p->driveDepth[l] = 0.02 * (l % 3);
            // Lanes 0 and 4 have no asymmetry at all, lanes 3 and 7 get the steep 1.5, and the
            // others get 0.1 times their index, such as 0.5 in lane 5. A four-lane vector thus
            // always mixes the three cases.
            p->asymDepth[l] = l % 4 == 0 ? 0.0 : 0.01 * l;
            p->asymmetry[l] = l % 4 == 0 ? 0.0 : (l % 4 == 3 ? 1.5 : 0.1 * l);  // plain, biased, steep
            Biquad bq;
            // Coefficients come from the engine's own design function, one design per lane, so a
            // result that picked up a neighbour's coefficient would not match.
            DesignHighpass(bq, 40.0 + 30 * l, 0.7 + 0.1 * l, 48000);
            const double coef[5] = {bq.b0, bq.b1, bq.b2, bq.a1, bq.a2};
            for (int k = 0; k < 5; ++k) p->b[k][l] = coef[k];
            p->allpass[l] = 0.1 + 0.1 * l;
            p->onePoleA[l] = 0.99 - 0.01 * l;
            p->onePoleB[l] = -0.98 + 0.01 * l;
            // From 0.999 in lane 0 down to 0.649 in lane 7: below 1 throughout, so the held peak
            // falls, at a different speed in each lane.
            p->decay[l] = 0.999 - 0.05 * l;
            p->rmsCoef[l] = 0.001 * (l + 1);
            p->dcCoef[l] = 0.995 - 0.001 * l;
        }
        return p;
    }();
    return *in;
}

// Stricter than ==: +0.0 and -0.0 count as different, and two NaNs with the same bits count as
// equal. The zero inputs make the sign of zero matter.
bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// The first lane value that differs from the one-lane form, or "" when every bit matches.
std::string FirstDifference(const Outputs& want, const Outputs& got) {
    for (int st = 0; st < kStages; ++st) {
        if (!got.ran[st]) continue;
        for (int s = 0; s < kSteps; ++s)
            for (int l = 0; l < kLanesTotal; ++l)
                if (!SameBits(want.v[st][s][l], got.v[st][s][l])) {
                    char buf[160];
                    std::snprintf(buf, sizeof buf, "%s step %d lane %d: %.17g instead of %.17g", kStageNames[st], s, l,
                                  got.v[st][s][l], want.v[st][s][l]);
                    return buf;
                }
    }
    return "";
}

struct Width {
    const char* name;
    const char* feature;  // what the processor must have, for __builtin_cpu_supports; null: always
    // Null when the build has no kernels for this width.
    void (*run)(const Inputs&, Outputs&);
};

// __builtin_cpu_supports accepts only a string literal, hence one comparison per feature instead
// of passing the argument on. A name not listed here returns false, so a width with a new feature
// would be skipped until it gets a line of its own.
bool CpuHas(const char* feature) {
    if (!feature) return true;
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (std::string(feature) == "avx2") return __builtin_cpu_supports("avx2");
    if (std::string(feature) == "avx512f") return __builtin_cpu_supports("avx512f");
#endif
    return false;
}

TEST(LaneStages, EqualTheirOneLaneFormInEveryWidthTheProcessorHas) {
    const Width widths[] = {
        {"SSE2 Lanes", nullptr, BaselineLanes}, {"SSE2 LanePair", nullptr, BaselineLanePair},
        {"AVX2 Lanes", "avx2", Avx2Lanes},      {"AVX2 Quad", "avx2", Avx2Quad},
        {"AVX-512 Oct", "avx512f", Avx512Oct},
    };
    const Inputs& in = TestInputs();
    auto want = std::make_unique<Outputs>();
    OneLane(in, *want);
    std::string ran;
    for (const Width& w : widths) {
        // Must come before the call: running a kernel on a processor without its instructions
        // would end the whole test program.
        if (!CpuHas(w.feature)) continue;
        // A processor with the instructions whose kernels this build left out runs slower than
        // it could, and those kernels go untested: a failure, not a skip.
        if (!w.run) {
            ADD_FAILURE() << "the processor has " << w.feature << " but " << w.name << " was not built";
            continue;
        }
        // Fresh for each width, because value-initialisation clears the ran flags and one runner's
        // stages cannot pass as another's.
        auto got = std::make_unique<Outputs>();
        w.run(in, *got);
        EXPECT_EQ(FirstDifference(*want, *got), "") << w.name;
        ran += std::string(ran.empty() ? "" : ", ") + w.name;
    }
    std::printf("lane stages ran in: %s\n", ran.c_str());
    RecordProperty("widths", ran);
}

// ---- Chunk forms against the per-sample stage functions ----------------------------------

// An engine with the colour, key filter and law given; two of them stay in step.
std::unique_ptr<CompressorEngine> StageEngine(Model model, double oversampling, double slope, double hpf,
                                              double harmonics) {
    auto e = std::make_unique<CompressorEngine>();
    // With the two-type mode on, type 1 would select VCA instead of FET, so the model's value is
    // only right with it off.
    e->twoTypeMode = false;
    e->type = ValueOf(model);
    e->oversampling = oversampling;
    e->sidechainHpfSlope = slope;
    e->sidechainHpf = hpf;
    e->harmonics = harmonics;
    e->color = 100;
    e->sideColor = 70;
    // Mid/side together with unequal color and sideColor gives the two channels different
    // settings, which helps to expose a lane that uses the other channel's values.
    e->msMode = ValueOf(MsMode::kMidSide);
    // Comes last so that the settings above take effect. A caller that changes a field afterwards
    // has to call Setup itself.
    e->Reset();
    return e;
}

// A chunk of both channels' signal and gain reductions, a different mixture per channel.
struct ChunkInput {
    double x0[kChunk], x1[kChunk], gr0[kChunk], gr1[kChunk], g0[kChunk], g1[kChunk];
};
// Deterministic: the same seed gives the same chunk. Time runs on from seed to seed, with seed 1
// starting at t = 64.
ChunkInput MakeChunk(int seed, double dbToNeper) {
    ChunkInput c;
    for (int i = 0; i < kChunk; ++i) {
        const double t = i + 64 * seed;
        // Seeds 2 and 5 scale channel 0 down to a peak of 1.5e-12, whose square, about 2e-24, is
        // under the 1e-20 floor. They follow louder chunks, so the state has to decay as well.
        c.x0[i] = 1.5 * std::sin(0.11 * t) * (seed % 3 == 2 ? 1e-12 : 1.0);  // near silence in some chunks
        c.x1[i] = 0.8 * std::sin(0.37 * t + 1) + 0.2 * std::sin(2.1 * t);
        c.gr0[i] = 12 * (1 + std::sin(0.05 * t));
        // Odd seeds give channel 1 no reduction, which makes g1 exactly 1 while channel 0 keeps
        // changing.
        c.gr1[i] = seed % 2 ? 0.0 : 6 * (1 + std::cos(0.03 * t));
        c.g0[i] = std::exp(-c.gr0[i] * dbToNeper);
        c.g1[i] = std::exp(-c.gr1[i] * dbToNeper);
    }
    return c;
}

using DetectFunction = void (*)(DetectorPair&, Lanes*, double*, double*, int);
// flatten pulls everything Run calls into this function where it can, so the detector is compiled
// for this function's target. The AVX2 twin below has the same body and differs only in that
// target.
[[gnu::noinline, gnu::flatten]] void DetectBaselineForTest(DetectorPair& d, Lanes* key, double* p0, double* p1, int m) {
    d.Run(key, p0, p1, m);
}
#ifdef ORVEL_AVX2_KERNELS
[[gnu::noinline, gnu::flatten, gnu::target("avx2")]] void DetectAvx2ForTest(DetectorPair& d, Lanes* key, double* p0,
                                                                            double* p1, int m) {
    d.Run(key, p0, p1, m);
}
#endif

std::vector<std::pair<const char*, DetectFunction>> DetectWidths() {
    std::vector<std::pair<const char*, DetectFunction>> v = {{"SSE2", DetectBaselineForTest}};
#ifdef ORVEL_AVX2_KERNELS
    // The processor check belongs here, since whatever is in the list gets called.
    if (CpuHas("avx2")) v.push_back({"AVX2", DetectAvx2ForTest});
#endif
    return v;
}

// DetectorPair over chunks equals DetectLevel frame by frame, bit for bit: every law (by model),
// every key filter, and the filter off.
TEST(LaneStages, DetectorPairIsDetectLevelInBothLanes) {
    for (Model model : {Model::kFet, Model::kVca, Model::kDiode})
        for (double hpf : {80.0, 0.0})
            for (double slope = 0; slope <= 3; ++slope) {
                // Without the filter the slope is not varied, so each model has five cases: four
                // slopes at 80 and one with the filter off.
                if (hpf == 0 && slope != 0) continue;
                for (const auto& [name, detect] : DetectWidths()) {
                    auto ref = StageEngine(model, 0, slope, hpf, 0);
                    auto lanes = StageEngine(model, 0, slope, hpf, 0);
                    const std::string label = std::string(name) + " model " + std::to_string(ValueOf(model)) + " hpf " +
                                              std::to_string(hpf) + " slope " + std::to_string(slope);
                    for (int seed = 0; seed < 6; ++seed) {
                        const ChunkInput c = MakeChunk(seed, ref->dbToNeper);
                        Lanes key[kChunk];
                        for (int i = 0; i < kChunk; ++i) key[i] = Lanes(c.x0[i], c.x1[i]);
                        double p0[kChunk], p1[kChunk];
                        // A new pair for each chunk, so state survives only through Load and
                        // Store. A field that Store forgot would show up as a mismatch in the next
                        // chunk.
                        DetectorPair d;
                        d.Load(*lanes, lanes->channel[0], lanes->channel[1]);
                        detect(d, key, p0, p1, kChunk);
                        d.Store(lanes->channel[0], lanes->channel[1]);
                        for (int i = 0; i < kChunk; ++i) {
                            // The reference is advanced one frame at a time over the same inputs,
                            // each channel with its own state, and must not skip a frame.
                            const double w0 = DetectLevel(*ref, ref->channel[0], c.x0[i]);
                            const double w1 = DetectLevel(*ref, ref->channel[1], c.x1[i]);
                            ASSERT_TRUE(SameBits(p0[i], w0) && SameBits(p1[i], w1))
                                << label << " chunk " << seed << " frame " << i;
                        }
                    }
                }
            }
}

// The gain computer's chunk form equals ComputeGain frame by frame where the block path uses it:
// Opto and VCA, with and without program release.
TEST(LaneStages, GainChunkIsComputeGain) {
    for (Model model : {Model::kOpto, Model::kVca})
        for (double autoRelease : {0.0, 1.0}) {
            auto make = [&] {
                auto e = StageEngine(model, 0, 1, 80, 0);
                e->autoRelease = autoRelease;
                e->attack = 5;
                // attack and autoRelease were changed after StageEngine's Reset, so the values
                // derived from them have to be computed again.
                e->Setup();
                return e;
            };
            auto ref = make(), chunk = make();
            // Checks that the engine is in a state the chunk form handles; otherwise the
            // comparison would cover a path the block code does not take.
            ASSERT_TRUE(GainChunkSplits(*chunk));
            for (int seed = 0; seed < 8; ++seed) {
                double level[kChunk], gr[kChunk];
                // Swings between -40 and 0 dB. Counting n = i + 64 * seed, it starts at -40,
                // passes the default -18 dB threshold at n = 30 and drops below it again at n =
                // 128, so both attack and release are exercised.
                for (int i = 0; i < kChunk; ++i) level[i] = -40 + 40 * std::fabs(std::sin(0.02 * (i + 64 * seed)));
                // The whole chunk is computed before the reference sees its first frame. This
                // works because the two engines share no state.
                ComputeGainChunk(*chunk, chunk->channel[0], level, gr, kChunk);
                for (int i = 0; i < kChunk; ++i)
                    ASSERT_TRUE(SameBits(gr[i], ComputeGain(*ref, ref->channel[0], level[i])))
                        << "model " << ValueOf(model) << " auto release " << autoRelease << " frame " << i;
            }
        }
}

// The analog model's recursions in their three forms over a run of chunks of every length a
// block can end in: four frames a step (AVX2) gives the two-frame form's very bits, and both give
// the frame-by-frame form's generator numbers and hum phase exactly and its oscillator to
// rounding (it turns one step at a time).
struct AnalogRun {
    std::unique_ptr<CompressorEngine> e;
    HumPhasor hp;
    double humSin[kChunk], humCos[kChunk], n0[kChunk], n1[kChunk];
    AnalogArrays Out() { return {humSin, humCos, n0, n1}; }
};
void FrameByFrameForm(AnalogRun& r, int m) { AnalogChainsFrameByFrame(*r.e, r.hp, r.Out(), m); }
void TwoFrameForm(AnalogRun& r, int m) { AnalogChainsTwoFrames(*r.e, r.hp, r.Out(), m); }
#ifdef ORVEL_AVX2_KERNELS
// Steps go upwards in fours, and Step is given m so that it can handle a short end: m = 5 takes i
// = 0 and i = 4. Finish must follow the last step, as it hands the final state back to the engine
// and the phasor for the next chunk.
[[gnu::noinline, gnu::target("avx2")]] void FourFrameForm(AnalogRun& r, int m) {
    AnalogChains chains(*r.e, r.hp);
    for (int i = 0; i < m; i += 4) chains.Step(i, m, r.Out());
    chains.Finish(*r.e, r.hp, r.Out(), m);
}
#endif

TEST(LaneStages, AnalogChainsAgreeInEveryForm) {
    auto make = [] {
        AnalogRun r{std::make_unique<CompressorEngine>(), {}, {}, {}, {}, {}};
        r.e->analogAmount = 100;
        r.e->Reset();
        const double phase = r.e->humPhase, inc = r.e->humPhaseInc;
        // Cosine and sine of the current phase, then of the turn for one frame and for two frames.
        // They must match the engine's humPhase and humPhaseInc at the start, so they are computed
        // after Reset.
        r.hp = {std::cos(phase), std::sin(phase), std::cos(inc), std::sin(inc), std::cos(2 * inc), std::sin(2 * inc)};
        return r;
    };
    AnalogRun one = make(), two = make(), four = make();
    // A precondition: with the analog model off, or states these forms do not accept, agreement
    // between them would prove nothing.
    ASSERT_TRUE(On(one.e->analogOn) && WholeAnalogStates(*one.e));
#ifdef ORVEL_AVX2_KERNELS
    const bool hasAvx2 = __builtin_cpu_supports("avx2");
#else
    const bool hasAvx2 = false;
#endif
    int chunk = 0;
    // The lengths cover every remainder modulo 2 and 4, and state carries over from one to the
    // next. An error in the short end of a 3-frame chunk therefore also shows in the chunk after
    // it.
    for (int m : {1, 2, 3, 4, 5, 6, 7, 63, 64, 64, 33, 8, 61, 62, 64}) {
        const std::string at = "chunk " + std::to_string(chunk++) + " of " + std::to_string(m) + " frames, frame ";
        FrameByFrameForm(one, m);
        TwoFrameForm(two, m);
        for (int i = 0; i < m; ++i) {
            ASSERT_TRUE(SameBits(two.n0[i], one.n0[i]) && SameBits(two.n1[i], one.n1[i])) << at << i;
            // Only a tolerance here, because turning by two frames at once rounds differently from
            // turning twice by one.
            ASSERT_NEAR(two.humSin[i], one.humSin[i], 1e-12) << at << i;
            ASSERT_NEAR(two.humCos[i], one.humCos[i], 1e-12) << at << i;
        }
        ASSERT_TRUE(SameBits(two.e->humPhase, one.e->humPhase)) << at << "last";
        ASSERT_TRUE(SameBits(two.e->noiseRng0, one.e->noiseRng0) && SameBits(two.e->noiseRng1, one.e->noiseRng1))
            << at << "last";
#ifdef ORVEL_AVX2_KERNELS
        if (!hasAvx2) continue;
        FourFrameForm(four, m);
        for (int i = 0; i < m; ++i)
            ASSERT_TRUE(SameBits(four.n0[i], two.n0[i]) && SameBits(four.n1[i], two.n1[i]) &&
                        SameBits(four.humSin[i], two.humSin[i]) && SameBits(four.humCos[i], two.humCos[i]))
                << "four frames a step, " << at << i;
        // The carried state must agree too, not just the outputs: a wrong phasor or generator
        // state after the last frame would otherwise appear only in the next chunk.
        for (auto [got, want] : {std::pair{four.hp.c, two.hp.c},
                                 {four.hp.s, two.hp.s},
                                 {four.e->humPhase, two.e->humPhase},
                                 {four.e->noiseRng0, two.e->noiseRng0},
                                 {four.e->noiseRng1, two.e->noiseRng1}})
            ASSERT_TRUE(SameBits(got, want)) << "four frames a step, " << at << "last";
#endif
    }
    // Leaves a note in the output, so a pass without the four-frame form is not mistaken for full
    // coverage.
    if (!hasAvx2) std::printf("four frames a step not run: the processor has no AVX2\n");
}

// The colour pair's chunk (both channels in lanes, two frames or both half-band branches in a
// Quad, four frames in an Oct) equals ColorSampleWithFollow channel by channel.
template <typename Q>
[[gnu::always_inline]] inline void ColorChunk(ColorPair& pair, const CompressorEngine& e, ChunkInput& c,
                                              Tracking& tracking, bool octShaper) {
    const Lanes drive(e.channel[0].drive, e.channel[1].drive);
    if (pair.fourX)
        pair.Chunk<true, Q>(e, c.x0, c.x1, c.gr0, c.gr1, c.g0, c.g1, drive, tracking, octShaper, kChunk);
    else
        pair.Chunk<false, Q>(e, c.x0, c.x1, c.gr0, c.gr1, c.g0, c.g1, drive, tracking, octShaper, kChunk);
}
using ColorFunction = void (*)(ColorPair&, const CompressorEngine&, ChunkInput&, Tracking&);
[[gnu::noinline, gnu::flatten]] void ColorBaseline(ColorPair& p, const CompressorEngine& e, ChunkInput& c,
                                                   Tracking& t) {
    ColorChunk<LanePair>(p, e, c, t, false);
}
#ifdef ORVEL_AVX2_KERNELS
[[gnu::noinline, gnu::flatten, gnu::target("avx2")]] void ColorAvx2(ColorPair& p, const CompressorEngine& e,
                                                                    ChunkInput& c, Tracking& t) {
    ColorChunk<Quad>(p, e, c, t, false);
}
// The target remains avx2; what sets this apart from ColorAvx2 is the final true, which asks for
// the eight-lane shaper. It may be called only where the processor has avx512f.
[[gnu::noinline, gnu::flatten, gnu::target("avx2")]] void ColorAvx512(ColorPair& p, const CompressorEngine& e,
                                                                      ChunkInput& c, Tracking& t) {
    ColorChunk<Quad>(p, e, c, t, true);
}
#endif

TEST(LaneStages, ColorPairIsColorSampleInBothLanes) {
    std::vector<std::pair<const char*, ColorFunction>> widths = {{"SSE2", ColorBaseline}};
#ifdef ORVEL_AVX2_KERNELS
    if (CpuHas("avx2")) widths.push_back({"AVX2", ColorAvx2});
    if (CpuHas("avx512f")) widths.push_back({"AVX-512", ColorAvx512});
#endif
    // Opto follows the gain (its exponent 1), Diode has emphasis, FET a DC blocker with even
    // harmonics; 2x and 4x.
    for (Model model : {Model::kOpto, Model::kFet, Model::kDiode, Model::kStress})
        for (double os : {0.0, 1.0})
            for (double harmonics : {0.0, 1.0})
                for (const auto& [name, color] : widths) {
                    auto ref = StageEngine(model, os, 1, 80, harmonics);
                    auto lanes = StageEngine(model, os, 1, 80, harmonics);
                    const std::string label = std::string(name) + " model " + std::to_string(ValueOf(model)) + " os " +
                                              std::to_string(os) + " harmonics " + std::to_string(harmonics);
                    for (int seed = 0; seed < 6; ++seed) {
                        ChunkInput c = MakeChunk(seed, ref->dbToNeper);
                        // Kept because the chunk form writes its output over x0 and x1, while the
                        // reference still needs the original samples.
                        const ChunkInput in = c;
                        ColorPair pair;
                        // Load and Store surround every chunk, so filter memory passes through the
                        // channel state just as it does for the reference.
                        pair.Load(*lanes, lanes->channel[0], lanes->channel[1]);
                        Tracking tracking{false, 0, 0, 0};
                        color(pair, *lanes, c, tracking);
                        pair.Store(lanes->channel[0], lanes->channel[1]);
                        for (int i = 0; i < kChunk; ++i) {
                            ChannelState& c0 = ref->channel[0];
                            ChannelState& c1 = ref->channel[1];
                            // The follow factor is worked out from the same gr and g that the
                            // chunk form received, so any mismatch comes from the colour stage or
                            // from how the lanes derive that factor.
                            const double w0 = ColorSampleWithFollow(*ref, c0, in.x0[i], in.gr0[i],
                                                                    FollowFactor(*ref, in.gr0[i], in.g0[i]));
                            const double w1 = ColorSampleWithFollow(*ref, c1, in.x1[i], in.gr1[i],
                                                                    FollowFactor(*ref, in.gr1[i], in.g1[i]));
                            ASSERT_TRUE(SameBits(c.x0[i], w0) && SameBits(c.x1[i], w1))
                                << label << " chunk " << seed << " frame " << i << ": " << c.x0[i] << " " << w0 << ", "
                                << c.x1[i] << " " << w1;
                        }
                    }
                }
}

}  // namespace
}  // namespace orvel
