/*
 * Wraps dlopen and its relatives for the module code, and poll for the run loop. Nothing is kept
 * between calls; a handle from open stays the caller's until close.
 */
#include <dlfcn.h>
#include <poll.h>
#include <sys/utsname.h>

#include "host/loader.h"

namespace host::loader {

void* open(const std::filesystem::path& path, std::string& error) {
    // RTLD_NOW makes unresolved functions fail here, with a reason, instead of at their first
    // call; RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = why ? why : "unknown error";
    }
    return handle;
}

void* symbol(void* handle, const char* name) { return dlsym(handle, name); }

void close(void* handle) { dlclose(handle); }

const void* imageBase(const void* address) {
    Dl_info info{};
    return address && dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

std::filesystem::path binaryInBundle(const std::filesystem::path& name) {
    utsname names{};
    const std::string machine = uname(&names) == 0 ? names.machine : "x86_64";
    std::filesystem::path binary = std::filesystem::path("Contents") / (machine + "-linux") / name;
    // Appending keeps dots in the name: "Foo.1" becomes "Foo.1.so", where replace_extension would
    // give "Foo.so".
    return binary += ".so";
}

std::vector<bool> readable(const std::vector<int>& descriptors) {
    std::vector<bool> result(descriptors.size(), false);
    std::vector<pollfd> fds;
    for (int fd : descriptors) fds.push_back({fd, POLLIN, 0});
    // The zero timeout makes this a check that never waits; none ready and a failed poll both give
    // all false.
    if (fds.empty() || poll(fds.data(), fds.size(), 0) <= 0) return result;
    // Hang-up and error count as readable, so that the owner gets to see them.
    for (std::size_t i = 0; i < fds.size(); ++i) result[i] = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return result;
}

std::string display(const std::filesystem::path& path) { return path.string(); }

}  // namespace host::loader
