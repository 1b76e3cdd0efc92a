#include "clap_face/run_loop_clap.h"

namespace iplug {

using namespace clap;

// Unregisters at the host and forgets the callback; the loop lives as long as any of these.
class ClapRunLoop::Registered final : public IRunLoop::Registration {
public:
    Registered(std::shared_ptr<ClapRunLoop> loop, bool timer, uint32_t key, std::shared_ptr<Callback> callback)
        : mLoop(std::move(loop)), mTimer(timer), mKey(key), mCallback(std::move(callback)) {}
    ~Registered() override {
        mCallback->alive = false;
        ClapRunLoop& loop = *mLoop;
        if (mTimer) {
            loop.mTimerCalls.erase(mKey);
            loop.mTimers->unregister_timer(loop.mHost, mKey);
        } else {
            const int fd = static_cast<int>(mKey);
            loop.mFdCalls.erase(fd);
            loop.mFds->unregister_fd(loop.mHost, fd);
        }
    }

private:
    std::shared_ptr<ClapRunLoop> mLoop;
    bool mTimer;
    uint32_t mKey;  // the host's timer id, or the descriptor
    std::shared_ptr<Callback> mCallback;
};

std::shared_ptr<ClapRunLoop> ClapRunLoop::Of(const clap_host* host) {
    if (!host || !host->get_extension) return nullptr;
    const auto* timers = static_cast<const clap_host_timer_support*>(host->get_extension(host, ext::kTimerSupport));
    if (!timers || !timers->register_timer || !timers->unregister_timer) return nullptr;
    const auto* fds = static_cast<const clap_host_posix_fd_support*>(host->get_extension(host, ext::kPosixFdSupport));
    if (fds && (!fds->register_fd || !fds->unregister_fd)) fds = nullptr;
    return std::make_shared<ClapRunLoop>(host, timers, fds);
}

std::unique_ptr<IRunLoop::Registration> ClapRunLoop::AddTimer(int ms, std::function<void()> tick) {
    clap_id id = kInvalidId;
    if (ms <= 0 || !mTimers->register_timer(mHost, static_cast<uint32_t>(ms), &id)) return nullptr;
    // A host that hands out an id twice would lose the first timer's calls: refused.
    if (id == kInvalidId || mTimerCalls.count(id)) {
        if (id != kInvalidId) mTimers->unregister_timer(mHost, id);
        return nullptr;
    }
    auto callback = std::make_shared<Callback>(Callback{std::move(tick)});
    mTimerCalls[id] = callback;
    return std::make_unique<Registered>(shared_from_this(), true, id, std::move(callback));
}

std::unique_ptr<IRunLoop::Registration> ClapRunLoop::AddReader(int fd, std::function<void()> onReadable) {
    if (!mFds || fd < 0 || mFdCalls.count(fd) || !mFds->register_fd(mHost, fd, posix_fd::kRead)) return nullptr;
    auto callback = std::make_shared<Callback>(Callback{std::move(onReadable)});
    mFdCalls[fd] = callback;
    return std::make_unique<Registered>(shared_from_this(), false, static_cast<uint32_t>(fd), std::move(callback));
}

void ClapRunLoop::Call(std::shared_ptr<Callback> callback) {
    if (callback && callback->alive) callback->call();
}

void ClapRunLoop::OnTimer(clap_id id) {
    if (const auto it = mTimerCalls.find(id); it != mTimerCalls.end()) Call(it->second);
}

// Readable or broken alike: the reader finds out which by reading.
void ClapRunLoop::OnFd(int fd, uint32_t) {
    if (const auto it = mFdCalls.find(fd); it != mFdCalls.end()) Call(it->second);
}

}  // namespace iplug
