#pragma once
// Byte streams the host hands over for state: IBStream and ISizeableStream.

#include "vst3/base.h"

namespace vst3 {

class IBStream : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B};

    enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

    // At the end of the data a read may succeed with fewer (or zero) bytes:
    // always check numBytesRead. The out-pointers may be null.
    virtual tresult VST3_API read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult VST3_API write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult VST3_API seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult VST3_API tell(int64* pos) = 0;
};

// Optional; queried from an IBStream.
class ISizeableStream : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F};

    virtual tresult VST3_API getStreamSize(int64& size) = 0;
    virtual tresult VST3_API setStreamSize(int64 size) = 0;
};

}  // namespace vst3
