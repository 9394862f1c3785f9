#pragma once
// The sin and cos kernels on |x| <= pi/4, written once for a double and for
// lanes of doubles (base/lanes.h), so that both do the same operations.
#include <bit>
#include <cstdint>

#include "base/lanes.h"

namespace torvane::math::detail {

// A value carried as an unevaluated sum hi + lo, |lo| far below ulp(hi).
template <class T>
struct TwoPart {
    T hi;
    T lo;
};

// Exact a + b when |a| >= |b| (Dekker).
template <class T>
[[gnu::always_inline]] inline TwoPart<T> fastTwoSum(T a, T b) {
    const T s = a + b;
    return {s, b - (s - a)};
}

[[gnu::always_inline]] inline double clearLowBits(double x, std::uint64_t lowMask) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & ~lowMask);
}

template <class V>
[[gnu::always_inline]] inline V clearLowBits(V x, std::uint64_t lowMask) {
    return lanes::bitCast<V>(lanes::bitCast<lanes::Bits<V>>(x) & ~lowMask);
}

// Taylor coefficients; on |x| <= pi/4 the first omitted terms are below 2^-60.
constexpr double S1 = -1.0 / 6, S2 = 1.0 / 120, S3 = -1.0 / 5040, S4 = 1.0 / 362880, S5 = -1.0 / 39916800,
                 S6 = 1.0 / 6227020800, S7 = -1.0 / 1307674368000, S8 = 1.0 / 355687428096000;
constexpr double C1 = 1.0 / 24, C2 = -1.0 / 720, C3 = 1.0 / 40320, C4 = -1.0 / 3628800, C5 = 1.0 / 479001600,
                 C6 = -1.0 / 87178291200, C7 = 1.0 / 20922789888000, C8 = -1.0 / 6402373705728000;

// x = hi + lo with hi holding the leading 16 bits, so hi^3 (48 bits) and
// hi^3 times a 5-bit constant are exact products.
template <class T>
[[gnu::always_inline]] inline TwoPart<T> splitHigh16(T x) {
    const T hi = clearLowBits(x, (1ull << 37) - 1);
    return {hi, x - hi};
}

constexpr double S1Hi = -0x1.5p-3;     // -21/128, 5 bits
constexpr double S1Lo = -1.0 / 384.0;  // -1/6 - S1Hi

// sin(x + y) for |x| <= pi/4 and |y| below half an ulp of x. The x^3/6 term,
// up to a tenth of the result, is formed almost exactly so that only the
// final addition rounds noticeably.
template <class T>
[[gnu::always_inline]] inline T kernelSin(T x, T y) {
    const TwoPart<T> xs = splitHigh16(x);
    const T h2 = xs.hi * xs.hi;
    const T h3 = h2 * xs.hi;
    const T cubeLo = xs.lo * (3.0 * h2 + xs.lo * (3.0 * xs.hi + xs.lo));  // x^3 - h3
    const T cHi = h3 * S1Hi;
    const T cLo = h3 * S1Lo + cubeLo * S1;
    const T z = x * x;
    const T r = S2 + z * (S3 + z * (S4 + z * (S5 + z * (S6 + z * (S7 + z * S8)))));
    const TwoPart<T> s = fastTwoSum(x, cHi);
    return s.hi + (s.lo + (cLo + (z * x * z * r + y * (1.0 - 0.5 * z))));
}

// cos(x + y) for |x| <= pi/4: 1 - x^2/2 is formed with the rounding errors
// of x^2 and of the subtraction carried, so the result stays close to half
// an ulp.
template <class T>
[[gnu::always_inline]] inline T kernelCos(T x, T y) {
    const TwoPart<T> xs = splitHigh16(x);
    const T hz = 0.5 * (xs.hi * xs.hi);                  // exact
    const T hzLo = 0.5 * xs.lo * (2.0 * xs.hi + xs.lo);  // x^2/2 - hz
    const T z = x * x;
    const T r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * (C6 + z * (C7 + z * C8)))))));
    const T w = 1.0 - hz;
    return w + ((((1.0 - w) - hz) - hzLo) + (z * r - x * y));
}

}  // namespace torvane::math::detail
