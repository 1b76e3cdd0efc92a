#include "framework/igraphics/open_url.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <mutex>

extern char** environ;

namespace iplug::igraphics {

namespace {

// Launchers still running. They are reaped without blocking on the next launch rather than
// by a waiting thread, which could outlive the module if the host unloads it.
std::mutex gChildrenMutex;
std::vector<pid_t> gChildren;

void ReapFinishedChildren() {
    std::erase_if(gChildren, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace

std::vector<std::string> OpenURLArguments(const char* url) {
    if (url == nullptr || url[0] == '\0' || url[0] == '-') return {};
    for (const char* c = url; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) return {};
    return {"xdg-open", url};
}

bool LaunchURL(const char* url) {
    std::vector<std::string> args = OpenURLArguments(url);
    if (args.empty()) return false;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::lock_guard lock(gChildrenMutex);
    ReapFinishedChildren();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    gChildren.push_back(pid);
    return true;
}

}  // namespace iplug::igraphics
