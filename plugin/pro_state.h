// The Pro class's state: versioned and tagged, so that a later version can add parameters and
// sections and still read every older state, and an older one skips what it does not know.
//
//   offset 0  4 bytes   "OCPS"
//          4  uint32    layout version (1)
//          8  sections, each: uint32 tag (four characters), uint32 length, `length` bytes
//             "PARM"  records of { uint32 parameter id, float64 plain value }
//             "BYPS"  int32: 1 bypassed, 0 not
//             "VIEW"  records of { uint32 view setting id, float64 value }
//
// All numbers little-endian. Reading refuses (and nothing is applied) a wrong magic, version
// 0, a section that runs past the end, a record section whose length is not whole records, a
// bypass section of another length, a value that is not finite and an id given twice in one
// section. Unknown sections and ids are skipped; what is missing keeps its default.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvel {

struct ProState {
    struct Record {
        uint32_t id;
        double value;
    };
    std::vector<Record> params;
    bool bypass = false;
    std::vector<Record> view;
};

// View settings of the state's view section, by id.
enum class ProViewSetting : uint32_t { kEditSide = 0 };

inline constexpr uint32_t kProStateVersion = 1;

std::vector<uint8_t> WriteProState(const ProState& state);
std::optional<ProState> ReadProState(std::span<const uint8_t> bytes);

}  // namespace orvel
