// Static curve and ballistics of the gain computer, driven through the set-up so each
// model's knee, ratio rule and release law is checked as the user would get it.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.h"

namespace orvel {
namespace {

// Positions of the Ratio selector, not ratios: index 4 happens to mean 4:1, while index 9 means
// infinity:1, or 20:1 on FET.
constexpr double kRatio4 = 4, kRatioInf = 9;

// An aggregate with defaults, so a case that names only the model runs at 4:1 with a -20 dB
// threshold.
struct Config {
    double model;
    double option = 0;  // All-Button on FET, Nuke on Stress
    double ratio = kRatio4;
    double threshold = -20;
};

// Two-type mode is off so that type selects the model directly. The fields are set before Reset,
// which also derives the curve from them; a test that changes a field afterwards has to call Setup
// itself.
std::unique_ptr<CompressorEngine> MakeModel(const Config& c, double fs = 48000) {
    auto e = std::make_unique<CompressorEngine>();
    e->twoTypeMode = false;
    e->type = c.model;
    e->typeOption = c.option;
    e->ratio = c.ratio;
    e->threshold = c.threshold;
    e->timeMode = 1;
    e->sampleRate = fs;
    e->Reset();
    return e;
}

// Takes a level in dB and returns the gain reduction as a positive number of dB, with no attack or
// release involved.
double Curve(const CompressorEngine& e, double levelDb) { return StaticCurve(e, e.channel[0], levelDb); }

TEST(StaticCurve, GainReductionAtTheThresholdFollowsTheKnee) {
    // The exponential knee at its midpoint: 0.95 is the slope of 20:1 and 18 the knee width, so
    // the result is 17.1 * (0.6065 - 0.5), about 1.82 dB.
    const double variMu = 0.95 * 18 * (std::exp(-0.5) - 0.5);  // about a tenth of s W
    const struct {
        Config c;
        double gr;
    } cases[] = {
        {{ValueOf(Model::kVca)}, 0.0},             // hard knee
        {{ValueOf(Model::kOpto)}, 0.75 * 10 / 8},  // s W / 8
        {{ValueOf(Model::kFet)}, 0.75 * 3 / 8},
        {{ValueOf(Model::kFet), 1}, 0.95 * 6 / 8},  // All-Button: 20:1, knee 6
        {{ValueOf(Model::kDiode)}, 0.75 * 6 / 8},
        {{ValueOf(Model::kStress)}, 0.75 * 2 / 8},
        {{ValueOf(Model::kStress), 1}, 0.0},  // Nuke: hard knee
        {{ValueOf(Model::kVariMu)}, variMu},
        {{ValueOf(Model::kVariMu), 0, kRatioInf}, variMu},  // Vari-Mu ignores Ratio
    };
    for (const auto& k : cases) {
        auto e = MakeModel(k.c);
        EXPECT_NEAR(Curve(*e, -20), k.gr, 1e-12) << "model " << k.c.model << " option " << k.c.option;
    }
    // Tests the expectation itself: 1.82 dB must lie within 0.34 dB of a tenth of s W, 1.71 dB.
    EXPECT_NEAR(variMu, 0.1 * 0.95 * 18, 0.02 * 0.95 * 18);
}

// Local slope dGR/dLevel far above the knee is 1 - 1/R.
TEST(StaticCurve, EffectiveRatioAboveTheKnee) {
    // An infinite ratio needs no special case, since 1 / INFINITY is 0 and the expected slope
    // becomes 1. Vari-Mu is absent because its slope never settles on a fixed ratio within this
    // range.
    const struct {
        Config c;
        double ratio;
    } cases[] = {
        {{ValueOf(Model::kVca), 0, kRatio4}, 4},     {{ValueOf(Model::kVca), 0, kRatioInf}, INFINITY},
        {{ValueOf(Model::kFet), 0, 0}, 4},  // 1:1 -> 4:1
        {{ValueOf(Model::kFet), 0, 3}, 4},  // 3:1 -> 4:1
        {{ValueOf(Model::kFet), 0, 5}, 8},  // 6:1 -> 8:1
        {{ValueOf(Model::kFet), 0, 7}, 12},          {{ValueOf(Model::kFet), 0, kRatioInf}, 20},
        {{ValueOf(Model::kFet), 1, 0}, 20},  // All-Button, whatever the Ratio
        {{ValueOf(Model::kFet), 1, 5}, 20},          {{ValueOf(Model::kStress), 0, 2}, 2},
        {{ValueOf(Model::kStress), 1, 0}, INFINITY},  // Nuke
        {{ValueOf(Model::kDiode), 0, 1}, 1.5},       {{ValueOf(Model::kOpto), 0, 0}, 1},
    };
    for (const auto& k : cases) {
        auto e = MakeModel(k.c);
        // Levels 0 and 10 lie 20 and 30 dB over the threshold, beyond the upper half of even
        // Opto's 10 dB knee, so both points are on the straight line.
        const double slope = (Curve(*e, 10) - Curve(*e, 0)) / 10;
        EXPECT_NEAR(slope, 1 - 1 / k.ratio, 1e-12)
            << "model " << k.c.model << " ratio index " << k.c.ratio << " option " << k.c.option;
    }
}

TEST(StaticCurve, InfiniteRatioHardKneeTakesEveryDbAbove) {
    // The Stress case asks for ratio index 2, which is 2:1 without the option, so it also shows
    // that Nuke overrides Ratio.
    for (Config c : {Config{ValueOf(Model::kVca), 0, kRatioInf}, Config{ValueOf(Model::kStress), 1, 2}}) {
        auto e = MakeModel(c);
        for (double over : {-3.0, -0.001, 0.0, 0.001, 0.5, 1.0, 6.0, 20.0})
            EXPECT_NEAR(Curve(*e, -20 + over), over > 0 ? over : 0.0, 1e-12) << "model " << c.model;
    }
}

TEST(StaticCurve, SoftKneeJoinsBothLinesSmoothly) {
    for (double model :
         {ValueOf(Model::kOpto), ValueOf(Model::kFet), ValueOf(Model::kDiode), ValueOf(Model::kStress)}) {
        auto e = MakeModel({model});
        // The width comes from the engine, so the test holds for any knee a model sets up; s is 1
        // - 1/4 for the default ratio.
        const double W = e->kneeDb, s = 0.75, h = 1e-6;
        for (double edge : {-W / 2, W / 2}) {
            const double x = -20 + edge;
            // One-sided slopes on either side of the edge. A hard corner would make them differ by
            // up to 0.75, far more than the tolerance, which only has to absorb rounding and the
            // knee's curvature over 1e-6 dB.
            const double left = (Curve(*e, x) - Curve(*e, x - h)) / h;
            const double right = (Curve(*e, x + h) - Curve(*e, x)) / h;
            EXPECT_NEAR(left, right, 1e-5) << "model " << model << " edge " << edge;
        }
        EXPECT_EQ(Curve(*e, -20 - W / 2), 0);
        EXPECT_NEAR(Curve(*e, -20 + W / 2), s * W / 2, 1e-12);
        // Inside the knee the curve lies between 0 and the straight line.
        for (double x = -W / 2 + W / 16; x < W / 2; x += W / 16) {
            EXPECT_GT(Curve(*e, -20 + x), 0);
            // The knee starts reducing early, so it may only lie above the line; below the
            // threshold s * x is negative and the check for a positive value is the stricter one.
            EXPECT_GE(Curve(*e, -20 + x), s * x);
        }
    }
}

TEST(StaticCurve, VariMuStartsHalfAKneeBelowAndRisesTowards20To1) {
    auto e = MakeModel({ValueOf(Model::kVariMu)});
    EXPECT_EQ(Curve(*e, -29), 0);  // W/2 = 9 dB below
    EXPECT_EQ(Curve(*e, -40), 0);
    EXPECT_GT(Curve(*e, -28.99), 0);
    double lastSlope = 0;
    for (double x = -8.5; x < 80; x += 1) {
        // A slope centred on x over 1 dB. The first span runs from -29 to -28 dB, so it begins
        // exactly where the knee does and already has a positive slope.
        const double slope = Curve(*e, -20 + x + 0.5) - Curve(*e, -20 + x - 0.5);
        EXPECT_GT(slope, lastSlope) << x;  // the local ratio keeps rising
        EXPECT_LT(slope, 0.95);
        lastSlope = slope;
    }
    // Far above it runs parallel to s (x - W/2).
    EXPECT_NEAR(Curve(*e, -20 + 400), 0.95 * (400 - 9), 1e-6);
}

// ---- Ballistics ------------------------------------------------------------------------------

TEST(Ballistics, AttackAndReleaseCover90PercentInTheirTimes) {
    // Each time is a whole number of samples, such as 8 for 1 ms at 8000 Hz, so rounding cannot
    // shift the 90 percent point.
    const struct {
        double fs, attackMs, releaseMs;
    } cases[] = {
        {48000, 10, 200},
        {44100, 10, 100},
        {96000, 5, 50},
        {8000, 1, 1000},
    };
    for (const auto& c : cases) {
        auto e = std::make_unique<CompressorEngine>();
        e->twoTypeMode = false;
        e->type = ValueOf(Model::kVca);
        e->ratio = kRatioInf;
        e->threshold = -20;
        e->timeMode = 1;
        e->attackMs = c.attackMs;
        e->releaseMs = c.releaseMs;
        e->sampleRate = c.fs;
        e->Reset();
        ChannelState& ch = e->channel[0];

        const long na = std::lround(c.attackMs * c.fs / 1000);
        double gr = 0;
        // Stops one sample short, so the next two checks pin the crossing to a single sample. At
        // 48000 Hz and 10 ms, sample 480 leaves a tenth of the 20 dB target, which gives 18 dB.
        for (long i = 0; i < na - 1; ++i) gr = ComputeGain(*e, ch, 0.0);  // static target 20 dB
        EXPECT_LT(gr, 18.0);
        gr = ComputeGain(*e, ch, 0.0);
        EXPECT_NEAR(gr, 18.0, 1e-9) << c.fs;

        // Two seconds of the same level bring the envelope to 20 dB, so the release starts from
        // the full value and its 90 percent point is 2 dB.
        for (long i = 0; i < 2 * c.fs; ++i) gr = ComputeGain(*e, ch, 0.0);
        const long nr = std::lround(c.releaseMs * c.fs / 1000);
        for (long i = 0; i < nr; ++i) gr = ComputeGain(*e, ch, -100.0);
        EXPECT_NEAR(gr, 2.0, 1e-9) << c.fs;
    }
}

// With the static target at 0, one release sample multiplies the envelope by k, and
// ln k = ln(0.1) / (release samples * m): m > 1 is slower, m < 1 faster.
TEST(Ballistics, ReleaseTimeFollowsEachModelsLaw) {
    // The expected m is written out per case. FET at 12 dB gives 1 / (1 + 1) = 0.5, while Vari-Mu
    // at 24 dB gives 1 + 1 = 2, so heavy compression speeds one up and slows the other down.
    const struct {
        Config c;
        double autoRelease, gr, activity, m;
    } cases[] = {
        {{ValueOf(Model::kFet)}, 0, 12, 0, 0.5},  // 1 / (1 + GR/12)
        {{ValueOf(Model::kFet)}, 0, 0.001, 0, 1 / (1 + 0.001 / 12)},
        {{ValueOf(Model::kVariMu)}, 0, 24, 0, 2},  // 1 + GR/24
        {{ValueOf(Model::kVca)}, 0, 20, 0, 1},
        {{ValueOf(Model::kVca)}, 1, 20, 0, 0.35},  // Auto Release: 0.35 + 2.65 activity
        {{ValueOf(Model::kVca)}, 1, 20, 1, 3},
        {{ValueOf(Model::kVca)}, 1, 20, 0.5, 1.675},
        {{ValueOf(Model::kDiode)}, 0, 30, 0, 2},       // 1 + GR/30
        {{ValueOf(Model::kStress)}, 0, 8, 0, 0.5},     // 1 / (1 + GR/8)
        {{ValueOf(Model::kStress), 1}, 0, 5, 0, 0.5},  // Nuke: 1 / (1 + GR/5)
    };
    const double fs = 48000, releaseSamples = 0.2 * fs;  // 200 ms
    for (const auto& k : cases) {
        auto e = MakeModel(k.c, fs);
        e->autoRelease = k.autoRelease;
        e->Setup();
        ChannelState& ch = e->channel[0];
        // The state is planted directly, so a single call shows the law at exactly this GR and
        // activity, without the drift a real attack would bring.
        ch.grEnv = k.gr;
        ch.grActivity = k.activity;
        ComputeGain(*e, ch, -150.0);
        // For FET at 12 dB this is -2.3026 / (9600 * 0.5), about -4.8e-4 per sample.
        const double expected = std::log(0.1) / (releaseSamples * k.m);
        EXPECT_NEAR(std::log(ch.grEnv / k.gr) / expected, 1.0, 1e-4)
            << "model " << k.c.model << " gr " << k.gr << " activity " << k.activity;
    }
}

TEST(Ballistics, ActivityCountsOnlyGainReductionAboveOneDb) {
    auto e = MakeModel({ValueOf(Model::kVca), 0, kRatioInf});
    e->autoRelease = 1;
    e->Setup();
    ChannelState& ch = e->channel[0];
    for (int i = 0; i < 1000; ++i) ComputeGain(*e, ch, -19.0);  // exactly 1 dB
    EXPECT_EQ(ch.grActivity, 0);
    // The static target is now 1.01 dB, but after 1000 samples of a 10 ms attack the envelope is
    // still about 0.992 dB. Activity therefore follows the target, not the envelope.
    ComputeGain(*e, ch, -18.99);
    EXPECT_NEAR(ch.grActivity, 1 - std::exp(-1 / 48000.0), 1e-12);  // 1 s rise
}

TEST(Ballistics, OptoSlowStageReleasesTwoToTwentyTimesSlower) {
    const double fs = 8000;
    auto e = MakeModel({ValueOf(Model::kOpto)}, fs);
    ChannelState& ch = e->channel[0];
    const double fastLog = std::log(0.1) / (0.2 * fs);  // 200 ms

    // Releases one sample and returns the slow stage's rate relative to the fast one, so 0.5 means
    // twice as slow. Both envelopes must be above zero beforehand, or the logarithms have no
    // meaning.
    auto releaseOnce = [&] {
        const double fast = ch.grEnv, slow = ch.grEnvSlow;
        const double out = ComputeGain(*e, ch, -150.0);
        EXPECT_NEAR(out, 0.6 * ch.grEnv + 0.4 * ch.grEnvSlow, 1e-12);
        EXPECT_NEAR(std::log(ch.grEnv / fast) / fastLog, 1.0, 1e-6);
        return std::log(ch.grEnvSlow / slow) / fastLog;
    };

    // No recent compression: twice the release time.
    ch.grEnv = ch.grEnvSlow = 10;
    ch.grActivity = 0;
    EXPECT_NEAR(releaseOnce(), 1.0 / 2, 1e-6);

    // Twelve seconds of steady compression bring the activity near 1: twenty times.
    for (int i = 0; i < 12 * fs; ++i) ComputeGain(*e, ch, 0.0);
    // The long run also refills both envelopes, which the next release needs. With a 1 s rise, 12
    // s would leave the activity only about e^-12, or 6e-6, short of 1.
    EXPECT_GT(ch.grActivity, 0.9999);
    EXPECT_NEAR(releaseOnce(), 1.0 / 20, 1e-4);
}

TEST(Ballistics, DecayedEnvelopesEndAtExactlyZero) {
    // These cover a two-stage release, a fixed one and one that depends on GR.
    for (double model : {ValueOf(Model::kOpto), ValueOf(Model::kVca), ValueOf(Model::kFet)}) {
        auto e = MakeModel({model});
        e->releaseMs = 5;
        e->Setup();
        ChannelState& ch = e->channel[0];
        ch.grEnv = 20;
        ch.grEnvSlow = model == ValueOf(Model::kOpto) ? 20 : 0;  // only Opto moves its slow stage
        double lastResult = 20;
        long i = 0;
        for (; i < 1000000 && (ch.grEnv != 0 || ch.grEnvSlow != 0); ++i) {
            lastResult = ComputeGain(*e, ch, -150.0);
            // Checked after every sample: an envelope is either exactly zero or at least 1e-9, the
            // value of grFloor, so no tiny remainder lingers.
            for (double env : {ch.grEnv, ch.grEnvSlow}) ASSERT_TRUE(env == 0 || env >= 1e-9) << env;
        }
        EXPECT_EQ(ch.grEnv, 0) << "model " << model;
        EXPECT_EQ(ch.grEnvSlow, 0) << "model " << model;
        // The sample that flushes still returns its own, unflushed value.
        EXPECT_GT(lastResult, 0) << "model " << model;
        EXPECT_LT(lastResult, 1e-9) << "model " << model;
        EXPECT_EQ(ComputeGain(*e, ch, -150.0), 0);
    }
}

TEST(FastExp, MatchesExpForReleaseSizedArguments) {
    for (double x = -0.2; x <= 0.05 + 1e-12; x += 0.0005) {
        // A zero tolerance demands the same result as std::exp below -0.05, so the cubic must not
        // be used there. At 0.05 its error is about 6.25e-6 / 24 = 2.6e-7.
        const double tol = x < -0.05 ? 0.0 : 3e-7;  // |x|^4 / 24 at the edge of the cubic
        EXPECT_NEAR(FastExp(x), std::exp(x), tol) << x;
    }
    // Typical per-sample sizes: -2.4e-4 is ln(0.1) / 9600, a 200 ms release at 48000 Hz. Even at
    // -1e-3 the cubic's error is only about 4e-14.
    for (double x : {-1e-3, -2.4e-4, 1e-4}) EXPECT_NEAR(FastExp(x), std::exp(x), 1e-13) << x;
}

}  // namespace
}  // namespace orvel
