// Temporary stand-ins for the 3D volume integrator and flame fields until their
// definitions land (render/volume.cpp, render/flame_field.cpp); delete then.
#include "render/instant_renderer.h"

namespace torvane {

Pixel InstantRenderer::sample3D(double, double) const { return Pixel{}; }
FlameSample InstantRenderer::flameField3D(double, double, double) const { return FlameSample{}; }
FlameSample InstantRenderer::turbulentFlame(double, double, double) const { return FlameSample{}; }

}  // namespace torvane
