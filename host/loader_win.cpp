/*
 * Wraps the Win32 loader calls for the module code, with paths kept wide and messages turned into
 * UTF-8. Nothing is kept between calls; a handle from open stays the caller's until close.
 */
#include <windows.h>

#include "host/loader.h"

namespace host::loader {

namespace {

std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates the text, hence the pointer's address passed as a buffer and the
    // LocalFree below. Inserts such as %1 are left alone because no arguments are supplied. On
    // failure the length is 0, and code 126 would read "error (Windows error 126)".
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide(text ? text : L"", length);
    if (text) LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
    std::string message = display(std::filesystem::path(wide));
    return (message.empty() ? std::string("error") : message) + " (Windows error " + std::to_string(code) + ")";
}

}  // namespace

void* open(const std::filesystem::path& path, std::string& error) {
    // The path stays UTF-16 all the way; no dialog box if the file is not a DLL.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The altered search path looks for dependent DLLs in the module's own folder, and it needs an
    // absolute path.
    HMODULE handle = LoadLibraryExW(std::filesystem::absolute(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Read before SetErrorMode, which could overwrite the code.
    const DWORD code = GetLastError();
    SetErrorMode(previous);
    if (!handle) error = systemMessage(code);
    return reinterpret_cast<void*>(handle);
}

void* symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void close(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

// A module handle is the image's base address. The reference count is left unchanged, so there is
// nothing to free afterwards.
const void* imageBase(const void* address) {
    HMODULE module = nullptr;
    if (!address ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return nullptr;
    return module;
}

std::filesystem::path binaryInBundle(const std::filesystem::path& name) {
    std::filesystem::path binary = std::filesystem::path("Contents") / "x86_64-win" / name;
    return binary += ".vst3";
}

// The result still has one element per descriptor, so callers can index it alike on both
// platforms.
std::vector<bool> readable(const std::vector<int>& descriptors) { return std::vector<bool>(descriptors.size(), false); }

std::string display(const std::filesystem::path& path) {
    // path.string() could lose characters outside the active code page; u8string keeps them, and
    // its char8_t units are copied into plain chars.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace host::loader
