// UTF-8 checking for the text operations: a malformed string must neither break a
// back-end nor change how it is measured.
#pragma once

#include <cstddef>
#include <string>

namespace iplug::igraphics {

// `str` with every malformed sequence replaced by U+FFFD; nullptr gives "".
std::string SanitiseUTF8(const char* str);

// Number of code points in a well-formed UTF-8 string.
size_t CountCodePoints(const std::string& wellFormed);

}  // namespace iplug::igraphics
