/*
 * Converts the bypass switch to and from host text and its saved bytes, touching the host side's
 * flag alone.
 */
#include "framework/bypass_param.h"

#include <cstring>

namespace iplug {

bool BypassParam::FromText(std::string_view text, double& normalized) {
    // Only these exact lower-case words are accepted; for other text `normalized` keeps its value.
    if (text != "on" && text != "off") return false;
    normalized = text == "on" ? 1 : 0;
    return true;
}

void BypassParam::Serialize(uint8_t (&bytes)[kStateBytes]) const {
    std::memset(bytes, 0, sizeof bytes);
    bytes[0] = HostOn() ? 1 : 0;
}

void BypassParam::Unserialize(const uint8_t (&bytes)[kStateBytes]) {
    // The cast comes before the shift by 24 so that a byte of 128 or more does not shift into an
    // int's sign bit.
    const uint32_t flag = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24);
    mHostOn.store(flag != 0, std::memory_order_relaxed);
}

}  // namespace iplug
