// Two doubles side by side: SSE2 on x86-64 (every such processor has it), plain scalars
// elsewhere. The block path keeps the two channels in the two lanes.
#pragma once

#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvel {

#if defined(__SSE2__)

struct Lanes {
    __m128d v;

    Lanes() = default;
    explicit Lanes(__m128d x) : v(x) {}
    explicit Lanes(double x) : v(_mm_set1_pd(x)) {}
    Lanes(double a, double b) : v(_mm_set_pd(b, a)) {}
    static Lanes Load(const double* p) { return Lanes(_mm_loadu_pd(p)); }
    void Store(double* p) const { _mm_storeu_pd(p, v); }
    double First() const { return _mm_cvtsd_f64(v); }
    double Second() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

    friend Lanes operator+(Lanes a, Lanes b) { return Lanes(_mm_add_pd(a.v, b.v)); }
    friend Lanes operator-(Lanes a, Lanes b) { return Lanes(_mm_sub_pd(a.v, b.v)); }
    friend Lanes operator*(Lanes a, Lanes b) { return Lanes(_mm_mul_pd(a.v, b.v)); }
    friend Lanes operator/(Lanes a, Lanes b) { return Lanes(_mm_div_pd(a.v, b.v)); }
};

// A per-lane condition.
struct Mask {
    __m128d v;
    bool Any() const { return _mm_movemask_pd(v) != 0; }
    bool All() const { return _mm_movemask_pd(v) == 3; }
};
inline Mask operator<(Lanes a, Lanes b) { return {_mm_cmplt_pd(a.v, b.v)}; }
inline Mask operator>(Lanes a, Lanes b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
inline Mask operator<=(Lanes a, Lanes b) { return {_mm_cmple_pd(a.v, b.v)}; }
inline Mask operator>=(Lanes a, Lanes b) { return {_mm_cmpge_pd(a.v, b.v)}; }
inline Mask operator|(Mask a, Mask b) { return {_mm_or_pd(a.v, b.v)}; }

// Lane-wise m ? x : y.
inline Lanes Select(Mask m, Lanes x, Lanes y) {
    return Lanes(_mm_or_pd(_mm_and_pd(m.v, x.v), _mm_andnot_pd(m.v, y.v)));
}
// Lane-wise m ? 0 : x.
inline Lanes ZeroWhere(Mask m, Lanes x) { return Lanes(_mm_andnot_pd(m.v, x.v)); }
// Lane-wise a > b ? a : b: one instruction for what a comparison and a select do.
inline Lanes Max(Lanes a, Lanes b) { return Lanes(_mm_max_pd(a.v, b.v)); }
// Lane-wise a < b ? a : b.
inline Lanes Min(Lanes a, Lanes b) { return Lanes(_mm_min_pd(a.v, b.v)); }
inline Lanes Abs(Lanes a) { return Lanes(_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)); }
inline Lanes Sqrt(Lanes a) { return Lanes(_mm_sqrt_pd(a.v)); }
// (a's first, b's first) and (a's second, b's second): two frames of two channels as two
// (channel 0, channel 1) pairs.
inline Lanes Firsts(Lanes a, Lanes b) { return Lanes(_mm_unpacklo_pd(a.v, b.v)); }
inline Lanes Seconds(Lanes a, Lanes b) { return Lanes(_mm_unpackhi_pd(a.v, b.v)); }

#else

struct Lanes {
    double a, b;

    Lanes() = default;
    explicit Lanes(double x) : a(x), b(x) {}
    Lanes(double x, double y) : a(x), b(y) {}
    static Lanes Load(const double* p) { return Lanes(p[0], p[1]); }
    void Store(double* p) const { p[0] = a, p[1] = b; }
    double First() const { return a; }
    double Second() const { return b; }

    friend Lanes operator+(Lanes x, Lanes y) { return {x.a + y.a, x.b + y.b}; }
    friend Lanes operator-(Lanes x, Lanes y) { return {x.a - y.a, x.b - y.b}; }
    friend Lanes operator*(Lanes x, Lanes y) { return {x.a * y.a, x.b * y.b}; }
    friend Lanes operator/(Lanes x, Lanes y) { return {x.a / y.a, x.b / y.b}; }
};

