/*
 * Carries the inline Log and Exp over plain arrays: one loop takes whole vectors, then a padded
 * partial one, and the entry points fix its width and function.
 */
#include "dsp/lane_maths.h"

namespace orvel::lane_maths {

namespace {

template <int N, bool kLog>
[[gnu::always_inline]] inline void OverArray(const double* in, double* out, int n) {
    using D = typename Vec<N>::D;
    int i = 0;
    for (; i + N <= n; i += N) {
        D x;
        // Copying bytes lets the arrays have any alignment.
        __builtin_memcpy(&x, in + i, sizeof x);
        const D y = kLog ? Log<N>(x) : Exp<N>(x);
        __builtin_memcpy(out + i, &y, sizeof y);
    }
    if (i < n) {
        D x;
        // Padding with 1.0 keeps spare lanes off the slow edge-case paths; n = 5 with N = 4 ends
        // on {in[4], 1, 1, 1}.
        for (int j = 0; j < N; ++j) x[j] = i + j < n ? in[i + j] : 1.0;
        const D y = kLog ? Log<N>(x) : Exp<N>(x);
        for (int j = 0; j < N; ++j)
            if (i + j < n) out[i + j] = y[j];
    }
}

}  // namespace

void LogTwo(const double* in, double* out, int n) { OverArray<2, true>(in, out, n); }
void ExpTwo(const double* in, double* out, int n) { OverArray<2, false>(in, out, n); }

#if defined(__x86_64__) && defined(__GNUC__)
// Forced inlining puts the loop and maths under this function's target.
[[gnu::target("avx2")]] void LogFour(const double* in, double* out, int n) { OverArray<4, true>(in, out, n); }
[[gnu::target("avx2")]] void ExpFour(const double* in, double* out, int n) { OverArray<4, false>(in, out, n); }
#else
// Two lanes give the same bits.
void LogFour(const double* in, double* out, int n) { LogTwo(in, out, n); }
void ExpFour(const double* in, double* out, int n) { ExpTwo(in, out, n); }
#endif

}  // namespace orvel::lane_maths
