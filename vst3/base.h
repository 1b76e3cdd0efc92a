#pragma once
// Core of the VST 3 binary interface: scalar types, result codes, the 16-byte
// identifiers (TUID / FUID), FUnknown and IPluginBase.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// ---- Platform switches ----------------------------------------------------
// Windows follows COM: result codes are HRESULTs and identifiers use the GUID
// byte layout. Everything platform-specific hangs off this one switch.
#if defined(_WIN32)
#define VST3_COM_COMPATIBLE 1
#define VST3_API __stdcall
#define VST3_EXPORT __declspec(dllexport)
#else
#define VST3_COM_COMPATIBLE 0
#define VST3_API
#define VST3_EXPORT __attribute__((visibility("default")))
#endif

// Struct packing of the interface, put around its structs. On 64-bit targets
// the pack value never lowers a field's natural alignment, so the structs keep
// plain C layout there; only 32-bit macOS is byte-packed.
#if defined(_WIN32) && (defined(_WIN64) || defined(_M_ARM64))
#define VST3_ALIGN_PUSH _Pragma("pack(push)") _Pragma("pack(16)")
#elif defined(_WIN32)
#define VST3_ALIGN_PUSH _Pragma("pack(push)") _Pragma("pack(8)")
#elif defined(__APPLE__) && !defined(__LP64__)
#define VST3_ALIGN_PUSH _Pragma("pack(push, 1)")
#elif defined(__LP64__)
#define VST3_ALIGN_PUSH _Pragma("pack(push, 16)")
#else
#define VST3_ALIGN_PUSH _Pragma("pack(push, 8)")
#endif
#define VST3_ALIGN_POP _Pragma("pack(pop)")

namespace vst3 {

// ---- Scalars --------------------------------------------------------------
using int8 = char;  // plain char, not signed char
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TSize = std::int64_t;
using tresult = std::int32_t;
using TBool = uint8;  // one byte on the wire; never declare these as bool
using char8 = char;
using char16 = char16_t;  // UTF-16 unit everywhere; wchar_t is 4 bytes on Linux
using FIDString = const char8*;
using UCoord = int32;
using TUID = char[16];

using TChar = char16;
using String128 = TChar[128];  // 127 units of text plus the terminating zero
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using ParamID = uint32;
using ParamValue = double;
using CtrlNumber = int16;
using TQuarterNotes = double;
using TSamples = int64;
using ColorSpec = uint32;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using KnobMode = int32;

// ---- Result codes ---------------------------------------------------------
// Outside Windows the error codes are small positive numbers (kNoInterface is
// -1), so test for equality with kResultOk, never for "negative".
#if VST3_COM_COMPATIBLE
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// ---- Identifiers ----------------------------------------------------------
// An identifier is written as four 32-bit words; its 16 bytes in memory depend
// on the platform. COM order is the Microsoft GUID layout (first word and the
// two halves of the second little-endian, the rest big-endian); elsewhere all
// four words are stored big-endian.
enum class TuidOrder { kCom, kBigEndian };

inline constexpr TuidOrder kPlatformTuidOrder = VST3_COM_COMPATIBLE ? TuidOrder::kCom : TuidOrder::kBigEndian;

using TuidWords = std::array<uint32, 4>;
using TuidBytes = std::array<uint8, 16>;

// The one place that lays out the four words as bytes.
constexpr TuidBytes tuidBytes(TuidOrder order, const TuidWords& w) {
    TuidBytes b{};
    auto bigEndian = [&b](int at, uint32 v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8>(v >> (24 - 8 * i));
    };
    bigEndian(0, w[0]);
    bigEndian(4, w[1]);
    bigEndian(8, w[2]);
    bigEndian(12, w[3]);
    if (order == TuidOrder::kCom) {
        // Data1 (32 bit), Data2 and Data3 (16 bit each) are little-endian in a GUID.
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
        std::swap(b[4], b[5]);
        std::swap(b[6], b[7]);
    }
    return b;
}

// Inverse of tuidBytes.
constexpr TuidWords tuidWords(TuidOrder order, TuidBytes b) {
    if (order == TuidOrder::kCom) {
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
        std::swap(b[4], b[5]);
        std::swap(b[6], b[7]);
    }
    TuidWords w{};
    for (int i = 0; i < 16; ++i) w[i / 4] = (w[i / 4] << 8) | b[i];
    return w;
}

// Identity of two raw identifiers: all 16 bytes.
inline bool tuidEqual(const char* a, const char* b) { return a && b && std::memcmp(a, b, sizeof(TUID)) == 0; }

// An interface or class identifier in the platform's byte order. Converts to
// the `const char*` the interface methods take.
class FUID {
public:
    constexpr FUID() = default;  // all zero: "no identifier"
    constexpr FUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
        const TuidBytes b = tuidBytes(kPlatformTuidOrder, {l1, l2, l3, l4});
        for (int i = 0; i < 16; ++i) bytes_[i] = static_cast<char>(b[i]);
    }

    // Copies the 16 bytes a caller passed (they are already in platform order).
    static constexpr FUID fromTUID(const char* tuid) {
        FUID id;
        for (int i = 0; i < 16; ++i) id.bytes_[i] = tuid[i];
        return id;
    }
    // Parses the 32-hex-digit text of toString(); nullopt if it is not one.
    static std::optional<FUID> fromString(std::string_view text);

    constexpr void toTUID(char* out) const {
        for (int i = 0; i < 16; ++i) out[i] = bytes_[i];
    }
    constexpr TuidWords words() const {
        TuidBytes b{};
        for (int i = 0; i < 16; ++i) b[i] = static_cast<uint8>(bytes_[i]);
        return tuidWords(kPlatformTuidOrder, b);
    }
    constexpr bool isValid() const { return *this != FUID{}; }
    constexpr const char* data() const { return bytes_; }
    constexpr operator const char*() const { return bytes_; }

    // The four words as 32 hex digits, e.g. "F2AEE70D00DE4F4E426E77644F764370";
    // the same text on every platform.
    std::string toString() const;

    friend constexpr bool operator==(const FUID&, const FUID&) = default;
    // Would silently compare pointers through the conversion; use tuidEqual.
    friend bool operator==(const FUID&, const char*) = delete;

private:
    char bytes_[16]{};
};

// ---- Base interfaces ------------------------------------------------------
// Every interface declares its identifier (`iid`) and the interface it
// extends (`ParentInterface`), which lets queryInterface tables answer the
// whole chain. Neither adds anything to the object layout.

class FUnknown {
public:
    static constexpr FUID iid{0x00000000, 0x00000000, 0xC0000000, 0x00000046};

    virtual tresult VST3_API queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 VST3_API addRef() = 0;
    virtual uint32 VST3_API release() = 0;
};

class IPluginBase : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625};

    virtual tresult VST3_API initialize(FUnknown* context) = 0;
    virtual tresult VST3_API terminate() = 0;
};

}  // namespace vst3
