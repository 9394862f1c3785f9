#pragma once

#include "base/point.h"
#include "model/settings.h"
#include "tracking/pixel_grid.h"
#include "tracking/tracker.h"

#include <cstdint>
#include <optional>

namespace torvane {

// Rotation and scale of the barrel between the reference frame and this one,
// from the muzzle and rear anchors (canonical coordinates).
struct BarrelMotion {
    bool plausible = false;       // anchors at least a canonical pixel apart, ratio in (0.25, 4)
    double rotationChange = 0.0;  // degrees, counter-clockwise, not wrapped into a half turn
    double scaleRatio = 1.0;
};
BarrelMotion barrelMotion(Point referenceCenter, Point referenceRear, Point trackedCenter, Point trackedRear);

// Converts an image-plane displacement into the displacement of `center` in
// the focus plane that moves the emitter at its depth by as much on screen:
// 1 outside "Perspective 3D".
double trackingDepthFactor(const Settings& frame);

// Why a tracked frame got no correction (trackingStatus -1).
enum class TrackingFailure {
    None,
    NoSource,          // nothing connected to track in
    NoReferenceImage,  // the source has no image at the reference frame
    Muzzle,            // the muzzle's match was not accepted
    Rear,              // the rear anchor's match was not accepted
    Implausible,       // both accepted, but the turn or scale between them is implausible
};

// The placement correction of one tracked frame.
struct TrackingCorrection {
    int32_t status = 0;           // trackingStatus: 1 applied, 0 tracking off, -1 nothing applied
    Point centerShift;            // added to center
    double rotationChange = 0.0;  // added to rotation (Legacy placement) or rotationZ (3D)
    double scaleRatio = 1.0;      // multiplies size
    // Why nothing was applied, when status is -1.
    TrackingFailure failure = TrackingFailure::None;
};

// The correction of a tracked frame that gets none (status -1), and why.
TrackingCorrection notApplied(TrackingFailure why);

// Solves the correction from the tracker's results. `muzzle` (and `rear`,
// needed only with rotation and scale) are results of `track` whose positions
// are pixel indices of the current image described by `current`; the
// reference points are canonical, read at the reference frame.
TrackingCorrection solveTracking(const Settings& frame, Point referenceCenter, Point referenceRear,
                                 const TrackResult& muzzle, const std::optional<TrackResult>& rear,
                                 const PixelGrid& current);

// Applies a correction whose status is 1; anything else leaves the settings as they are.
void applyTracking(Settings& frame, const TrackingCorrection& correction);

}  // namespace torvane
