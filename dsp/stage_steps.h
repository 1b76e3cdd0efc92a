// One step of the signal stages that both paths share, written once for a double and for every
// lane type of dsp/lanes.h: the per-sample path runs them on doubles, the block path on two,
// four or eight lanes at a time, with the same operations in the same order.
#pragma once

#include <cmath>
#include <type_traits>

namespace orvel {

// ---- A double is one lane ------------------------------------------------------------------
// The operations lanes.h gives its types, for a double and a bool as its condition. Max and
// Min are a > b ? a : b and a < b ? a : b, as the vector instructions are.

inline double Max(double a, double b) { return a > b ? a : b; }
inline double Min(double a, double b) { return a < b ? a : b; }
inline double Abs(double x) { return std::fabs(x); }
inline double Sqrt(double x) { return std::sqrt(x); }
inline double Select(bool m, double x, double y) { return m ? x : y; }
inline double ZeroWhere(bool m, double x) { return m ? 0.0 : x; }
inline bool Any(bool m) { return m; }
inline bool All(bool m) { return m; }
template <typename M>
requires requires(M m) { m.Any(); }
[[gnu::always_inline]] inline bool Any(M m) { return m.Any(); }
template <typename M>
requires requires(M m) { m.All(); }
[[gnu::always_inline]] inline bool All(M m) { return m.All(); }

// ---- Filters ---------------------------------------------------------------------------------

// Transposed direct form II over a record with b0, b1, b2, a1, a2 and the memories z1, z2.
template <typename B, typename V>
[[gnu::always_inline]] inline V BiquadStep(B& q, V x) {
    const V y = q.b0 * x + q.z1;
    q.z1 = q.b1 * x - q.a1 * y + q.z2;
    q.z2 = q.b2 * x - q.a2 * y;
    return y;
}

// First-order allpass section of the half-band filters: y = a (x - y1) + x1.
template <typename S, typename V>
[[gnu::always_inline]] inline V AllpassStep(S& s, V a, V x) {
    const V y = a * (x - s.y1) + s.x1;
    s.x1 = x;
    s.y1 = y;
    return y;
}

// ---- Near silence ----------------------------------------------------------------------------
// Flushes and floors act only near silence. As a branch, which the processor predicts, they stay
// off the chain of the recursion they guard, where a select would add its latency to every frame.

template <typename V>
[[gnu::always_inline]] inline V FlushTiny(V x, V level) {
    const auto tiny = Abs(x) < level;
    if (Any(tiny)) [[unlikely]]
        return ZeroWhere(tiny, x);
    return x;
}

template <typename V>
[[gnu::always_inline]] inline V AtLeast(V floor, V x) {
    if (Any(x < floor)) [[unlikely]]
        return Max(floor, x);
    return x;
}

// ---- The shaper's curve ----------------------------------------------------------------------

// x (27 + x^2) / (27 + 9 x^2), +-1 from |x| = 3. The curve reaches exactly +-1 at +-3, so
// limiting x to [-3, 3] first gives the rail without a comparison and a select.
template <typename V>
requires(!std::is_integral_v<V>) [[gnu::always_inline]] inline V Saturate(V x) {
    x = Max(Min(x, V(3.0)), V(-3.0));
    const V x2 = x * x;
    return x * (V(27.0) + x2) / (V(27.0) + V(9.0) * x2);
}
inline double Saturate(double x) { return Saturate<double>(x); }

// 1 / (SaturateSlope(x) * F) with one division: the slope's denominator moves up.
template <typename V>
[[gnu::always_inline]] inline V ShaperNormalisation(V x, V F) {
    const V x2 = x * x;
    const V d = V(9.0) * x2 + V(27.0);
    return d * d / (((V(3.0) * x2 + V(27.0)) * d - V(18.0) * x2 * (x2 + V(27.0))) * F);
}

}  // namespace orvel
