#pragma once

// Synthetic footage for the tracking tests: smooth, non-repeating texture
// evaluated at any point, so a frame can be moved by an exact amount.

#include "tracking/gray_image.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace torvane::testing {

inline double latticeValue(int32_t x, int32_t y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return h / 4294967296.0;
}

// Value noise with unit cells, smoothly interpolated.
inline double valueNoise(double x, double y) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3.0 - 2.0 * tx), sy = ty * ty * (3.0 - 2.0 * ty);
    const double a = latticeValue(ix, iy) + (latticeValue(ix + 1, iy) - latticeValue(ix, iy)) * sx;
    const double b = latticeValue(ix, iy + 1) + (latticeValue(ix + 1, iy + 1) - latticeValue(ix, iy + 1)) * sx;
    return a + (b - a) * sy;
}

// Features a few pixels across: textured enough for a 21-pixel patch and
// smooth enough to survive rotation, scaling and half-resolution sampling.
inline double texture(double x, double y) {
    return valueNoise(x / 9.0, y / 9.0) + 0.5 * valueNoise(x / 4.3 + 17.0, y / 4.3 + 5.0);
}

// An image whose pixel (i, j) holds f(i, j).
template <class F>
GrayImage makeImage(int32_t width, int32_t height, F f) {
    std::vector<float> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t j = 0; j < height; ++j)
        for (int32_t i = 0; i < width; ++i)
            pixels[static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)] =
                static_cast<float>(f(static_cast<double>(i), static_cast<double>(j)));
    return GrayImage(width, height, std::move(pixels));
}

}  // namespace torvane::testing
