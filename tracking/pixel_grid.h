#pragma once

#include "base/point.h"

#include <cstdint>

namespace torvane {

// How canonical coordinates map onto the pixel indices of one image rendered
// at a render scale and pixel aspect ratio, with its bounds origin (x1, y1).
// The canonical centre of pixel (i, j) of bounds origin (0, 0) is
// ((i + 0.5) pixelAspect / renderScaleX, (j + 0.5) / renderScaleY).
struct PixelGrid {
    double renderScaleX = 1.0;
    double renderScaleY = 1.0;
    double pixelAspect = 1.0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};

Point canonicalToPixel(const PixelGrid& grid, Point canonical);
Point pixelToCanonical(const PixelGrid& grid, Point pixel);

// Tracker radii in image pixels for radii given in canonical pixels, scaled by
// the smaller of the vertical scale and the horizontal scale per canonical
// pixel. The tracker clamps them further to [3, 40] and [1, 256].
struct TrackRadii {
    int32_t patch = 3;
    int32_t search = 1;
};
TrackRadii trackRadii(const PixelGrid& grid, double patchRadius, double searchRadius);

}  // namespace torvane
