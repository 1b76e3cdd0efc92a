// A private X server (Xvfb) for tests that need a real window system.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace orvel::test {

class XServer {
public:
    // Xvfb chooses a free display itself and tells us its number through a pipe, so tests
    // running side by side never end up sharing (and later losing) one server.
    XServer() {
        int fds[2];
        if (pipe(fds) != 0) {
            mError = "no pipe for Xvfb";
            return;
        }
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string writeEnd = std::to_string(fds[1]);
        // -noreset: by default the server resets when its last client leaves, and refuses
        // connections while it does.
        const char* argv[] = {"Xvfb",      "-displayfd", writeEnd.c_str(), "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp",        "-noreset",       nullptr};
        const int spawned = posix_spawnp(&mPid, "Xvfb", nullptr, nullptr, const_cast<char* const*>(argv), environ);
        close(fds[1]);
        if (spawned != 0) {
            mPid = -1;
            close(fds[0]);
            mError = "Xvfb is not installed (scripts/setup installs it)";
            return;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            mError = "Xvfb did not start";
            return;
        }
        const std::string name = ":" + number;
        if (Display* d = XOpenDisplay(name.c_str())) {
            mKeepAlive = d;  // one client for the server's whole life
            mDisplayName = name;
            setenv("DISPLAY", name.c_str(), 1);
        } else {
            mError = "cannot connect to Xvfb on " + name;
        }
    }
    ~XServer() {
        if (mKeepAlive) XCloseDisplay(mKeepAlive);
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Running() const { return !mDisplayName.empty(); }
    bool Alive() const { return mPid > 0 && kill(mPid, 0) == 0 && waitpid(mPid, nullptr, WNOHANG) == 0; }
    const std::string& Name() const { return mDisplayName; }
    const std::string& Error() const { return mError; }

private:
    pid_t mPid = -1;
    Display* mKeepAlive = nullptr;
    std::string mDisplayName, mError;
};

}  // namespace orvel::test
