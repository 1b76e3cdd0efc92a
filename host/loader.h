#pragma once
// The platform's dynamic loader, as the module and the run loop use it: dlopen on Linux,
// LoadLibraryW on Windows.

#include <filesystem>
#include <string>
#include <vector>

namespace host::loader {

// Loads the shared object at `path`; null with the system's reason in `error` if it fails.
void* open(const std::filesystem::path& path, std::string& error);
void* symbol(void* handle, const char* name);
void close(void* handle);

// The base address of the loaded image that holds `address`, or null.
const void* imageBase(const void* address);

// Where a bundle keeps its binary for this platform, below the bundle directory:
// "Contents/x86_64-linux/<name>.so" or "Contents/x86_64-win/<name>.vst3".
std::filesystem::path binaryInBundle(const std::filesystem::path& name);

// Whether each descriptor can be read now (never, where the platform has none).
std::vector<bool> readable(const std::vector<int>& descriptors);

// A path as UTF-8 text, for messages.
std::string display(const std::filesystem::path& path);

}  // namespace host::loader
