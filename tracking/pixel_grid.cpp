#include "tracking/pixel_grid.h"

#include <algorithm>

namespace torvane {

namespace {

// Integer part, at least `minimum`. Values that are not numbers give the
// minimum and huge ones are capped before the conversion so it stays defined;
// the tracker's own limits are far below the cap.
int32_t radiusPixels(double value, int32_t minimum) {
    if (!(value >= minimum)) return minimum;
    if (value > 1e6) return 1000000;
    return static_cast<int32_t>(value);
}

}  // namespace

Point canonicalToPixel(const PixelGrid& grid, Point canonical) {
    return Point{canonical.x * grid.renderScaleX / grid.pixelAspect - grid.x1 - 0.5,
                 canonical.y * grid.renderScaleY - grid.y1 - 0.5};
}

Point pixelToCanonical(const PixelGrid& grid, Point pixel) {
    return Point{(pixel.x + grid.x1 + 0.5) * grid.pixelAspect / grid.renderScaleX,
                 (pixel.y + grid.y1 + 0.5) / grid.renderScaleY};
}

TrackRadii trackRadii(const PixelGrid& grid, double patchRadius, double searchRadius) {
    const double k = std::min(grid.renderScaleY, grid.renderScaleX / grid.pixelAspect);
    return TrackRadii{radiusPixels(patchRadius * k, 3), radiusPixels(searchRadius * k, 1)};
}

}  // namespace torvane
