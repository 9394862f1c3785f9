#pragma once

#include "base/pixel_buffer.h"
#include "base/point.h"
#include "model/settings.h"
#include "tracking/anchor_solve.h"
#include "tracking/gray_image.h"
#include "tracking/pixel_grid.h"

#include <cmath>
#include <cstdint>
#include <functional>

namespace torvane {

// True when the frame being rendered is the tracking reference frame itself,
// whose placement stays exactly as keyed (trackingStatus 0).
inline bool isReferenceFrame(double referenceTime, double time) { return std::abs(referenceTime - time) < 1e-6; }

// The tracking step on two grey frames: tracks the muzzle (and, with
// rotation and scale, the rear anchor) from the reference frame into the
// current one, with radii converted from canonical pixels at the current
// grid's render scale, and corrects center, rotation or rotationZ, and size
// of `frame`. Returns the correction, whose status is trackingStatus: 0 when
// tracking is off, 1 when it was applied, -1 when nothing was (frame left
// unchanged, and `failure` says why).
// referenceCenter and referenceRear are canonical, read at the reference
// time. The abort callable (may be empty) is asked once per search row;
// a yes throws Cancelled.
TrackingCorrection trackPlacement(Settings& frame, Point referenceCenter, Point referenceRear,
                                  const GrayImage& reference, const PixelGrid& referenceGrid, const GrayImage& current,
                                  const PixelGrid& currentGrid, const std::function<bool()>& abort = {});

// The same on two RGBA source images (the reference frame's and the current
// frame's), converted to grey first; both images share the render scale and
// pixel aspect ratio. The abort callable is also asked once per converted row.
TrackingCorrection trackPlacement(Settings& frame, Point referenceCenter, Point referenceRear,
                                  const PixelBuffer& reference, const PixelBuffer& current, double renderScaleX,
                                  double renderScaleY, double pixelAspect, const std::function<bool()>& abort = {});

}  // namespace torvane
