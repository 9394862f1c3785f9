/*
 * Marches a ray while recording its steps and sprites as depth events, and bounds the camera
 * depths of a shot from its boxes, sparks and glow.
 */
#include <algorithm>
#include <cmath>

#include "render/volume_march-inl.h"

namespace torvane {

Pixel InstantRenderer::sample3D(double x, double y, MarchScratch& scratch, DeepRay& deep) const {
    return marchShot<MarchMode::Deep>(*this, x, y, scratch, nullptr, nullptr, &deep);
}

DepthRange InstantRenderer::depthRange() const {
    DepthRange range;
    if (!spatial_) return range;
    const SpatialData& s = *spatial_;
    const auto widenByBox = [&](const Pose3D& pose, const Vec3& scale, const Box3D& box) {
        for (int k = 0; k < 8; ++k) {
            // Bits 0, 1 and 2 of k pick max over min on x, y and z: k = 5 is (max, min, max).
            const Vec3 local{(k & 1 ? box.max.x : box.min.x) * scale.x, (k & 2 ? box.max.y : box.min.y) * scale.y,
                             (k & 4 ? box.max.z : box.min.z) * scale.z};
            // The camera sits at world z = -viewDistance; nearer corners clamp to the near plane,
            // where rays start.
            range.widen(std::max(pose.toWorld(local).z + s.viewDistance, s.nearDepth));
        }
    };
    if (event.flash > 0.0) widenByBox(s.pose, s.flameScale, s.flameBox);
    if (!parts.smoke.field.puffs().empty()) widenByBox(s.emitterPose, s.smokeScale, s.smokeBox);
    for (const SparkState& spark : parts.shotSparks)
        if (spark.visible && std::isfinite(spark.depth)) range.widen(std::max(spark.depth, s.nearDepth));
    // Must match the glowDepth that overlayGlow() records, which is not clamped either.
    if (s.glowVisible) range.widen(s.pose.origin.z + 0.13 * parts.scale.length * s.pose.axisX.z + s.viewDistance);
    return range;
}

}  // namespace torvane
