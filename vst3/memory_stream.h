#pragma once
// A growable in-memory IBStream (with ISizeableStream) for state on either
// side: the plug-in's tests and our host both hand it to getState/setState.

#include <cstdint>
#include <vector>

#include "vst3/ref_counted.h"
#include "vst3/stream.h"

namespace vst3 {

// Reads and writes share one position. Seeking past the end is allowed: reads
// there return 0 bytes, a write fills the gap with zeros. Usable on the stack
// as long as every addRef a callee makes is matched by its release.
class MemoryStream final : public RefCounted<IBStream, ISizeableStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    ~MemoryStream() override = default;

    tresult VST3_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult VST3_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult VST3_API seek(int64 pos, int32 mode, int64* result) override;
    tresult VST3_API tell(int64* pos) override;
    tresult VST3_API getStreamSize(int64& size) override;
    tresult VST3_API setStreamSize(int64 size) override;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    int64 position() const { return position_; }

private:
    std::vector<std::uint8_t> bytes_;
    int64 position_ = 0;
};

}  // namespace vst3
