#include "tracking/gray_image.h"

#include <stdexcept>

namespace torvane {

namespace {

// Clamps into [0, last]; a coordinate that is not a number counts as 0 so
// it can never reach the integer conversion.
double clampCoordinate(double v, int32_t last) {
    if (!(v >= 0.0)) return 0.0;
    if (v > static_cast<double>(last)) return static_cast<double>(last);
    return v;
}

}  // namespace

GrayImage::GrayImage(int32_t width, int32_t height, std::vector<float> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
    if (width < 0 || height < 0 ||
        pixels_.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw std::invalid_argument("GrayImage: pixel count does not match width x height");
}

float GrayImage::sample(double x, double y) const {
    if (width_ <= 0 || height_ <= 0) return 0.0f;
    x = clampCoordinate(x, width_ - 1);
    y = clampCoordinate(y, height_ - 1);
    const int32_t x0 = static_cast<int32_t>(x);
    const int32_t y0 = static_cast<int32_t>(y);
    const int32_t x1 = x0 + 1 < width_ ? x0 + 1 : width_ - 1;
    const int32_t y1 = y0 + 1 < height_ ? y0 + 1 : height_ - 1;
    const double fx = x - x0;
    const double fy = y - y0;
    const double p00 = at(x0, y0), p10 = at(x1, y0), p01 = at(x0, y1), p11 = at(x1, y1);
    return static_cast<float>((1.0 - fy) * (p00 * (1.0 - fx) + p10 * fx) +
                              fy * (p01 * (1.0 - fx) + p11 * fx));
}

}  // namespace torvane
