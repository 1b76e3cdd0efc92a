/*
 * Picks at build time who computes logs and exponentials over arrays: the C library's vector
 * functions, or lane_maths where those are not enabled. Either way the same four functions exist,
 * so callers need no conditions of their own. The AVX2 pair takes four values at a time and leaves
 * the rest to the two-wide pair.
 */
#include "dsp/lanes.h"

#include "dsp/lane_maths.h"

#if defined(ORVEL_VECTOR_MATHS) && !defined(__SSE2__)
#undef ORVEL_VECTOR_MATHS
#endif
#ifdef ORVEL_VECTOR_MATHS
// The name encodes SSE (b), unmasked (N), two lanes (2), one vector argument (v); C linkage would
// not catch a mismatched signature.
extern "C" __m128d _ZGVbN2v_log(__m128d);
extern "C" __m128d _ZGVbN2v_exp(__m128d);
#if defined(__x86_64__) && defined(__GNUC__)
#define ORVEL_VECTOR_MATHS_AVX2 1
#include <immintrin.h>
// Declared for AVX2 too: a 32-byte vector argument is passed as AVX passes it.
extern "C" [[gnu::target("avx2")]] __m256d _ZGVdN4v_log(__m256d);
extern "C" [[gnu::target("avx2")]] __m256d _ZGVdN4v_exp(__m256d);
#endif
#endif

namespace orvel {

#ifdef ORVEL_VECTOR_MATHS
void LogArray(const double* in, double* out, int n) {
    int i = 0;
    // Unaligned access, and each pair is read before it is written, so out may equal in, as the
    // block path calls it.
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, _ZGVbN2v_log(_mm_loadu_pd(in + i)));
    // An odd n leaves one value: with n = 5, pairs cover 0 to 3 and this takes 4.
    for (; i < n; ++i) out[i] = std::log(in[i]);
}

void ExpArray(const double* in, double* out, int n) {
    int i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, _ZGVbN2v_exp(_mm_loadu_pd(in + i)));
    for (; i < n; ++i) out[i] = std::exp(in[i]);
}
#else
// Without the C library's vector maths (Windows): our own, in lanes.
void LogArray(const double* in, double* out, int n) { lane_maths::LogTwo(in, out, n); }
void ExpArray(const double* in, double* out, int n) { lane_maths::ExpTwo(in, out, n); }
#endif

#ifdef ORVEL_VECTOR_MATHS_AVX2
[[gnu::target("avx2")]] void LogArrayAvx2(const double* in, double* out, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, _ZGVdN4v_log(_mm256_loadu_pd(in + i)));
    // At most three values remain: n = 7 gives one group of four, then a pair and a scalar.
    LogArray(in + i, out + i, n - i);
}

[[gnu::target("avx2")]] void ExpArrayAvx2(const double* in, double* out, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, _ZGVdN4v_exp(_mm256_loadu_pd(in + i)));
    ExpArray(in + i, out + i, n - i);
}
#elif !defined(ORVEL_VECTOR_MATHS)
void LogArrayAvx2(const double* in, double* out, int n) { lane_maths::LogFour(in, out, n); }
void ExpArrayAvx2(const double* in, double* out, int n) { lane_maths::ExpFour(in, out, n); }
#else
// Vector maths without the AVX2 declarations: forwarding keeps the symbol defined, two lanes wide.
void LogArrayAvx2(const double* in, double* out, int n) { LogArray(in, out, n); }
void ExpArrayAvx2(const double* in, double* out, int n) { ExpArray(in, out, n); }
#endif

}  // namespace orvel
