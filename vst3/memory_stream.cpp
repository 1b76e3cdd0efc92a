/*
 * Implements a byte stream over one vector and one position. A read copies what lies between the
 * position and the end, a write overwrites in place and first grows the vector if the block
 * reaches further, and seek moves the position without touching the size. Byte counts are zeroed
 * before the arguments are checked, so a failed call reports 0.
 */
#include "vst3/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

namespace vst3 {
namespace {

constexpr int64 kMaxPosition = std::numeric_limits<int64>::max();

// Growing the buffer is the only thing here that can throw; exceptions must
// not cross the interface.
tresult resizeTo(std::vector<std::uint8_t>& bytes, int64 size) {
    try {
        bytes.resize(static_cast<std::size_t>(size));
        return kResultOk;
    } catch (const std::exception&) {
        return kOutOfMemory;
    }
}

}  // namespace

tresult VST3_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead) *numBytesRead = 0;
    if (numBytes < 0 || (numBytes > 0 && !buffer)) return kInvalidArgument;

    // With 10 bytes stored and the position at 8, a request for 5 copies 2. At position 15 the
    // difference is -5, clamped to 0, so nothing is copied.
    const int64 available = std::max<int64>(0, static_cast<int64>(bytes_.size()) - position_);
    const auto n = static_cast<int32>(std::min<int64>(numBytes, available));
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    if (numBytesRead) *numBytesRead = n;
    return kResultOk;
}

tresult VST3_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten) *numBytesWritten = 0;
    if (numBytes < 0 || (numBytes > 0 && !buffer)) return kInvalidArgument;
    if (numBytes == 0) return kResultOk;
    // Compared by subtraction because position_ + numBytes could overflow after a seek close to
    // the maximum.
    if (position_ > kMaxPosition - numBytes) return kOutOfMemory;

    const int64 end = position_ + numBytes;
    if (end > static_cast<int64>(bytes_.size())) {
        // A failed resize leaves bytes and position as they were, so a write is all or nothing.
        if (const tresult r = resizeTo(bytes_, end); r != kResultOk) return r;
    }
    std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(numBytes));
    position_ = end;
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult VST3_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    int64 base = 0;
    switch (mode) {
        case kIBSeekSet: base = 0; break;
        case kIBSeekCur: base = position_; break;
        case kIBSeekEnd: base = static_cast<int64>(bytes_.size()); break;
        default: return kInvalidArgument;
    }
    // The base is never negative, so only a positive pos can overflow. From base 10, a pos of -11
    // gives -1 and is refused.
    if (pos > 0 ? base > kMaxPosition - pos : base + pos < 0) return kInvalidArgument;

    position_ = base + pos;
    if (result) *result = position_;
    return kResultOk;
}

tresult VST3_API MemoryStream::tell(int64* pos) {
    if (!pos) return kInvalidArgument;
    *pos = position_;
    return kResultOk;
}

tresult VST3_API MemoryStream::getStreamSize(int64& size) {
    size = static_cast<int64>(bytes_.size());
    return kResultOk;
}

tresult VST3_API MemoryStream::setStreamSize(int64 size) {
    if (size < 0) return kInvalidArgument;
    // The position stays put, so shrinking can leave it past the end, which read and write both
    // handle.
    return resizeTo(bytes_, size);
}

}  // namespace vst3
