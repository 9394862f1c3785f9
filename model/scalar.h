#pragma once

#include <algorithm>

namespace torvane {

inline double clamp01(double t) { return std::clamp(t, 0.0, 1.0); }

// c^2 (3 - 2c) with c = t clamped to [0, 1].
inline double smoothstep(double t) {
    const double c = clamp01(t);
    return c * c * (3.0 - 2.0 * c);
}

}  // namespace torvane
