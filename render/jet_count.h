#pragma once

#include <cmath>
#include <numbers>

namespace torvane {

// Number of muzzle jets: jetCount rounded half away from zero and clamped to
// 2..8; a non-number counts as 2.
inline int jetCountOf(double jetCount) {
    const double n = std::round(jetCount);
    if (!(n >= 2.0)) return 2;
    if (n > 8.0) return 8;
    return static_cast<int>(n);
}

// Direction of jet j of count around the barrel, radians: evenly spaced and
// turned by jetRotation degrees.
inline double jetAngle(int j, int count, double rotationDegrees) {
    constexpr double pi = std::numbers::pi;
    return 2.0 * pi * j / count + rotationDegrees * pi / 180.0;
}

}  // namespace torvane
