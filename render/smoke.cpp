/*
 * Renders the smoke at one image point by marching through the shot's puffs in depth. The point is
 * carried into the smoke's local frame, tested against the puffs' extent, then sampled at evenly
 * spaced depths. Each step adds its light, dimmed by the smoke already passed, and lowers the
 * remaining transmittance T. The result is colour already weighted by coverage, with 1 - T as
 * alpha.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/det_math.h"
#include "base/noise.h"
#include "base/scalar.h"
#include "model/choices.h"
#include "render/exp_or_zero.h"
#include "render/instant_renderer.h"

namespace torvane {

namespace {

constexpr double kPi = std::numbers::pi;

// March steps through the Legacy smoke, by quality.
int smokeSteps(Quality quality) {
    switch (quality) {
        case Quality::Draft: return 8;
        case Quality::High: return 20;
        case Quality::Hero: return 32;
        default: return 12;
    }
}

}  // namespace

Pixel InstantRenderer::smokeSample(double x, double y) const {
    const SmokeField& field = parts.smoke.field;
    if (field.puffs().empty()) return Pixel{};
    const ShotScale& sc = parts.scale;
    const double t = parts.smoke.smokeAge;

    // Offset from the emitter's muzzle, moved by wind and rise.
    const double px = x - emitter.center.x - settings.windX * t;
    const double py = y - emitter.center.y - settings.windY * t - t * settings.smokeRise * sc.emitterLength;
    // Turns the point back by the emitter's rotation, then removes the offset, which therefore
    // lies along the barrel's axes, and divides into flash lengths as the puffs use.
    const double ax = (px * sc.emitterRotationCos + py * sc.emitterRotationSin - emitter.offsetX) / sc.emitterLength;
    const double ay = (py * sc.emitterRotationCos - px * sc.emitterRotationSin - emitter.offsetY) / sc.emitterLength;

    // Reject whole pixels by the puffs' axial and lateral extent before marching.
    double minAx = 100.0;
    double maxAx = -100.0;
    double maxLat = 0.0;
    for (const Puff& puff : field.puffs()) {
        // 4.5 is the 3-radius cut-off times the 1.5 axial stretch.
        minAx = std::min(minAx, puff.axial - 4.5 * puff.radius);
        maxAx = std::max(maxAx, puff.axial + 4.5 * puff.radius);
        maxLat = std::max(maxLat, std::abs(puff.lateral) + 3.0 * sc.emitterWidthScale * puff.radius);
    }
    // Wider than the swirl's largest shift of 0.028 curl per axis.
    const double m = 0.04 * settings.smokeCurl;
    if (ax < minAx - m || ax > maxAx + m || std::abs(ay) > maxLat + m) return Pixel{};

    const int n = smokeSteps(qualityOf(settings));
    const double h = m + parts.smoke.smokeReach;
    const double dz = 2.0 * h / n;

    // The key light is fixed in the screen plane, so it turns against the barrel.
    const double lambda = (settings.smokeLightAngle - emitter.rotation) * kPi / 180.0;
    const double probeX = ax + 0.06 * math::cos(lambda);
    const double probeY = ay + 0.06 * math::sin(lambda);

    const double coverage = std::min(settings.intensity, 1.0);
    double T = 1.0;
    double R = 0.0;
    double G = 0.0;
    double B = 0.0;
    for (int k = 0; k < n; ++k) {
        // Samples sit mid-step: with n = 8 and h = 0.4, dz is 0.1 and zk runs from -0.35 to 0.35.
        const double zk = (k + 0.5) * dz - h;
        const double d = field.density(ax, ay, zk);
        if (d < 1e-7) continue;
        const double sh = settings.smokeShadow > 0.0
                              ? math::exp(-2.5 * settings.smokeShadow * field.density(probeX, probeY, zk - 0.07))
                              : 1.0;
        // Scaling by dz keeps the total optical depth roughly independent of the step count.
        const double kappa = 18.0 * d * settings.smoke * profile.smokeScale * event.smoke * dz * coverage;
        const double alpha = -math::expm1(-kappa);
        const double L = settings.smokeBrightness * (0.25 + 0.95 * sh);
        const double wx = ax - 0.08;
        // Glow from the flash, strongest at 0.08 along the barrel and weighted towards red below.
        const double W = 0.24 * event.flash * expOrZero(-18.0 * (zk * zk + wx * wx + ay * ay));
        R += alpha * T * (L + W);
        G += alpha * T * (0.98 * L + 0.55 * W);
        B += alpha * T * (0.96 * L + 0.2 * W);
        // Lowered only after the colour sums, which need T from before this step. Two steps of
        // alpha 0.5 weigh 0.5 and 0.25, leaving T at 0.25.
        T *= math::exp(-kappa);
    }
    return Pixel{static_cast<float>(R), static_cast<float>(G), static_cast<float>(B), static_cast<float>(1.0 - T)};
}

}  // namespace torvane
