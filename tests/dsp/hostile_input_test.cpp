// What a broken host or a broken plug-in before us can send: samples that are not numbers or
// lie far beyond any real signal, positions no song reaches, and long silence after them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace orvel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kFs = 48000;
constexpr int kBlock = 512;

// Every 8-byte word of the record that holds a double, by address: the two flags that are
// bytes are left out.
std::vector<const double*> DoubleWords(const CompressorEngine& e) {
    const char* base = reinterpret_cast<const char*>(&e);
    const char* flagWords[] = {reinterpret_cast<const char*>(&e.twoTypeMode),
                               reinterpret_cast<const char*>(&e.learnPending)};
    std::vector<const double*> words;
    static_assert(sizeof(CompressorEngine) % sizeof(double) == 0);
    for (size_t at = 0; at < sizeof(CompressorEngine); at += sizeof(double)) {
        bool flag = false;
        for (const char* f : flagWords) flag = flag || (f >= base + at && f < base + at + sizeof(double));
        if (!flag) words.push_back(reinterpret_cast<const double*>(base + at));
    }
    return words;
}

// Byte offsets of the record's words that fail `ok`.
template <class Check>
std::string BadWords(const CompressorEngine& e, Check ok) {
    std::string bad;
    for (const double* w : DoubleWords(e)) {
        double v;
        std::memcpy(&v, w, sizeof v);
        if (!ok(v))
            bad += " @" + std::to_string(reinterpret_cast<const char*>(w) - reinterpret_cast<const char*>(&e)) + "=" +
                   std::to_string(v);
    }
    return bad;
}

std::unique_ptr<CompressorEngine> Engine(double type, double option = 0) {
    auto e = std::make_unique<CompressorEngine>();
    e->twoTypeMode = false;
    e->type = type;
    e->typeOption = option;
    e->sampleRate = kFs;
    e->Reset();
    return e;
}

double Sine(long i) { return 0.5 * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / kFs); }

struct Model {
    double type, option;
    const char* name;
};
constexpr Model kModels[] = {{0, 0, "Opto"}, {1, 0, "FET"},   {1, 1, "FET All-Button"}, {2, 0, "Vari-Mu"},
                             {3, 0, "VCA"},  {4, 0, "Diode"}, {5, 0, "Stress"},         {5, 1, "Stress Nuke"}};

// ---- Bad samples --------------------------------------------------------------------------

// One bad sample anywhere the engine reads one is exactly a zero sample: the output matches,
// bit for bit, an instance that got 0 there.
TEST(HostileInput, OneBadSampleIsExactlyASilentOne) {
    const double bad[] = {kNaN, kInf, -kInf, 1e30, -1e30, 1e10, kInputCeiling * 1.001};
    enum Where { kLeft, kRight, kKeyLeft, kKeyRight };
    for (const Model& m : {kModels[0], kModels[4], kModels[5]}) {
        for (double value : bad) {
            for (Where where : {kLeft, kRight, kKeyLeft, kKeyRight}) {
                const bool key = where == kKeyLeft || where == kKeyRight;
                auto hit = Engine(m.type, m.option);
                auto ref = Engine(m.type, m.option);
                for (auto* e : {hit.get(), ref.get()}) {
                    e->sidechainSource = key ? 1 : 0;
                    e->oversampling = 1;
                    e->color = 100;
                    e->Setup();
                }
                const long at = 700, frames = 3 * kBlock;
                long mismatches = 0;
                for (long start = 0; start < frames; start += kBlock) {
                    hit->BeginBlock(kBlock);
                    ref->BeginBlock(kBlock);
                    for (long i = start; i < start + kBlock; ++i) {
                        double in[4] = {Sine(i), 0.8 * Sine(i), Sine(i + 7), Sine(i + 9)};
                        double ok[4] = {in[0], in[1], in[2], in[3]};
                        if (i == at) {
                            in[where] = value;
                            ok[where] = 0;
                        }
                        ProcessSample(*hit, in[0], in[1], in[2], in[3]);
                        ProcessSample(*ref, ok[0], ok[1], ok[2], ok[3]);
                        mismatches += (in[0] != ok[0]) + (in[1] != ok[1]);
                    }
                }
                EXPECT_EQ(mismatches, 0) << m.name << " value " << value << " input " << where;
                EXPECT_EQ(BadWords(*hit, [](double v) { return std::isfinite(v); }), "") << m.name;
            }
        }
    }
}

