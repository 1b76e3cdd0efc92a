// Who the plug-in is, as hosts and the factory see it.
#pragma once

#include <cstdint>

namespace orvel {

inline constexpr const char* kPluginName = "Orvel-comp";
inline constexpr const char* kProductName = "Orvel-comp";
inline constexpr const char* kMfrName = "Brennwald";
inline constexpr const char* kMfrUrl = "https://www.brennwald-audio.example";
inline constexpr const char* kMfrEmail = "info@brennwald-audio.example";
// The project's version (CMakeLists.txt), as text and as major << 16 | minor << 8 | fix.
inline constexpr const char* kVersionText = ORVEL_VERSION;
inline constexpr int32_t kVersionNumber = ORVEL_VERSION_MAJOR << 16 | ORVEL_VERSION_MINOR << 8 | ORVEL_VERSION_PATCH;
inline constexpr const char* kSubCategories = "Fx|Dynamics";

constexpr uint32_t FourCC(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[3]));
}
inline constexpr int32_t kUniqueCode = static_cast<int32_t>(FourCC("OvCp"));
inline constexpr int32_t kMfrCode = static_cast<int32_t>(FourCC("Bnwd"));
static_assert(kUniqueCode == 0x4F764370 && kMfrCode == 0x426E7764);

// The class identifier's four words (faces write them in their platform's byte order).
inline constexpr uint32_t kClassIdWords[4] = {0xF2AEE70D, 0x00DE4F4E, static_cast<uint32_t>(kMfrCode),
                                              static_cast<uint32_t>(kUniqueCode)};
// The class's address (LV2).
inline constexpr const char* kPluginUri = "https://www.brennwald-audio.example/plugins/orvel-comp";

// The full edition: its own name, codes, identifier and address beside the narrow class's.
inline constexpr const char* kProPluginName = "Orvel-comp Pro";
inline constexpr int32_t kProUniqueCode = static_cast<int32_t>(FourCC("OvCP"));
inline constexpr uint32_t kProClassIdWords[4] = {0x5B1C93A4, 0x61D04E2B, static_cast<uint32_t>(kMfrCode),
                                                 static_cast<uint32_t>(kProUniqueCode)};
inline constexpr const char* kProPluginUri = "https://www.brennwald-audio.example/plugins/orvel-comp-pro";

}  // namespace orvel
