// Natural logarithm and exponential of GCC's generic vectors of doubles, two or four lanes: a
// range reduction and a polynomial, within an ulp of the exact values. Every width and every
// platform runs the same operations (the dsp library contracts no multiply and add into one), so
// all give the same bits, which no C library promises. Always inlined: the caller's instruction
// set compiles them. (The AVX-512 code, the 2x shaper, needs neither.)
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvel::lane_maths {

// A vector of N doubles and its bits; aligned as Lanes are, so that no code needs a stack
// aligned to more than 16 bytes.
template <int N>
struct Vec;
template <>
struct Vec<2> {
    typedef double D __attribute__((vector_size(16), aligned(16)));
    typedef uint64_t U __attribute__((vector_size(16), aligned(16)));
    typedef int64_t Mask __attribute__((vector_size(16), aligned(16)));
};
template <>
struct Vec<4> {
    typedef double D __attribute__((vector_size(32), aligned(16)));
    typedef uint64_t U __attribute__((vector_size(32), aligned(16)));
    typedef int64_t Mask __attribute__((vector_size(32), aligned(16)));
};

#define ORVEL_MATHS_INLINE [[gnu::always_inline]] inline

// Whether any lane of a comparison's result is set: halves folded down to two lanes.
template <int N>
ORVEL_MATHS_INLINE bool AnyLane(typename Vec<N>::Mask m) {
    if constexpr (N == 4) {
        return AnyLane<2>(__builtin_shufflevector(m, m, 0, 1) | __builtin_shufflevector(m, m, 2, 3));
    } else {
#if defined(__SSE2__)
        return _mm_movemask_pd(reinterpret_cast<__m128d>(m)) != 0;
#else
        return (m[0] | m[1]) != 0;
#endif
    }
}

// Rounding to a whole number by adding and taking away 1.5 * 2^52: the sum's last bits then
// hold the whole number in two's complement, for |x| < 2^51.
inline constexpr double kShift = 0x1.8p52;
inline constexpr uint64_t kOneBits = 0x3ff0000000000000;
// ln 2 in two parts; the first has 32 bits, so that k * kLn2Hi is exact for every exponent k.
inline constexpr double kLn2Hi = 6.93147180369123816490e-01;
inline constexpr double kLn2Lo = 1.90821492927058770002e-10;

// 2^k for whole k in [-1022, 1023], from t = k + kShift.
template <int N>
ORVEL_MATHS_INLINE typename Vec<N>::D PowerOfTwo(typename Vec<N>::D t) {
    using V = Vec<N>;
    return reinterpret_cast<typename V::D>((reinterpret_cast<typename V::U>(t) << 52) + kOneBits);
}

// e^x. Each lane: x = k ln 2 + r, |r| <= ln 2 / 2; e^r from a rational form of a polynomial in
// r^2 (error below 2^-59); then times 2^k. Overflow gives +inf, underflow subnormals and then 0,
// NaN stays NaN, as the C library's exp.
template <int N>
ORVEL_MATHS_INLINE typename Vec<N>::D Exp(typename Vec<N>::D x) {
    using D = typename Vec<N>::D;
    constexpr double kLog2e = 1.44269504088896338700e+00;
    constexpr double P1 = 1.66666666666666019037e-01, P2 = -2.77777777770155933842e-03, P3 = 6.61375632143793436117e-05,
                     P4 = -1.65339022054652515390e-06, P5 = 4.13813679705723846039e-08;
    // Past +-708, 2^k is not one double: the scale goes in two steps, and infinities are
    // brought into range first (NaN fails every comparison and takes this path too).
    const bool wide = AnyLane<N>(!((x < 708.0) & (x > -708.0)));
    if (wide) [[unlikely]] {
        x = x > 720.0 ? D{} + 720.0 : x;
        x = x < -760.0 ? D{} - 760.0 : x;
    }
    const D t = x * kLog2e + kShift;
    const D k = t - kShift;
    const D hi = x - k * kLn2Hi;
    const D lo = k * kLn2Lo;
    const D r = hi - lo;
    const D z = r * r;
    const D c = r - z * (P1 + z * (P2 + z * (P3 + z * (P4 + z * P5))));
    const D y = 1.0 - ((lo - (r * c) / (2.0 - c)) - hi);
    if (wide) [[unlikely]] {
        // y * 2^k1 is exact; the second product rounds once, also into the subnormals.
        const D k1 = (k * 0.5 + kShift) - kShift;
        return y * PowerOfTwo<N>(k1 + kShift) * PowerOfTwo<N>((k - k1) + kShift);
    }
    return y * PowerOfTwo<N>(t);
}

// ln x for positive normal x, with kOffset added to x's binary exponent. Each lane: x = 2^k m,
// m in [sqrt(1/2), sqrt(2)); with f = m - 1 and s = f / (2 + f), ln m = 2 artanh s, from a
// polynomial in s^2 (error below 2^-58).
template <int N>
ORVEL_MATHS_INLINE typename Vec<N>::D LogOfNormal(typename Vec<N>::D x, typename Vec<N>::D kOffset) {
    using D = typename Vec<N>::D;
    using U = typename Vec<N>::U;
    constexpr double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01, Lg3 = 2.857142874366239149e-01,
                     Lg4 = 2.222219843214978396e-01, Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                     Lg7 = 1.479819860511658591e-01;
    // Moves the exponent's boundary from 1 to sqrt(1/2): the exponent field is then k + 1023.
    constexpr uint64_t kToSqrtHalf = kOneBits - 0x3fe6a09e00000000;
    const U bits = reinterpret_cast<U>(x) + kToSqrtHalf;
    const U biased = bits >> 52;
    const D m = reinterpret_cast<D>((bits & 0x000fffffffffffff) + (kOneBits - kToSqrtHalf));
    // The biased exponent as a double: the bits of 2^52 + biased.
    const D k = (reinterpret_cast<D>(biased | 0x4330000000000000) - (0x1p52 + 1023)) + kOffset;
    const D f = m - 1.0;
    const D s = f / (2.0 + f);
    const D z = s * s;
    const D w = z * z;
    const D t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const D t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const D R = t2 + t1;
    const D hfsq = 0.5 * f * f;
    return s * (hfsq + R) + k * kLn2Lo - hfsq + f + k * kLn2Hi;
}

// ln x, with the C library's values at the edges: -inf at 0, NaN below it and for NaN, +inf at
// +inf; subnormals scaled into the normal range first.
template <int N>
ORVEL_MATHS_INLINE typename Vec<N>::D Log(typename Vec<N>::D x) {
    using D = typename Vec<N>::D;
    constexpr double kMinNormal = 0x1p-1022, kMax = 0x1.fffffffffffffp1023;
    if (AnyLane<N>(!((x >= kMinNormal) & (x <= kMax)))) [[unlikely]] {
        const auto subnormal = (x > 0.0) & (x < kMinNormal);
        const D scaled = subnormal ? x * 0x1p54 : x;
        D y = LogOfNormal<N>(scaled, subnormal ? D{} - 54.0 : D{});
        y = x == 0.0 ? D{} - __builtin_inf() : y;
        y = x < 0.0 ? D{} + __builtin_nan("") : y;
        y = x > kMax ? x : y;
        return x != x ? x : y;
    }
    return LogOfNormal<N>(x, D{});
}

#undef ORVEL_MATHS_INLINE

}  // namespace orvel::lane_maths

namespace orvel::lane_maths {

// Over arrays, two lanes at a time (x86-64's baseline) or four (AVX2's encodings: only where the
// processor has them). A last odd element goes through the same lanes, so each value's result
// does not depend on where it stands.
void LogTwo(const double* in, double* out, int n);
void ExpTwo(const double* in, double* out, int n);
void LogFour(const double* in, double* out, int n);
void ExpFour(const double* in, double* out, int n);

}  // namespace orvel::lane_maths