// 50 ms of garbage in place of a 1 kHz sine at -6 dBFS: once the garbage ends, every model is
// back within 0.5 dB of an instance that never saw it before its release time plus 100 ms.
TEST(HostileInput, BurstsLeaveNoTrace) {
    const struct {
        double value;
        bool alternate;
        const char* name;
    } bursts[] = {
        {kNaN, false, "NaN"},   {kInf, false, "+Inf"},  {-kInf, false, "-Inf"},
        {1e30, true, "+-1e30"}, {1e10, true, "+-1e10"}, {1e30, false, "+1e30"},
    };
    const long burstStart = 48000, burstEnd = burstStart + 2400, frames = burstEnd + 48000;
    const long window = 480;  // 10 ms
    for (const Model& m : kModels) {
        for (const auto& b : bursts) {
            for (bool key : {false, true}) {
                auto hit = Engine(m.type, m.option);
                auto fresh = Engine(m.type, m.option);
                for (auto* e : {hit.get(), fresh.get()}) {
                    e->sidechainSource = key ? 1 : 0;
                    e->Setup();
                }
                const double settleMs = hit->channel[0].releaseMsEff + 100;
                const long settled = burstEnd + std::lround(settleMs * kFs / 1000);
                double sumHit = 0, sumFresh = 0, worst = 0;
                for (long start = 0; start < frames; start += kBlock) {
                    hit->BeginBlock(kBlock);
                    fresh->BeginBlock(kBlock);
                    for (long i = start; i < start + kBlock; ++i) {
                        const double x = Sine(i);
                        double junk = x;
                        if (i >= burstStart && i < burstEnd) junk = b.alternate && (i & 1) ? -b.value : b.value;
                        double L = key ? x : junk, R = L, fL = x, fR = x;
                        ProcessSample(*hit, L, R, key ? junk : 0, key ? junk : 0);
                        ProcessSample(*fresh, fL, fR, key ? x : 0, key ? x : 0);
                        ASSERT_TRUE(std::isfinite(L) && std::isfinite(R)) << m.name << " " << b.name;
                        if (i < settled) continue;
                        sumHit += L * L;
                        sumFresh += fL * fL;
                        if ((i - settled) % window == window - 1) {
                            worst = std::max(worst, std::fabs(10 * std::log10(sumHit / sumFresh)));
                            sumHit = sumFresh = 0;
                        }
                    }
                }
                EXPECT_LT(worst, 0.5) << m.name << " " << b.name << (key ? " in the key" : " in the programme")
                                      << ", from " << settleMs << " ms after the burst";
            }
        }
    }
}

// Reset keeps the signal memory but none that is not a number.
TEST(HostileInput, ResetLeavesNoNonFiniteMemory) {
    auto e = Engine(2);
    for (ChannelState& ch : e->channel) {
        for (double* v : {&ch.grEnv, &ch.grEnvSlow, &ch.grActivity, &ch.msState, &ch.peakState, &ch.scHpf1.z1,
                          &ch.scHpf2.z2, &ch.scOnePoleY1, &ch.preEmphasis.z1, &ch.deEmphasis.z2, &ch.colorState.dcX1,
                          &ch.colorState.dcY1, &ch.colorState.up2[2].y1, &ch.colorState.down2[3].x1,
                          &ch.colorState.up4[1].x1, &ch.colorState.down4[0].y1, &ch.grooveReleaseCoef})
            *v = kNaN;
        ch.scHpf1.z2 = kInf;
    }
    e->prePower = e->postPower = kNaN;
    e->grPeakAccum = e->grPeakMeter = kInf;
    e->grHistory[17] = e->grHistoryCh1[8191] = e->grHistorySlot[3] = kNaN;
    e->learnHistogram[199] = kNaN;
    e->levelOffset = -kInf;
    e->Reset();
    EXPECT_EQ(BadWords(*e, [](double v) { return std::isfinite(v); }), "");
    e->channel[0].grEnv = 7;  // finite memory stays
    e->Reset();
    EXPECT_EQ(e->channel[0].grEnv, 7);
}

