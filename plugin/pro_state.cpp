/*
 * Writes and reads the Pro edition's state as bytes: an eight-byte head of magic and version, then
 * sections that each carry a tag, a length and a payload. The reader walks the sections by their
 * lengths, so their order doesn't matter and unknown ones can be stepped over. Damage in the head
 * or in a known section refuses the whole state, never part of it.
 */
#include "plugin/pro_state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

namespace orvel {

namespace {

// The first letter goes in the lowest byte and Put32 writes that byte first, so the tag's letters
// appear in reading order in the stored bytes.
constexpr uint32_t Tag(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[3])) << 24;
}
constexpr uint32_t kMagic = Tag("OCPS"), kParams = Tag("PARM"), kBypass = Tag("BYPS"), kView = Tag("VIEW");
constexpr size_t kRecordBytes = 4 + 8;

// Shifting fixes the order as lowest byte first on any machine: 0x0102 is stored as 02 01 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t Get32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}
uint64_t Get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

// The length counts the payload alone, without tag and length: two records give 24.
void PutRecords(std::vector<uint8_t>& out, uint32_t tag, const std::vector<ProState::Record>& records) {
    Put32(out, tag);
    Put32(out, static_cast<uint32_t>(records.size() * kRecordBytes));
    for (const ProState::Record& r : records) {
        Put32(out, r.id);
        Put64(out, std::bit_cast<uint64_t>(r.value));
    }
}

// False when the section is damaged.
bool GetRecords(std::span<const uint8_t> payload, std::vector<ProState::Record>& records) {
    // Records are 12 bytes with no padding, so a payload of 30 bytes is refused.
    if (payload.size() % kRecordBytes != 0) return false;
    std::set<uint32_t> seen;
    for (size_t at = 0; at < payload.size(); at += kRecordBytes) {
        const ProState::Record r{Get32(payload.data() + at), std::bit_cast<double>(Get64(payload.data() + at + 4))};
        // NaN and infinity stop here, before they could reach a parameter; a repeated id is
        // refused because its value would be ambiguous.
        if (!std::isfinite(r.value) || !seen.insert(r.id).second) return false;
        records.push_back(r);
    }
    return true;
}

}  // namespace

std::vector<uint8_t> WriteProState(const ProState& state) {
    std::vector<uint8_t> out;
    Put32(out, kMagic);
    Put32(out, kProStateVersion);
    PutRecords(out, kParams, state.params);
    Put32(out, kBypass);
    Put32(out, 4);
    Put32(out, state.bypass ? 1 : 0);
    PutRecords(out, kView, state.view);
    return out;
}

std::optional<ProState> ReadProState(std::span<const uint8_t> bytes) {
    // The size test comes first, since the two reads after it need eight bytes. Version 0 is
    // refused and any other accepted.
    if (bytes.size() < 8 || Get32(bytes.data()) != kMagic || Get32(bytes.data() + 4) == 0) return std::nullopt;
    ProState state;
    bool sawParams = false, sawBypass = false, sawView = false;
    for (size_t at = 8; at < bytes.size();) {
        if (bytes.size() - at < 8) return std::nullopt;
        const uint32_t tag = Get32(bytes.data() + at), length = Get32(bytes.data() + at + 4);
        at += 8;
        // Compares with what remains rather than adding length to the position, so a huge length
        // can't wrap around.
        if (length > bytes.size() - at) return std::nullopt;
        const std::span<const uint8_t> payload = bytes.subspan(at, length);
        at += length;
        if (tag == kParams) {
            // The exchange marks the section as seen and returns the earlier mark, so a second one
            // is refused.
            if (std::exchange(sawParams, true) || !GetRecords(payload, state.params)) return std::nullopt;
        } else if (tag == kView) {
            if (std::exchange(sawView, true) || !GetRecords(payload, state.view)) return std::nullopt;
        } else if (tag == kBypass) {
            if (std::exchange(sawBypass, true) || length != 4) return std::nullopt;
            const uint32_t on = Get32(payload.data());
            if (on > 1) return std::nullopt;
            state.bypass = on == 1;
        }
        // Any other section is a later version's: skipped.
    }
    return state;
}

}  // namespace orvel