struct Mask {
    bool a, b;
    bool Any() const { return a || b; }
    bool All() const { return a && b; }
};
inline Mask operator<(Lanes x, Lanes y) { return {x.a < y.a, x.b < y.b}; }
inline Mask operator>(Lanes x, Lanes y) { return {x.a > y.a, x.b > y.b}; }
inline Mask operator<=(Lanes x, Lanes y) { return {x.a <= y.a, x.b <= y.b}; }
inline Mask operator>=(Lanes x, Lanes y) { return {x.a >= y.a, x.b >= y.b}; }
inline Mask operator|(Mask x, Mask y) { return {x.a || y.a, x.b || y.b}; }

inline Lanes Select(Mask m, Lanes x, Lanes y) { return {m.a ? x.a : y.a, m.b ? x.b : y.b}; }
inline Lanes ZeroWhere(Mask m, Lanes x) { return {m.a ? 0.0 : x.a, m.b ? 0.0 : x.b}; }
inline Lanes Max(Lanes x, Lanes y) { return {x.a > y.a ? x.a : y.a, x.b > y.b ? x.b : y.b}; }
inline Lanes Min(Lanes x, Lanes y) { return {x.a < y.a ? x.a : y.a, x.b < y.b ? x.b : y.b}; }
inline Lanes Abs(Lanes x) { return {std::fabs(x.a), std::fabs(x.b)}; }
inline Lanes Sqrt(Lanes x) { return {std::sqrt(x.a), std::sqrt(x.b)}; }
inline Lanes Firsts(Lanes x, Lanes y) { return {x.a, y.a}; }
inline Lanes Seconds(Lanes x, Lanes y) { return {x.b, y.b}; }

#endif

// Four doubles, two Lanes side by side: both branches of a half-band for both channels, or two
// frames of both channels. Quad is GCC's generic vector, one instruction in code compiled for
// AVX2 (the block path's AVX2 kernels); LanePair below is the same for x86-64's baseline. Quad is
// aligned as Lanes are, so that no code ever asks for a 32-byte aligned stack. Everything here is
// always inlined, so no function is ever called with a Quad by value: that is where the
// instruction sets would pass it differently (GCC's -Wpsabi note, silenced for that reason in the
// build).
#define ORVEL_QUAD_INLINE [[gnu::always_inline]] inline
struct QuadMask;
struct Quad {
    typedef double V __attribute__((vector_size(32), aligned(16)));
    typedef long long Bits __attribute__((vector_size(32), aligned(16)));
    using Mask = QuadMask;
    V v;

    Quad() = default;
    ORVEL_QUAD_INLINE explicit Quad(V x) : v(x) {}
    ORVEL_QUAD_INLINE explicit Quad(double x) : v(V{x, x, x, x}) {}
#if defined(__SSE2__)
    ORVEL_QUAD_INLINE Quad(Lanes low, Lanes high) : v(__builtin_shufflevector(low.v, high.v, 0, 1, 2, 3)) {}
    ORVEL_QUAD_INLINE Lanes Low() const { return Lanes(__m128d(__builtin_shufflevector(v, v, 0, 1))); }
    ORVEL_QUAD_INLINE Lanes High() const { return Lanes(__m128d(__builtin_shufflevector(v, v, 2, 3))); }
#else
    ORVEL_QUAD_INLINE Quad(Lanes low, Lanes high) : v(V{low.First(), low.Second(), high.First(), high.Second()}) {}
    ORVEL_QUAD_INLINE Lanes Low() const { return Lanes(v[0], v[1]); }
    ORVEL_QUAD_INLINE Lanes High() const { return Lanes(v[2], v[3]); }
#endif
};

struct QuadMask {
    Quad::Bits v;

#if defined(__SSE2__)
    // The sign bits of both halves, folded: two or three instructions.
    ORVEL_QUAD_INLINE bool Any() const { return _mm_movemask_pd(_mm_or_pd(Half<0>(), Half<2>())) != 0; }
    ORVEL_QUAD_INLINE bool All() const { return _mm_movemask_pd(_mm_and_pd(Half<0>(), Half<2>())) == 3; }
    template <int kFirst>
    ORVEL_QUAD_INLINE __m128d Half() const {
        return __m128d(__builtin_shufflevector(v, v, kFirst, kFirst + 1));
    }
#else
    ORVEL_QUAD_INLINE bool Any() const { return (v[0] | v[1] | v[2] | v[3]) != 0; }
    ORVEL_QUAD_INLINE bool All() const { return (v[0] & v[1] & v[2] & v[3]) != 0; }
#endif
};
#if defined(__SSE2__)
ORVEL_QUAD_INLINE QuadMask Join(Mask low, Mask high, Quad) {
    return {reinterpret_cast<Quad::Bits>(__builtin_shufflevector(low.v, high.v, 0, 1, 2, 3))};
}
#else
ORVEL_QUAD_INLINE QuadMask Join(Mask low, Mask high, Quad) {
    return {Quad::Bits{low.a ? -1 : 0, low.b ? -1 : 0, high.a ? -1 : 0, high.b ? -1 : 0}};
}
#endif

