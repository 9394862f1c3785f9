#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace torvane {

inline double clamp01(double t) { return std::clamp(t, 0.0, 1.0); }

// c^2 (3 - 2c) with c = t clamped to [0, 1].
inline double smoothstep(double t) {
    const double c = clamp01(t);
    return c * c * (3.0 - 2.0 * c);
}

// max(x, lower) that also maps a NaN to the bound, for divisors and floors.
inline double atLeast(double x, double lower) { return x >= lower ? x : lower; }

// x clamped to [lo, hi] and truncated toward zero; NaN gives lo. For turning
// counts held as doubles into loop bounds without an out-of-range conversion.
inline std::int64_t truncatedIn(double x, std::int64_t lo, std::int64_t hi) {
    if (!(x >= static_cast<double>(lo))) return lo;
    if (x >= static_cast<double>(hi)) return hi;
    return static_cast<std::int64_t>(x);
}

}  // namespace torvane
