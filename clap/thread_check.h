#pragma once
// thread-check: the host says whether the calling thread is its main or its audio thread.

#include "clap/base.h"

namespace clap {

namespace ext {
inline constexpr const char kThreadCheck[] = "clap.thread-check";
}  // namespace ext

struct clap_host_thread_check {
    bool (*is_main_thread)(const clap_host* host);
    bool (*is_audio_thread)(const clap_host* host);
};
CLAP_CHECK_LAYOUT(clap_host_thread_check, 16);
CLAP_CHECK_OFFSET(clap_host_thread_check, is_audio_thread, 8);

}  // namespace clap
