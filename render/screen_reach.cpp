#include "render/instant_renderer.h"

#include <algorithm>
#include <cmath>

#include "base/det_math.h"

namespace torvane {

namespace {

// Adds the image of a pose's box. A perspective box reaching in front of the
// near plane is not bounded (its image grows without limit toward the plane).
// The box is first widened past the rounding of the slab test, whose nearly
// parallel slabs (below 1e-14 per unit of ray) are judged by the ray's start.
void addBox(ScreenReach& reach, const SpatialData& s, const Pose3D& pose, const Vec3& scale, const Box3D& box) {
    const double lo[3] = {box.min.x, box.min.y, box.min.z};
    const double hi[3] = {box.max.x, box.max.y, box.max.z};
    const double sc[3] = {scale.x, scale.y, scale.z};
    // The longest ray length up to the box: twice the camera distance to its farthest corner, at least.
    double far = 1.0 + s.viewDistance;
    for (int c = 0; c < 8; ++c) {
        const Vec3 w = pose.toWorld(
            {sc[0] * (c & 1 ? hi[0] : lo[0]), sc[1] * (c & 2 ? hi[1] : lo[1]), sc[2] * (c & 4 ? hi[2] : lo[2])});
        far = std::max(far, 2.0 * (std::abs(w.x) + std::abs(w.y) + std::abs(w.z) + s.viewDistance) + 1.0);
    }
    double wideLo[3];
    double wideHi[3];
    for (int a = 0; a < 3; ++a) {
        const double m = 2e-14 * far + 1e-9 * (std::abs(lo[a]) + std::abs(hi[a])) + 1e-12;
        wideLo[a] = lo[a] - m;
        wideHi[a] = hi[a] + m;
    }
    for (int c = 0; c < 8; ++c) {
        const Vec3 w = pose.toWorld({sc[0] * (c & 1 ? wideHi[0] : wideLo[0]), sc[1] * (c & 2 ? wideHi[1] : wideLo[1]),
                                     sc[2] * (c & 4 ? wideHi[2] : wideLo[2])});
        double k = s.focalPixels / s.viewDistance;
        if (s.perspective) {
            const double depth = w.z + s.viewDistance;
            if (!(depth >= s.nearDepth)) {
                reach = ScreenReach::everywhere();
                return;
            }
            k = s.focalPixels / depth;
        }
        reach.add(s.principalPoint.x + k * w.x, s.principalPoint.y + k * w.y);
    }
}

}  // namespace

// Where sample3D can give anything: a ray that meets neither volume box, no
// sprite footprint and only glow below the alpha cut-off returns exactly Pixel{}.
ScreenReach InstantRenderer::screenReach3D() const {
    const SpatialData& s = *spatial_;
    ScreenReach reach;
    if (event.flash > 0.0) addBox(reach, s, s.pose, s.flameScale, s.flameBox);
    if (!parts.smoke.field.puffs().empty()) addBox(reach, s, s.emitterPose, s.smokeScale, s.smokeBox);
    // A sprite is drawn only where q <= 16, within four radii of its centre.
    for (const SparkState& spark : parts.shotSparks) {
        if (!spark.visible) continue;
        const double half = 4.0 * std::abs(spark.radius) * (1.0 + 1e-6) +
                            1e-9 * (std::abs(spark.position.x) + std::abs(spark.position.y) + 1.0);
        reach.addSquare(spark.position.x, spark.position.y, half);
    }
    if (s.glowVisible) {
        // The glow's alpha is below 0.45 m gw + 2^-52 and gw = glowAmount e^(-4 d^2 / R^2):
        // with 0.45 m glowAmount e^-n at most 2.5e-9 it stays under the 1e-8 cut-off from
        // d^2 = n R^2 / 4 on, a margin of four for the rounding of both exponentials.
        const double k = 0.45 * std::min(settings.intensity, 1.0) * s.glowAmount;
        if (!(k >= 0.0 && k < 1e300) || !std::isfinite(s.glowRadiusSquared)) return ScreenReach::everywhere();
        int n = 0;
        while (n < 800 && k * math::exp(-static_cast<double>(n)) > 2.5e-9) ++n;
        const double half = std::sqrt(n * s.glowRadiusSquared / 4.0) * (1.0 + 1e-6);
        reach.addSquare(s.glowCenter.x, s.glowCenter.y, half);
    }
    reach.widen(1e-7, 1e-7);
    return reach;
}

}  // namespace torvane
