// The widths an array function of the block path runs in here: two lanes, and four where the
// processor has AVX2.
#pragma once

#include <utility>
#include <vector>

namespace orvel::test {

using ArrayFunction = void (*)(const double*, double*, int);

inline std::vector<std::pair<const char*, ArrayFunction>> ArrayWidths(ArrayFunction two, ArrayFunction four) {
    std::vector<std::pair<const char*, ArrayFunction>> v = {{"two lanes", two}};
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2")) v.push_back({"four lanes", four});
#else
    (void)four;
#endif
    return v;
}

}  // namespace orvel::test
