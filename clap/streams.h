#pragma once
// The host's byte streams for state. A call may move fewer bytes than asked.

#include "clap/base.h"

namespace clap {

struct clap_istream {
    void* ctx;
    // Bytes read; 0 at the end, -1 on error.
    int64_t (*read)(const clap_istream* stream, void* buffer, uint64_t size);
};
CLAP_CHECK_LAYOUT(clap_istream, 16);
CLAP_CHECK_OFFSET(clap_istream, read, 8);

struct clap_ostream {
    void* ctx;
    // Bytes written; -1 on error.
    int64_t (*write)(const clap_ostream* stream, const void* buffer, uint64_t size);
};
CLAP_CHECK_LAYOUT(clap_ostream, 16);
CLAP_CHECK_OFFSET(clap_ostream, write, 8);

}  // namespace clap
