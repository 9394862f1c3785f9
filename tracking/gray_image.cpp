/*
 * Checks the image's size on construction and samples a square lattice bilinearly in one pass.
 * sampleLattice first works out the columns and fractions, which depend only on b, then reuses
 * them for each row a.
 */
#include "tracking/gray_image.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace torvane {

GrayImage::GrayImage(int32_t width, int32_t height, std::vector<float> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
    // The member is measured because the parameter was already moved from. Negative sizes are
    // ruled out before the conversion to size_t.
    if (width < 0 || height < 0 || pixels_.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw std::invalid_argument("GrayImage: pixel count does not match width x height");
}

void GrayImage::sampleLattice(double x, double y, std::span<const int32_t> offsets, std::span<double> out) const {
    const size_t side = offsets.size();
    if (side > kMaxLatticeSide || out.size() < side * side)
        throw std::invalid_argument("GrayImage::sampleLattice: lattice too large or output too small");
    if (width_ <= 0 || height_ <= 0) {
        std::fill_n(out.begin(), side * side, 0.0);
        return;
    }
    // Column terms, shared by every lattice row.
    std::array<int32_t, kMaxLatticeSide> c0{}, c1{};
    std::array<double, kMaxLatticeSide> cf{};
    for (size_t b = 0; b < side; ++b) {
        // At width 5, a coordinate of 3.25 gives columns 3 and 4 with fraction 0.25; 9.0 clamps to
        // 4, where both columns are 4 and the fraction is 0.
        const double cx = clampCoordinate(x + offsets[b], width_ - 1);
        // Truncation equals floor here because the clamped value is never negative.
        c0[b] = static_cast<int32_t>(cx);
        c1[b] = c0[b] + 1 < width_ ? c0[b] + 1 : width_ - 1;
        cf[b] = cx - c0[b];
    }
    for (size_t a = 0; a < side; ++a) {
        const double cy = clampCoordinate(y + offsets[a], height_ - 1);
        const int32_t y0 = static_cast<int32_t>(cy);
        const int32_t y1 = y0 + 1 < height_ ? y0 + 1 : height_ - 1;
        const double fy = cy - y0;
        const float* row0 = pixels_.data() + static_cast<size_t>(y0) * static_cast<size_t>(width_);
        const float* row1 = pixels_.data() + static_cast<size_t>(y1) * static_cast<size_t>(width_);
        double* o = out.data() + a * side;
        for (size_t b = 0; b < side; ++b) {
            const double fx = cf[b];
            const double p00 = row0[c0[b]], p10 = row0[c1[b]], p01 = row1[c0[b]], p11 = row1[c1[b]];
            // Rounding through float keeps the result equal to that of sample().
            o[b] = static_cast<float>((1.0 - fy) * (p00 * (1.0 - fx) + p10 * fx) + fy * (p01 * (1.0 - fx) + p11 * fx));
        }
    }
}

}  // namespace torvane
