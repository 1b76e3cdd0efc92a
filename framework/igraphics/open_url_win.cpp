// Windows: the shell opens the address with the user's browser.
#include "framework/igraphics/open_url.h"

#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>

#include <string_view>

namespace iplug::igraphics {

namespace {

// The shell would also start programs and open files: only web and mail addresses pass.
bool IsWebOrMailAddress(std::string_view url) {
    for (std::string_view scheme : {"https://", "http://", "mailto:"})
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
    return false;
}

}  // namespace

std::vector<std::string> OpenURLArguments(const char* url) {
    if (url == nullptr || !IsWebOrMailAddress(url)) return {};
    for (const char* c = url; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) return {};
    return {"open", url};
}

bool LaunchURL(const char* url) {
    const std::vector<std::string> args = OpenURLArguments(url);
    if (args.empty()) return false;
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url, -1, nullptr, 0);
    if (length <= 0) return false;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url, -1, wide.data(), length);
    // Values above 32 mean the shell accepted it; whether a browser opened cannot be told.
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

}  // namespace iplug::igraphics
