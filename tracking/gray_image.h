#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvane {

// Single-channel float image of one frame, row-major with row 0 at the
// bottom (the source's lowest y). Built once, then only sampled.
// Pixel-index coordinates: integer (x, y) is the centre of column x, row y.
class GrayImage {
public:
    GrayImage() = default;
    // Throws std::invalid_argument unless pixels holds width x height values.
    GrayImage(int32_t width, int32_t height, std::vector<float> pixels);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const std::vector<float>& pixels() const { return pixels_; }
    float at(int32_t x, int32_t y) const { return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)]; }

    // Bilinear sample at fractional pixel-index coordinates; the border
    // samples extend outward, and an empty image yields 0.
    float sample(double x, double y) const;

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<float> pixels_;
};

}  // namespace torvane
