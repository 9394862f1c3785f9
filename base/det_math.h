#pragma once
// Transcendental functions with the same bits on every x86-64 machine.
// glibc picks FMA or AVX2 variants of exp, sin, pow and friends at load time,
// so their last bit depends on the CPU. These are built from + - * / and
// sqrt alone (no FMA, no long double), with constant tables, and stay within
// about half an ulp of the exact value. Same names and signatures as <cmath>.
// The bits hold only while the compiler neither contracts a * b + c into an
// FMA nor reassociates: the build's -ffp-contract=off -fno-fast-math.
#include <bit>
#include <cstdint>

#include "base/det_math_tables.h"

namespace torvane::math {

double expm1(double x);
double pow(double x, double y);
double sin(double x);
double cos(double x);
double atan2(double y, double x);
double hypot(double x, double y);

namespace detail {

inline double asDouble(std::uint64_t b) { return std::bit_cast<double>(b); }
inline std::uint64_t asBits(double x) { return std::bit_cast<std::uint64_t>(x); }
inline std::uint32_t top12(double x) { return static_cast<std::uint32_t>(asBits(x) >> 52); }

// 2^k * (1 + tmp) where 2^k's exponent field has over- or underflowed;
// ki carries k in its low bits. Rounds once into the subnormal range.
inline double expScaled(double tmp, std::uint64_t sbits, std::uint64_t ki) {
    if ((ki & 0x80000000u) == 0) {
        sbits -= 1009ull << 52;
        const double scale = asDouble(sbits);
        return 0x1p1009 * (scale + scale * tmp);
    }
    sbits += 1022ull << 52;
    const double scale = asDouble(sbits);
    double y = scale + scale * tmp;
    if (y < 1.0) {
        // Round to the subnormal precision in one step: add 1 so the
        // addition does the rounding, then take the 1 away exactly.
        double lo = scale - y + scale * tmp;
        const double hi = 1.0 + y;
        lo = 1.0 - hi + y + lo;
        y = (hi + lo) - 1.0;
        if (y == 0.0) y = 0.0;
    }
    return 0x1p-1022 * y;
}

// e^(x + xtail), |xtail| tiny against x. x = k ln2/128 + r, |r| <= ln2/256;
// e^r - 1 by its Taylor series (the fifth degree leaves 2^-60).
inline double expWithTail(double x, double xtail) {
    std::uint32_t abstop = top12(x) & 0x7ff;
    if (abstop - top12(0x1p-54) >= top12(512.0) - top12(0x1p-54)) {
        if (abstop - top12(0x1p-54) >= 0x80000000u) return 1.0 + x;  // |x| < 2^-54
        if (abstop >= top12(1024.0)) {
            if (asBits(x) == asBits(-__builtin_inf())) return 0.0;
            if (abstop >= top12(__builtin_inf())) return 1.0 + x;
            return (asBits(x) >> 63) ? 0x1p-1022 * 0x1p-1022 : 0x1p1023 * 0x1p1023;
        }
        abstop = 0;  // near the overflow or underflow threshold
    }
    constexpr double shift = 0x1.8p52;
    double kd = x * invLn2N + shift;
    const std::uint64_t ki = asBits(kd);
    kd -= shift;
    double r = x - kd * ln2HiN - kd * ln2LoN;
    r += xtail;
    const std::uint64_t idx = 2 * (ki % (1u << expTableBits));
    const std::uint64_t top = ki << (52 - expTableBits);
    const double tail = asDouble(expTable[idx]);
    const std::uint64_t sbits = expTable[idx + 1] + top;
    const double r2 = r * r;
    const double tmp = tail + r + r2 * (1.0 / 2 + r * (1.0 / 6)) + r2 * r2 * (1.0 / 24 + r * (1.0 / 120));
    if (abstop == 0) return expScaled(tmp, sbits, ki);
    const double scale = asDouble(sbits);
    return scale + scale * tmp;
}

}  // namespace detail

inline double exp(double x) { return detail::expWithTail(x, 0.0); }

// 2^x: x = k/128 + r exactly, 2^r - 1 by its Taylor series in r.
inline double exp2(double x) {
    using namespace detail;
    std::uint32_t abstop = top12(x) & 0x7ff;
    if (abstop - top12(0x1p-54) >= top12(512.0) - top12(0x1p-54)) {
        if (abstop - top12(0x1p-54) >= 0x80000000u) return 1.0 + x;
        if (abstop >= top12(1024.0)) {
            if (asBits(x) == asBits(-__builtin_inf())) return 0.0;
            if (abstop >= top12(__builtin_inf())) return 1.0 + x;
            if (!(asBits(x) >> 63)) return 0x1p1023 * 0x1p1023;
            if (asBits(x) >= asBits(-1075.0)) return 0x1p-1022 * 0x1p-1022;
        }
        if (2 * asBits(x) > 2 * asBits(928.0)) abstop = 0;
    }
    constexpr double shift = 0x1.8p52 / (1u << expTableBits);
    double kd = x + shift;
    const std::uint64_t ki = asBits(kd);
    kd -= shift;
    const double r = x - kd;
    const std::uint64_t idx = 2 * (ki % (1u << expTableBits));
    const std::uint64_t top = ki << (52 - expTableBits);
    const double tail = asDouble(expTable[idx]);
    const std::uint64_t sbits = expTable[idx + 1] + top;
    const double r2 = r * r;
    const double tmp = tail + r * exp2C1 + r2 * (exp2C2 + r * exp2C3) + r2 * r2 * (exp2C4 + r * exp2C5);
    if (abstop == 0) return expScaled(tmp, sbits, ki);
    const double scale = asDouble(sbits);
    return scale + scale * tmp;
}

}  // namespace torvane::math
