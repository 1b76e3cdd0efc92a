// A CLAP host's timers and file descriptors (Linux) as the framework's run loop: what the
// editor window and the idle timer register with. The host calls back through the plug-in's
// on_timer and on_fd, which land here. Main thread only.
#pragma once

#include <map>
#include <memory>

#include "clap/host_loop.h"
#include "framework/run_loop.h"

namespace iplug {

class ClapRunLoop final : public IRunLoop, public std::enable_shared_from_this<ClapRunLoop> {
public:
    // The loop of `host`, or null when it offers no timers. Descriptors are optional: without
    // the host's support a reader is refused.
    static std::shared_ptr<ClapRunLoop> Of(const clap::clap_host* host);

    ClapRunLoop(const clap::clap_host* host, const clap::clap_host_timer_support* timers,
                const clap::clap_host_posix_fd_support* fds)
        : mHost(host), mTimers(timers), mFds(fds) {}

    std::unique_ptr<Registration> AddTimer(int ms, std::function<void()> tick) override;
    std::unique_ptr<Registration> AddReader(int fd, std::function<void()> onReadable) override;

    // The host's calls, for ids and descriptors of ours; others are ignored.
    void OnTimer(clap::clap_id id);
    void OnFd(int fd, uint32_t flags);

private:
    struct Callback {
        std::function<void()> call;
        bool alive = true;
    };
    class Registered;

    // A callback may drop any registration, its own included: each call holds its entry.
    static void Call(std::shared_ptr<Callback> callback);

    const clap::clap_host* mHost;
    const clap::clap_host_timer_support* mTimers;
    const clap::clap_host_posix_fd_support* mFds;
    std::map<clap::clap_id, std::shared_ptr<Callback>> mTimerCalls;
    std::map<int, std::shared_ptr<Callback>> mFdCalls;
};

}  // namespace iplug