// The same four doubles as two Lanes, for code compiled for x86-64's baseline: GCC keeps a pair
// of registers where it would move a 32-byte generic vector through memory.
struct LanePair {
    Lanes low, high;

    LanePair() = default;
    ORVEL_QUAD_INLINE explicit LanePair(double x) : low(x), high(x) {}
    ORVEL_QUAD_INLINE LanePair(Lanes l, Lanes h) : low(l), high(h) {}
    ORVEL_QUAD_INLINE Lanes Low() const { return low; }
    ORVEL_QUAD_INLINE Lanes High() const { return high; }

    ORVEL_QUAD_INLINE friend LanePair operator+(LanePair a, LanePair b) { return {a.low + b.low, a.high + b.high}; }
    ORVEL_QUAD_INLINE friend LanePair operator-(LanePair a, LanePair b) { return {a.low - b.low, a.high - b.high}; }
    ORVEL_QUAD_INLINE friend LanePair operator*(LanePair a, LanePair b) { return {a.low * b.low, a.high * b.high}; }
    ORVEL_QUAD_INLINE friend LanePair operator/(LanePair a, LanePair b) { return {a.low / b.low, a.high / b.high}; }
};

struct LanePairMask {
    Mask low, high;
    ORVEL_QUAD_INLINE bool Any() const { return low.Any() || high.Any(); }
    ORVEL_QUAD_INLINE bool All() const { return low.All() && high.All(); }
};
ORVEL_QUAD_INLINE LanePairMask Join(Mask low, Mask high, LanePair) { return {low, high}; }
ORVEL_QUAD_INLINE LanePairMask operator<(LanePair a, LanePair b) { return {a.low < b.low, a.high < b.high}; }
ORVEL_QUAD_INLINE LanePairMask operator>(LanePair a, LanePair b) { return {a.low > b.low, a.high > b.high}; }
ORVEL_QUAD_INLINE LanePair Select(LanePairMask m, LanePair x, LanePair y) {
    return {Select(m.low, x.low, y.low), Select(m.high, x.high, y.high)};
}
ORVEL_QUAD_INLINE LanePair Abs(LanePair x) { return {Abs(x.low), Abs(x.high)}; }
ORVEL_QUAD_INLINE LanePair Max(LanePair a, LanePair b) { return {Max(a.low, b.low), Max(a.high, b.high)}; }
ORVEL_QUAD_INLINE LanePair Min(LanePair a, LanePair b) { return {Min(a.low, b.low), Min(a.high, b.high)}; }

#if defined(__SSE2__) && defined(__GNUC__)
// Eight doubles: four frames of both channels, (frame, channel) in frame order, for the code
// compiled for AVX-512 where the processor has it (the 2x shaper of the AVX2 kernels). GCC's
// generic vector, one instruction per operation there, always inlined as Quad is. The dsp library
// is built without contracting a multiply and an add into one, so each operation rounds as
// those of Lanes and Quad do.
struct OctMask;
struct Oct {
    typedef double V __attribute__((vector_size(64), aligned(16)));
    typedef long long Bits __attribute__((vector_size(64), aligned(16)));
    using Mask = OctMask;
    V v;

