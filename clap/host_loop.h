#pragma once
// The host's main-thread loop on Linux: periodic timers and watched file descriptors, each
// answered by a call into the plug-in on the main thread.

#include "clap/base.h"

namespace clap {

namespace ext {
inline constexpr const char kTimerSupport[] = "clap.timer-support";
inline constexpr const char kPosixFdSupport[] = "clap.posix-fd-support";
}  // namespace ext

struct clap_plugin_timer_support {
    void (*on_timer)(const clap_plugin* plugin, clap_id timer_id);
};
CLAP_CHECK_LAYOUT(clap_plugin_timer_support, 8);

struct clap_host_timer_support {
    // Periodic; the host may lengthen very short periods. The id comes back through timer_id.
    bool (*register_timer)(const clap_host* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer)(const clap_host* host, clap_id timer_id);
};
CLAP_CHECK_LAYOUT(clap_host_timer_support, 16);
CLAP_CHECK_OFFSET(clap_host_timer_support, unregister_timer, 8);

namespace posix_fd {
inline constexpr uint32_t kRead = 1u << 0;
inline constexpr uint32_t kWrite = 1u << 1;
inline constexpr uint32_t kError = 1u << 2;
}  // namespace posix_fd

struct clap_plugin_posix_fd_support {
    // Level-triggered: called for as long as the condition holds.
    void (*on_fd)(const clap_plugin* plugin, int fd, uint32_t flags);
};
CLAP_CHECK_LAYOUT(clap_plugin_posix_fd_support, 8);

struct clap_host_posix_fd_support {
    bool (*register_fd)(const clap_host* host, int fd, uint32_t flags);
    bool (*modify_fd)(const clap_host* host, int fd, uint32_t flags);
    bool (*unregister_fd)(const clap_host* host, int fd);
};
CLAP_CHECK_LAYOUT(clap_host_posix_fd_support, 24);
CLAP_CHECK_OFFSET(clap_host_posix_fd_support, modify_fd, 8);
CLAP_CHECK_OFFSET(clap_host_posix_fd_support, unregister_fd, 16);

}  // namespace clap
