#pragma once

#include "render/radiance.h"

namespace torvane {

// Light of the rounded-tongue flame per unit emission, from its blue base,
// flame and core terms. The green and blue fades dim the flame body as the
// flash ages; callers give the fade their sampler uses for each.
inline Radiance classicFlameColour(double base, double flame, double core, double temperature, double greenFade,
                                   double blueFade) {
    return {8.0 * base + 75.0 * flame + 210.0 * core,
            18.0 * base + greenFade * (20.0 * temperature + 13.0) * flame + 200.0 * core,
            60.0 * base + blueFade * (3.0 * temperature + 0.5) * flame + 165.0 * core};
}

}  // namespace torvane
