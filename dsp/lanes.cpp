#include "dsp/lanes.h"

#if defined(ORVEL_VECTOR_MATHS) && !defined(__SSE2__)
#undef ORVEL_VECTOR_MATHS
#endif
#ifdef ORVEL_VECTOR_MATHS
extern "C" __m128d _ZGVbN2v_log(__m128d);
extern "C" __m128d _ZGVbN2v_exp(__m128d);
#endif

namespace orvel {

void LogArray(const double* in, double* out, int n) {
    int i = 0;
#ifdef ORVEL_VECTOR_MATHS
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, _ZGVbN2v_log(_mm_loadu_pd(in + i)));
#endif
    for (; i < n; ++i) out[i] = std::log(in[i]);
}

void ExpArray(const double* in, double* out, int n) {
    int i = 0;
#ifdef ORVEL_VECTOR_MATHS
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, _ZGVbN2v_exp(_mm_loadu_pd(in + i)));
#endif
    for (; i < n; ++i) out[i] = std::exp(in[i]);
}

}  // namespace orvel
