// Opening an address in the system browser: the one platform call of the drawing layer.
#pragma once

#include <string>
#include <vector>

namespace iplug::igraphics {

// The launcher's argument vector for `url` (run without a shell), or an empty vector when
// `url` is empty, holds control characters or could be read as a launcher option.
std::vector<std::string> OpenURLArguments(const char* url);

// Starts the launcher and returns without waiting for it. False when it could not start.
bool LaunchURL(const char* url);

}  // namespace iplug::igraphics
