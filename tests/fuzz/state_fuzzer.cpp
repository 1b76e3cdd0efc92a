// Arbitrary bytes into everything the plug-in parses from outside: the state stream (read
// whole, and in pieces from a stream that answers oddly), parameter texts and normalised
// values. Afterwards the instance must still process finite audio and save a state of the
// fixed size whose values lie in their ranges; the Pro class's instance takes the same bytes
// and must save a tagged state that reads back. Seeds: corpus/, valid states of both classes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugin/orvel_comp.h"
#include "plugin/parameters.h"
#include "plugin/pro_state.h"
#include "vst3/memory_stream.h"
#include "vst3_face/plug_vst3.h"

namespace {

using namespace vst3;

// Hands the bytes out in pieces whose sizes the bytes choose, and fails seeks and reads
// where they say so: the answers of a careless host's stream.
class ChoppyStream final : public RefCounted<IBStream> {
public:
    ChoppyStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    tresult VST3_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        if (numBytesRead) *numBytesRead = 0;
        if (numBytes < 0 || !buffer) return kInvalidArgument;
        const uint8_t choice = position_ < size_ ? data_[position_] : 0;
        if (choice == 0xEE) return kResultFalse;
        const size_t piece = std::min<size_t>(
            {static_cast<size_t>(numBytes), size_t{1} + choice % 37u, position_ < size_ ? size_ - position_ : 0});
        std::memcpy(buffer, data_ + std::min(position_, size_), piece);
        position_ += piece;
        if (numBytesRead) *numBytesRead = static_cast<int32>(piece);
        return kResultOk;
    }
    tresult VST3_API write(void*, int32, int32*) override { return kResultFalse; }
    tresult VST3_API seek(int64 pos, int32 mode, int64* result) override {
        if (mode != kIBSeekSet || pos < 0 || (size_ > 0 && data_[0] % 5 == 0)) return kResultFalse;
        position_ = static_cast<size_t>(pos);
        if (result) *result = pos;
        return kResultOk;
    }
    tresult VST3_API tell(int64* pos) override {
        if (pos) *pos = static_cast<int64>(position_);
        return kResultOk;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "state fuzzer: %s\n", what);
        std::abort();
    }
}

// One block of a quiet sine; every output sample must be finite.
void ProcessChecked(iplug::IPlugVST3& p) {
    std::vector<float> in(64), out[2] = {std::vector<float>(64), std::vector<float>(64)};
    for (int i = 0; i < 64; ++i) in[i] = 0.5f * std::sin(0.1f * i);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    AudioBusBuffers inBus{2, 0, {}}, outBus{2, 0, {}};
    inBus.channelBuffers32 = ins;
    outBus.channelBuffers32 = outs;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = 64;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    Check(p.process(data) == kResultOk, "process refused");
    for (int c = 0; c < 2; ++c)
        for (float v : out[c]) Check(std::isfinite(v), "non-finite output");
}

// A saved state has 22 values in their ranges and a bypass of 0 or 1.
void CheckSavedState(iplug::IPlugVST3& p) {
    MemoryStream saved;
    Check(p.getState(&saved) == kResultOk, "getState failed");
    const std::vector<uint8_t>& b = saved.bytes();
    Check(b.size() == 8 * orvel::kNumParams + 4, "saved state of the wrong size");
    for (int i = 0; i < orvel::kNumParams; ++i) {
        double v;
        std::memcpy(&v, b.data() + 8 * i, 8);
        const iplug::IParam& param = *p.Core().GetParam(i);
        Check(v >= param.Min() && v <= param.Max(), "saved value outside its range");
    }
    Check(b[8 * orvel::kNumParams] <= 1 && b[8 * orvel::kNumParams + 1] == 0, "saved bypass is not 0 or 1");
}

// The Pro class's saved state reads back, every parameter in it once and in its range.
void CheckSavedProState(iplug::IPlugVST3& p) {
    MemoryStream saved;
    Check(p.getState(&saved) == kResultOk, "getState failed");
    const auto state = orvel::ReadProState(saved.bytes());
    Check(state.has_value(), "saved Pro state does not read");
    Check(state->params.size() == static_cast<size_t>(orvel::kNumProParams), "saved Pro state lacks parameters");
    for (const orvel::ProState::Record& r : state->params) {
        const iplug::IParam& param = *p.Core().GetParam(static_cast<int>(r.id));
        Check(r.value >= param.Min() && r.value <= param.Max(), "saved Pro value outside its range");
    }
}

// One instance of each class for the whole run (creating one starts a timer thread); each
// input starts from the default state, so that a found input does the same when run alone.
iplug::IPlugVST3& Instance(orvel::Edition edition = orvel::Edition::kNarrow) {
    static iplug::IPlugVST3* instances[2] = {};
    static std::vector<uint8_t> defaults[2];
    const int k = edition == orvel::Edition::kPro ? 1 : 0;
    iplug::IPlugVST3*& p = instances[k];
    if (!p) {
        auto* q = new iplug::IPlugVST3(std::make_unique<orvel::OrvelComp>(edition));
        q->initialize(nullptr);
        ProcessSetup setup{kRealtime, kSample32, 64, 48000};
        q->setupProcessing(setup);
        q->setActive(true);
        q->setProcessing(true);
        p = q;
        MemoryStream saved;
        p->getState(&saved);
        defaults[k] = saved.bytes();
    }
    MemoryStream fresh(defaults[k]);
    p->setState(&fresh);
    return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    iplug::IPlugVST3& p = Instance();

    MemoryStream whole(std::vector<uint8_t>(data, data + size));
    p.setState(&whole);
    ProcessChecked(p);
    CheckSavedState(p);

    ChoppyStream choppy(data, size);
    p.setState(&choppy);
    ProcessChecked(p);
    CheckSavedState(p);

    // The bytes as a parameter text (UTF-16, up to a host's 128 units) and as raw values.
    if (size >= 1) {
        const ParamID id = data[0] % (orvel::kNumParams + 1) == orvel::kNumParams ? iplug::kBypassParamId
                                                                                  : data[0] % (orvel::kNumParams + 1);
        String128 text{};
        const size_t units = std::min<size_t>((size - 1) / 2, 127);
        std::memcpy(text, data + 1, units * 2);
        ParamValue normalized = -1;
        if (p.getParamValueByString(id, text, normalized) == kResultOk)
            Check(normalized >= 0 && normalized <= 1, "text gave a value outside 0..1");
    }
    for (size_t at = 0; at + 9 <= size && at < 8 * 9; at += 9) {
        double v;
        std::memcpy(&v, data + at + 1, 8);
        const ParamID id = data[at] % (orvel::kNumParams + 1) == orvel::kNumParams ? iplug::kBypassParamId
                                                                                   : data[at] % (orvel::kNumParams + 1);
        p.setParamNormalized(id, v);
        const double back = p.getParamNormalized(id);
        Check(back >= 0 && back <= 1, "normalised value outside 0..1");
    }
    ProcessChecked(p);

    iplug::IPlugVST3& pro = Instance(orvel::Edition::kPro);
    MemoryStream proWhole(std::vector<uint8_t>(data, data + size));
    pro.setState(&proWhole);
    ProcessChecked(pro);
    CheckSavedProState(pro);
    ChoppyStream proChoppy(data, size);
    pro.setState(&proChoppy);
    ProcessChecked(pro);
    CheckSavedProState(pro);
    return 0;
}
