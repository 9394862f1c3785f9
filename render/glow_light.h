#pragma once

#include "render/exp_or_zero.h"
#include "render/radiance.h"

namespace torvane {

// Gaussian falloff of the optical glow at offset (dx, dy) from its centre;
// radiusSquared must be positive.
inline double glowFalloff(double dx, double dy, double radiusSquared) {
    return expOrZero(-4.0 * (dx * dx + dy * dy) / radiusSquared);
}

// Warm light of a glow of strength `glow` (falloff times amount).
inline Radiance glowColour(double intensity, double glow, double exposureGain) {
    const double energy = intensity * glow * exposureGain;
    return {1.5 * energy, 0.75 * energy, 0.22 * energy};
}

}  // namespace torvane