// ---- Positions ----------------------------------------------------------------------------

// Accent and groove read the musical position every sample; no position the host can send, or
// that the engine is given directly, makes them produce anything but a finite gain.
TEST(HostileInput, AccentAndGrooveAtAnyPosition) {
    const double positions[] = {1e15, -1e15, 1e300, -1e300, kNaN, kInf, -kInf, 1.4e14};
    const struct { double accent, groove; } modes[] = {{6, 0}, {0, 1}, {6, 1}};
    for (double pos : positions) {
        for (const auto& mode : modes) {
            for (bool direct : {false, true}) {
                auto e = Engine(0);  // Opto: its knee turns a NaN level into a NaN gain
                e->hostTempo = 120;
                e->accent = mode.accent;
                e->groove = mode.groove;
                e->transportRunning = direct ? 0 : 1;
                e->ppqPosition = pos;
                e->softClip = 0;  // which would turn a NaN into 0.4
                e->Reset();
                if (direct) e->ppq = pos;
                long bad = 0;
                test::Run(
                    *e, 24000, kBlock, [](long i, double& L, double& R) { L = R = i < 12000 ? Sine(i) : 0; },
                    [&](long, double L, double R) { bad += !std::isfinite(L) || !std::isfinite(R); });
                const std::string label = "position " + std::to_string(pos) + " accent " + std::to_string(mode.accent) +
                                          " groove " + std::to_string(mode.groove) +
                                          (direct ? " given to the engine" : " from the host");
                EXPECT_EQ(bad, 0) << label;
                e->ppqPosition = 0;  // the host's value as given; everything the engine made of it:
                EXPECT_EQ(BadWords(*e, [](double v) { return std::isfinite(v); }), "") << label;
                for (const ChannelState& ch : e->channel) {
                    EXPECT_TRUE(std::isfinite(ch.grEnv)) << label;
                    // 250 ms after the signal ended the release has run: groove never stalls it.
                    EXPECT_LT(ch.grEnv, 1) << label;
                }
            }
        }
    }
}

// ---- Learn --------------------------------------------------------------------------------

TEST(HostileInput, LearnBinOfAnInfiniteLevelIsTheTopOne) {
    auto e = test::MakeEngine();
    AddLearnLevel(*e, kInf);
    AddLearnLevel(*e, 1e300);
    AddLearnLevel(*e, kNaN);  // not above -80 dB: not counted
    EXPECT_EQ(e->learnHistogram[kLearnBins - 1], 2);
    EXPECT_EQ(e->learnCount, 2);
    EXPECT_EQ(e->learnElapsed, 3);
}

// ---- Long silence -------------------------------------------------------------------------

bool Subnormal(double v) { return v != 0 && std::fpclassify(v) == FP_SUBNORMAL; }

// After a burst and 30 s of silence no word of the record has decayed into a subnormal, where
// every operation on it costs many times a normal one.
TEST(HostileInput, NoSubnormalStateAfterLongSilence) {
    for (const Model& m : kModels) {
        for (double os : {0.0, 1.0}) {
            for (double harmonics : {0.0, 2.0}) {
                auto e = Engine(m.type, m.option);
                e->color = e->sideColor = 100;
                e->oversampling = os;
                e->harmonics = harmonics;
                e->analogAmount = 0;  // the analog model's noise never lets the state go silent
                e->sidechainHpfSlope = 3;
                e->Setup();
                test::Run(*e, 30 * 48000 + 2400, 4096, [](long i, double& L, double& R) {
                    L = i < 2400 ? 4 * Sine(i) : 0;
                    R = -0.7 * L;
                });
                EXPECT_EQ(BadWords(*e, [](double v) { return !Subnormal(v); }), "")
                    << m.name << " oversampling " << os << " harmonics " << harmonics;
            }
        }
    }
}

}  // namespace
}  // namespace orvel
