/*
 * Turns tracked anchor positions into a placement correction and adds it to a frame's settings.
 * solveTracking converts the pixel results to canonical points, asks barrelMotion for turn and
 * scale in PositionRotationScale mode, and multiplies the muzzle's displacement by
 * trackingDepthFactor. Failures leave through notApplied with status -1, while Manual mode returns
 * the default status 0. applyTracking changes the settings only for status 1, so a failed solve
 * can be passed to it as it is.
 */
#include "tracking/anchor_solve.h"
#include "base/det_math.h"
#include "model/choices.h"
#include "render/space3d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace torvane {

BarrelMotion barrelMotion(Point referenceCenter, Point referenceRear, Point trackedCenter, Point trackedRear) {
    const Point vr{referenceCenter.x - referenceRear.x, referenceCenter.y - referenceRear.y};
    const Point vc{trackedCenter.x - trackedRear.x, trackedCenter.y - trackedRear.y};
    const double lengthR = math::hypot(vr.x, vr.y);
    const double lengthC = math::hypot(vc.x, vc.y);
    BarrelMotion motion;
    // Written as a negated test so that a NaN length fails too; it also keeps the division below
    // away from zero.
    if (!(lengthR > 1.0 && lengthC > 1.0)) return motion;
    const double ratio = lengthC / lengthR;
    if (!(ratio > 0.25 && ratio < 4.0)) return motion;
    motion.plausible = true;
    // The difference of two atan2 angles can exceed a half turn: 170 degrees to -170 gives -340,
    // the same direction as +20.
    motion.rotationChange = (math::atan2(vc.y, vc.x) - math::atan2(vr.y, vr.x)) * 180.0 / std::numbers::pi;
    motion.scaleRatio = ratio;
    return motion;
}

double trackingDepthFactor(const Settings& frame) {
    if (spatialModeOf(frame) != SpatialMode::Perspective) return 1.0;
    // With cameraDistance 1000 and an origin z of 500 the factor is 1.5, so a 10 pixel shift
    // becomes 15. nearClip is the floor of the numerator.
    return std::max(frame.cameraDistance + Pose3D(frame).origin.z, frame.nearClip) / frame.cameraDistance;
}

TrackingCorrection notApplied(TrackingFailure why) {
    TrackingCorrection correction;
    correction.status = -1;
    correction.failure = why;
    return correction;
}

TrackingCorrection solveTracking(const Settings& frame, Point referenceCenter, Point referenceRear,
                                 const TrackResult& muzzle, const std::optional<TrackResult>& rear,
                                 const PixelGrid& current) {
    if (trackingOf(frame) == TrackingMode::Manual) return {};
    if (!muzzle.accepted) return notApplied(TrackingFailure::Muzzle);
    const Point m = pixelToCanonical(current, muzzle.position);

    double rotationChange = 0.0;
    double scaleRatio = 1.0;
    if (trackingOf(frame) == TrackingMode::PositionRotationScale) {
        if (!rear || !rear->accepted) return notApplied(TrackingFailure::Rear);
        const BarrelMotion motion =
            barrelMotion(referenceCenter, referenceRear, m, pixelToCanonical(current, rear->position));
        if (!motion.plausible) return notApplied(TrackingFailure::Implausible);
        rotationChange = motion.rotationChange;
        scaleRatio = motion.scaleRatio;
    }

    const double f = trackingDepthFactor(frame);
    const Point shift{f * (m.x - referenceCenter.x), f * (m.y - referenceCenter.y)};
    // A camera record that no parameter read can produce (a camera distance
    // of 0, say) must not turn the placement into infinities.
    if (!(std::isfinite(shift.x) && std::isfinite(shift.y) && std::isfinite(rotationChange) &&
          std::isfinite(scaleRatio)))
        return notApplied(TrackingFailure::Implausible);
    TrackingCorrection correction;
    correction.status = 1;
    correction.centerShift = shift;
    correction.rotationChange = rotationChange;
    correction.scaleRatio = scaleRatio;
    return correction;
}

void applyTracking(Settings& frame, const TrackingCorrection& correction) {
    if (correction.status != 1) return;
    // These changes accumulate: applying the same correction twice shifts, turns and scales twice.
    frame.center.x += correction.centerShift.x;
    frame.center.y += correction.centerShift.y;
    if (spatialModeOf(frame) == SpatialMode::Legacy)
        frame.rotation += correction.rotationChange;
    else
        frame.rotationZ += correction.rotationChange;
    frame.size *= correction.scaleRatio;
}

}  // namespace torvane
