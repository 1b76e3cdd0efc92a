#pragma once
// The one exception type of the host: a module that cannot be loaded or an
// instance that cannot be created. The message says what and where.

#include <stdexcept>
#include <string>

#include "vst3/base.h"

namespace host {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "kResultOk", "kNotImplemented", ... or the number, for messages.
inline std::string resultName(vst3::tresult result) {
    using namespace vst3;
    switch (result) {
        case kResultOk: return "kResultOk";
        case kResultFalse: return "kResultFalse";
        case kNoInterface: return "kNoInterface";
        case kInvalidArgument: return "kInvalidArgument";
        case kNotImplemented: return "kNotImplemented";
        case kInternalError: return "kInternalError";
        case kNotInitialized: return "kNotInitialized";
        case kOutOfMemory: return "kOutOfMemory";
        default: return "result " + std::to_string(result);
    }
}

}  // namespace host
