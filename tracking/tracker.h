#pragma once

#include "base/point.h"
#include "tracking/gray_image.h"

#include <cstdint>
#include <functional>

namespace torvane {

// Where a reference patch was found in the current image.
struct TrackResult {
    Point position;           // pixel-index coordinates of the current image
    double confidence = 0.0;  // best correlation in [-1, 1]; -2 when nothing could be scored
    bool accepted = false;    // confident, unambiguous and not on the search border
};

// Finds the patch centred on referencePoint of `reference` in `current`,
// searching every integer displacement within searchRadius of startPoint by
// zero-mean normalised cross-correlation, refined to subpixel precision.
// patchRadius is clamped to [3, 40], searchRadius to [1, 256]. The abort
// callable (may be empty) is asked once per search row; when it answers yes
// the search throws Cancelled (base/cancelled.h).
TrackResult track(const GrayImage& reference, const GrayImage& current, Point referencePoint, Point startPoint,
                  int32_t patchRadius, int32_t searchRadius, double minimumConfidence,
                  const std::function<bool()>& abort = {});

}  // namespace torvane
