#pragma once

#include <algorithm>

#include "base/det_math.h"

namespace torvane {

// Flame length, in flash lengths, at flash progress f (at most 1): it shoots
// out fast and settles just above its full length.
inline double flameGrowth(double f) { return 0.12 + 1.05 * (1.0 - math::exp(-12.0 * f)); }

// Axial length the jets add at a growth and jetLength.
inline double jetsAxialLength(double growth, double jetLength) { return 0.65 * growth * jetLength; }

// Axial extent of the flame volume: the longer of jets and body.
inline double flameReach(double growth, double jetLength) {
    return std::max(0.015 + jetsAxialLength(growth, jetLength), 1.08 * growth);
}

// Radial extent of the 3D flame volume. 0.62 * 0.65 rounds first here, unlike
// the image-plane sampler's radius, so the two radii stay separate formulas.
inline double flameRadius3D(double growth, double jetLength, double rollup) {
    return std::max(0.06 + 0.62 * 0.65 * growth * jetLength + 0.025 * rollup, 0.21 + 0.06 * rollup);
}

}  // namespace torvane
