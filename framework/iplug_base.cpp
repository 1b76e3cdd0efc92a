/*
 * Creates a plug-in's parameters, turns their values into bytes and back, and passes change
 * notices on to the index-only hook. The state holds bare values with no count, names or version,
 * so the parameters' number and order are its format: inserting one shifts how older states are
 * read.
 */
#include "framework/iplug_base.h"

#include <bit>
#include <cstring>

namespace iplug {

IPluginBase::IPluginBase(const Config& c)
    : mPluginName(std::string(c.pluginName).substr(0, 128)),
      mProductName(std::string(c.productName).substr(0, 128)),
      mMfrName(std::string(c.mfrName).substr(0, 128)),
      mVersion(c.vendorVersion),
      mUniqueID(c.uniqueID),
      mMfrID(c.mfrID),
      mNPresets(c.nPresets) {
    // Each has IParam's default range 0..1 until InitEnum or InitDouble is called on it.
    for (int i = 0; i < c.nParams; ++i) mParams.push_back(std::make_unique<IParam>());
}

namespace {

// State is little-endian whatever the machine.
uint64_t ToLittleEndian(uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(v);
    return v;
}

}  // namespace

void IPluginBase::SerializeParams(std::vector<uint8_t>& chunk) const {
    for (const auto& p : mParams) {
        const uint64_t bits = ToLittleEndian(std::bit_cast<uint64_t>(p->Value()));
        uint8_t bytes[8];
        std::memcpy(bytes, &bits, 8);
        chunk.insert(chunk.end(), bytes, bytes + 8);
    }
}

int IPluginBase::UnserializeParams(const std::vector<uint8_t>& chunk, int pos) {
    for (auto& p : mParams) {
        // Values read before the bytes ran out stay set: with three parameters, 20 bytes set the
        // first two and return -1.
        if (pos < 0 || static_cast<size_t>(pos) + 8 > chunk.size()) return -1;
        uint64_t bits;
        std::memcpy(&bits, chunk.data() + pos, 8);
        p->Set(std::bit_cast<double>(ToLittleEndian(bits)));  // constrained; NaN keeps the value
        pos += 8;
    }
    return pos;
}

void IPlugAPIBase::OnParamChange(int paramIdx, EParamSource, int) { OnParamChange(paramIdx); }

void IPlugAPIBase::OnParamReset(EParamSource source) {
    for (int i = 0; i < NParams(); ++i) OnParamChange(i, source, -1);
}

IPlugProcessor::IPlugProcessor(const Config& c) : mLatency(c.latency), mIOConfigs(ParseChannelIO(c.channelIOStr)) {}

}  // namespace iplug
