/*
 * Lays out the smoke puffs of one shot from its hash and age, then hands them to a SmokeField that
 * answers density queries. Age and billow are settled first, since puff positions, growth and the
 * bounds depend on them. Each puff's draws use fixed offsets from the shot's hash, so the same
 * inputs give the same layout. Without smoke the puff list stays empty and the bounds stay
 * inverted.
 */
#include "render/shot_smoke.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "base/det_math.h"
#include "base/noise.h"
#include "base/scalar.h"
#include "model/choices.h"
#include "model/event.h"
#include "model/settings.h"
#include "model/timing.h"

namespace torvane {

ShotSmoke shotSmokeOf(const Settings& settings, const Event& event, const ShotScale& scale) {
    constexpr double kPi = std::numbers::pi;
    const auto unitHashAt = [&scale](std::uint32_t k) { return unitHash(scale.shotHash + k); };
    const bool legacy = spatialModeOf(settings) == SpatialMode::Legacy;
    const bool detailed = !legacy && renderStyleOf(settings) == RenderStyle::Detailed;

    ShotSmoke smoke;
    smoke.smokeAge = event.smokeProgress * smokeLifetime(settings);
    // Billow eases in over the first 0.035 seconds of age.
    if (detailed) smoke.billow = settings.smokeBillow * 0.055 * smoothstep(smoke.smokeAge / 0.035);

    // Every point whose swirled and billowed position can fall inside a puff's cut-off.
    Box3D bounds{{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}};
    std::vector<SmokeField::Puff> puffs;
    if (event.smoke > 0.0 && settings.smoke > 0.0) {
        const int n = detailed ? 14 : 7;
        const double k1 = detailed ? 0.012 : 0.018;
        const double k2 = detailed ? 0.02 : 0.035;
        const double t = smoke.smokeAge;
        const double sq = std::sqrt(std::max(t, 0.0));
        const double g = 1.0 + settings.smokeExpansion * sq * 2.2;
        const double depthScale = legacy ? 1.0 : scale.emitterWidthScale;
        // Must cover the largest swirl plus billow shift per axis, or the field's bounds test
        // would cut off visible smoke.
        const double m = std::abs(0.028 * settings.smokeCurl) + smoke.billow + 1e-9;
        puffs.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            // Starting at 9 keeps u - 7 from wrapping at puff 0, which draws at 9, 5, 6 and 2;
            // puff 1 draws 211 higher.
            const std::uint32_t u = 9u + 211u * static_cast<std::uint32_t>(i);
            const double a = 2.0 * kPi * unitHashAt(u);
            const double b = unitHashAt(u - 4);
            const double c = unitHashAt(u - 3);
            const double e = unitHashAt(u - 7);
            const double spread = i == 0 ? 0.0 : (detailed ? 0.25 * sq + 0.025 : 0.12 * sq + 0.015);
            SmokeField::Puff puff;
            puff.axial = settings.smokeDrift * t * (detailed ? 1.2 * c + 0.4 : 0.5 * c + 0.7) + i * k1 + 0.06;
            puff.radius = (0.035 * b + k2) * g;
            const double phi = t * settings.smokeCurl * 5.0 + a;
            puff.lateral = spread * math::cos(phi);
            puff.depth = spread * math::sin(phi);
            double D = 1.0;
            if (detailed) {
                // Ratio of the non-detailed radius to the detailed one, cubed as a volume; the
                // half offsets 14 puffs in place of 7. For b = 0 it is 1.75, so D is about 2.68.
                const double ratio = (0.035 * b + 0.035) / (0.035 * b + 0.02);
                D = 0.5 * (ratio * ratio * ratio);
            }
            puff.density = (0.5 * e + 0.65) * D / math::pow(g, 1.7);
            puff.axialRadius = 1.5 * puff.radius;
            puff.lateralRadius = scale.emitterWidthScale * puff.radius;
            puff.depthRadius = depthScale * puff.radius;
            puffs.push_back(puff);
            widen(bounds, {puff.axial, puff.lateral, puff.depth},
                  {3.0 * puff.axialRadius + m, 3.0 * puff.lateralRadius + m, 3.0 * puff.depthRadius + m});
            // Uses the plain radius, which equals depthRadius in Legacy mode, where depthScale is
            // 1.
            smoke.smokeReach = std::max(smoke.smokeReach, 3.0 * puff.radius + std::abs(puff.depth));
        }
    }
    // The braces fill Look by position, so their order must follow its fields.
    smoke.field = SmokeField(std::move(puffs), bounds,
                             {smoke.smokeAge, settings.smokeCurl, smoke.billow, settings.smokeDetail,
                              settings.smokeErosion, detailed, scale.shotHash});
    return smoke;
}

}  // namespace torvane
