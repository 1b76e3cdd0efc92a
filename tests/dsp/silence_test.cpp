// Silence must cost what signal costs: after a burst and 30 s of silence, no filter or envelope
// memory of any model may be subnormal (the processor slows down many times on those).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace orvel {
namespace {

std::vector<double> StateFields(const CompressorEngine& e) {
    std::vector<double> v = {e.prePower, e.postPower, e.levelOffset};
    for (const ChannelState& ch : e.channel) {
        for (const Biquad* b : {&ch.scHpf1, &ch.scHpf2, &ch.preEmphasis, &ch.deEmphasis})
            v.insert(v.end(), {b->z1, b->z2});
        v.insert(v.end(),
                 {ch.scOnePoleX1, ch.scOnePoleY1, ch.msState, ch.peakState, ch.grEnv, ch.grEnvSlow, ch.grActivity});
        const ColorState& c = ch.colorState;
        v.insert(v.end(), {c.dcX1, c.dcY1});
        for (const AllpassSection& s : c.up2) v.insert(v.end(), {s.x1, s.y1});
        for (const AllpassSection& s : c.down2) v.insert(v.end(), {s.x1, s.y1});
        for (const AllpassSection& s : c.up4) v.insert(v.end(), {s.x1, s.y1});
        for (const AllpassSection& s : c.down4) v.insert(v.end(), {s.x1, s.y1});
        for (const AllpassSection& s : c.up4Base) v.insert(v.end(), {s.x1, s.y1});
        for (const AllpassSection& s : c.down4Base) v.insert(v.end(), {s.x1, s.y1});
    }
    return v;
}

TEST(Silence, LeavesNoSubnormalStateInAnyModel) {
    for (double model = 0; model <= 5; ++model) {
        for (double os : {0.0, 1.0}) {
            auto e = std::make_unique<CompressorEngine>();
            e->twoTypeMode = false;
            e->type = model;
            e->oversampling = os;
            e->analogAmount = 0;  // the analog model's noise would hide the decay
            e->color = 100;
            e->sidechainHpfSlope = 0;  // the one-pole high-pass; channel 1 gets the biquads
            e->sampleRate = 48000;
            e->Reset();
            const long burst = 48000 / 2, silence = 30L * 48000;
            std::vector<double> L(512), R(512);
            for (long start = 0; start < burst + silence; start += 512) {
                for (int i = 0; i < 512; ++i) {
                    const long t = start + i;
                    L[i] = t < burst ? 0.9 * std::sin(0.05 * t) : 0.0;
                    R[i] = t < burst ? 0.5 * std::sin(0.31 * t) : 0.0;
                }
                e->BeginBlock(512);
                ProcessBlock(*e, L.data(), R.data(), nullptr, nullptr, 512);
            }
            const std::vector<double> v = StateFields(*e);
            for (size_t i = 0; i < v.size(); ++i)
                EXPECT_NE(std::fpclassify(v[i]), FP_SUBNORMAL)
                    << "model " << model << " os " << os << ": field " << i << " = " << v[i];
        }
    }
}

}  // namespace
}  // namespace orvel
