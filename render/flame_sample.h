#pragma once

namespace torvane {

// What a 3D flame field answers at one local point: how much the flame emits,
// how much white-hot core is there, and one value that tints the colour.
struct FlameSample {
    double density = 0.0;     // emitting density, already scaled by flameDensity
    double core = 0.0;        // white-core density, before coreBrightness
    double heatOrBase = 0.0;  // classic: blue-base density at the muzzle; detailed: heat in [0, 1]
};

}  // namespace torvane