    Oct() = default;
    ORVEL_QUAD_INLINE explicit Oct(V x) : v(x) {}
    ORVEL_QUAD_INLINE explicit Oct(double x) : v(V{x, x, x, x, x, x, x, x}) {}
    // A Lanes value in each quarter: the same (channel 0, channel 1) for the four frames.
    ORVEL_QUAD_INLINE explicit Oct(Lanes x) : v(__builtin_shufflevector(x.v, x.v, 0, 1, 0, 1, 0, 1, 0, 1)) {}
    // Four consecutive Lanes, and back.
    ORVEL_QUAD_INLINE static Oct Load(const Lanes* p) {
        V x;
        __builtin_memcpy(&x, p, sizeof x);
        return Oct(x);
    }
    ORVEL_QUAD_INLINE void Store(Lanes* p) const { __builtin_memcpy(p, &v, sizeof v); }
    // Four frames from one array per channel.
    ORVEL_QUAD_INLINE static Oct Interleave(const double* a, const double* b) {
        typedef double Four __attribute__((vector_size(32), aligned(8)));
        Four x, y;
        __builtin_memcpy(&x, a, sizeof x);
        __builtin_memcpy(&y, b, sizeof y);
        return Oct(__builtin_shufflevector(x, y, 0, 4, 1, 5, 2, 6, 3, 7));
    }
};

struct OctMask {
    Oct::Bits v;

    // The sign bits of the four quarters, folded.
    ORVEL_QUAD_INLINE bool Any() const {
        return _mm_movemask_pd(
                   _mm_or_pd(_mm_or_pd(Quarter<0>(), Quarter<2>()), _mm_or_pd(Quarter<4>(), Quarter<6>()))) != 0;
    }
    ORVEL_QUAD_INLINE bool All() const {
        return _mm_movemask_pd(
                   _mm_and_pd(_mm_and_pd(Quarter<0>(), Quarter<2>()), _mm_and_pd(Quarter<4>(), Quarter<6>()))) == 3;
    }
    template <int kFirst>
    ORVEL_QUAD_INLINE __m128d Quarter() const {
        return __m128d(__builtin_shufflevector(v, v, kFirst, kFirst + 1));
    }
};
#endif

// The operations of GCC's generic vectors of doubles, Quad and Oct: one instruction each where
// the code is compiled for the vector's width.
template <typename W>
concept GenericVector = std::is_same_v<W, Quad>
#if defined(__SSE2__) && defined(__GNUC__)
    || std::is_same_v<W, Oct>
#endif
    ;
template <GenericVector W>
ORVEL_QUAD_INLINE W operator+(W a, W b) {
    return W(a.v + b.v);
}
template <GenericVector W>
ORVEL_QUAD_INLINE W operator-(W a, W b) {
    return W(a.v - b.v);
}
template <GenericVector W>
ORVEL_QUAD_INLINE W operator*(W a, W b) {
    return W(a.v * b.v);
}
template <GenericVector W>
ORVEL_QUAD_INLINE W operator/(W a, W b) {
    return W(a.v / b.v);
}
template <GenericVector W>
ORVEL_QUAD_INLINE typename W::Mask operator<(W a, W b) {
    return {a.v < b.v};
}
template <GenericVector W>
ORVEL_QUAD_INLINE typename W::Mask operator>(W a, W b) {
    return {a.v > b.v};
}
template <GenericVector W>
ORVEL_QUAD_INLINE typename W::Bits BitsOf(W x) {
    return reinterpret_cast<typename W::Bits>(x.v);
}
template <GenericVector W>
ORVEL_QUAD_INLINE W FromBits(typename W::Bits b) {
    return W(reinterpret_cast<typename W::V>(b));
}
template <GenericVector W>
ORVEL_QUAD_INLINE W Select(typename W::Mask m, W x, W y) {
    return FromBits<W>((BitsOf(x) & m.v) | (BitsOf(y) & ~m.v));
}
template <GenericVector W>
ORVEL_QUAD_INLINE W Abs(W x) {
    return FromBits<W>(BitsOf(x) & ~BitsOf(W(-0.0)));
}
template <GenericVector W>
ORVEL_QUAD_INLINE W Max(W a, W b) {
    return W(a.v > b.v ? a.v : b.v);
}
template <GenericVector W>
ORVEL_QUAD_INLINE W Min(W a, W b) {
    return W(a.v < b.v ? a.v : b.v);
}
#undef ORVEL_QUAD_INLINE

// Natural logarithm and exponential over arrays, two at a time: glibc's vector maths where the
// C library has them (within 4 ulp of the scalar functions), our own elsewhere (lane_maths.h,
// within an ulp).
void LogArray(const double* in, double* out, int n);
void ExpArray(const double* in, double* out, int n);

// The same four at a time in AVX2 encodings. Only for code that runs where the processor has
// AVX2.
void LogArrayAvx2(const double* in, double* out, int n);
void ExpArrayAvx2(const double* in, double* out, int n);

}  // namespace orvel
