/*
 * Runs one frame's tracking from images to changed settings. The buffer overload makes both grey
 * images and their grids, then calls the image overload, which tracks the muzzle, and the rear if
 * needed, solves the correction and applies it. The settings are written only in that last step,
 * so an exception thrown earlier leaves them as they were.
 */
#include "tracking/placement_tracking.h"

#include "model/choices.h"
#include "tracking/anchor_solve.h"
#include "tracking/gray.h"
#include "tracking/tracker.h"

#include <optional>

namespace torvane {

TrackingCorrection trackPlacement(Settings& frame, Point referenceCenter, Point referenceRear,
                                  const GrayImage& reference, const PixelGrid& referenceGrid, const GrayImage& current,
                                  const PixelGrid& currentGrid, const std::function<bool()>& abort) {
    if (trackingOf(frame) == TrackingMode::Manual) return {};
    // Sized by the current grid alone; the same radii serve the reference image.
    const TrackRadii radii = trackRadii(currentGrid, frame.patchRadius, frame.searchRadius);
    // The same canonical point in both images: the patch centre in the
    // reference, the search centre in the current frame.
    const auto follow = [&](Point anchor) {
        return track(reference, current, canonicalToPixel(referenceGrid, anchor), canonicalToPixel(currentGrid, anchor),
                     radii.patch, radii.search, frame.confidence, abort);
    };
    const TrackResult muzzle = follow(referenceCenter);
    std::optional<TrackResult> rear;
    // Without an accepted muzzle the rear search is skipped; solveTracking tests the muzzle first,
    // so it reports that failure and not the empty rear.
    if (muzzle.accepted && trackingOf(frame) == TrackingMode::PositionRotationScale) rear = follow(referenceRear);
    const TrackingCorrection correction =
        solveTracking(frame, referenceCenter, referenceRear, muzzle, rear, currentGrid);
    applyTracking(frame, correction);
    return correction;
}

TrackingCorrection trackPlacement(Settings& frame, Point referenceCenter, Point referenceRear,
                                  const PixelBuffer& reference, const PixelBuffer& current, double renderScaleX,
                                  double renderScaleY, double pixelAspect, const std::function<bool()>& abort) {
    // Tested before the conversion, so Manual mode never reads the buffers.
    if (trackingOf(frame) == TrackingMode::Manual) return {};
    const GrayImage referenceGray = gray(reference, abort);
    const GrayImage currentGray = gray(current, abort);
    // Each grid takes its own image's origin, since the two bounds may differ.
    return trackPlacement(frame, referenceCenter, referenceRear, referenceGray,
                          PixelGrid{renderScaleX, renderScaleY, pixelAspect, reference.x1, reference.y1}, currentGray,
                          PixelGrid{renderScaleX, renderScaleY, pixelAspect, current.x1, current.y1}, abort);
}

}  // namespace torvane
