// What this process holds in memory, for the benchmarks that measure an instance's cost.
#pragma once

#include <unistd.h>

#include <fstream>

namespace orvel::bench {

// The resident set in kB, from /proc/self/statm.
inline double ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024.0);
}

}  // namespace orvel::bench
