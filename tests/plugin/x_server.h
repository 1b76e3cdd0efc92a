// A private X server (Xvfb) for tests that need a real window system.
#pragma once

#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace orvel::test {

class XServer {
public:
    XServer() {
        for (int attempt = 0; attempt < 20 && mDisplayName.empty(); ++attempt) {
            std::string name = ":";
            name += std::to_string(100 + (getpid() + attempt * 37) % 800);
            const char* argv[] = {"Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
            pid_t pid = 0;
            if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
                mError = "Xvfb is not installed (scripts/setup installs it)";
                return;
            }
            for (int i = 0; i < 100; ++i) {
                if (Display* d = XOpenDisplay(name.c_str())) {
                    XCloseDisplay(d);
                    mPid = pid;
                    mDisplayName = name;
                    setenv("DISPLAY", name.c_str(), 1);
                    return;
                }
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) break;  // that display was taken
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (mDisplayName.empty()) mError = "no X server could be started";
    }
    ~XServer() {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Running() const { return !mDisplayName.empty(); }
    const std::string& Name() const { return mDisplayName; }
    const std::string& Error() const { return mError; }

private:
    pid_t mPid = -1;
    std::string mDisplayName, mError;
};

}  // namespace orvel::test
