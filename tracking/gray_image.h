#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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
    float at(int32_t x, int32_t y) const {
        return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
    }

    // Bilinear sample at fractional pixel-index coordinates; the border
    // samples extend outward, and an empty image yields 0.
    float sample(double x, double y) const {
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
        return static_cast<float>((1.0 - fy) * (p00 * (1.0 - fx) + p10 * fx) + fy * (p01 * (1.0 - fx) + p11 * fx));
    }

    // sample() at centre + (offsets[b], offsets[a]) for every a (outer) and
    // b (inner), into out[a * offsets.size() + b], widened to double. The
    // same arithmetic as sample(), with the row and column terms computed
    // once per lattice row and column. Throws std::invalid_argument for more
    // than kMaxLatticeSide offsets or an out shorter than offsets.size() squared.
    static constexpr std::size_t kMaxLatticeSide = 64;
    void sampleLattice(double x, double y, std::span<const int32_t> offsets, std::span<double> out) const;

private:
    // Clamps into [0, last]; a coordinate that is not a number counts as 0 so
    // it can never reach the integer conversion.
    static double clampCoordinate(double v, int32_t last) {
        if (!(v >= 0.0)) return 0.0;
        if (v > static_cast<double>(last)) return static_cast<double>(last);
        return v;
    }

    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<float> pixels_;
};

}  // namespace torvane
