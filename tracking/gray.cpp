/*
 * Converts an RGBA buffer to a luminance image, row by row. readPixel delivers premultiplied
 * colour whatever the buffer's layout, so one division by alpha serves them all.
 */
#include "tracking/gray.h"

#include "base/cancelled.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace torvane {

GrayImage gray(const PixelBuffer& buffer, const std::function<bool()>& abort) {
    if (!readable(buffer)) throw std::invalid_argument("gray: image is not a readable RGBA buffer");
    const int32_t width = buffer.x2 - buffer.x1;
    const int32_t height = buffer.y2 - buffer.y1;
    // Starts at zero, so a pixel skipped below keeps the documented 0.
    std::vector<float> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0.0f);
    for (int32_t j = 0; j < height; ++j) {
        if (abort && abort()) throw Cancelled{};
        float* row = &pixels[static_cast<size_t>(j) * static_cast<size_t>(width)];
        for (int32_t i = 0; i < width; ++i) {
            const Pixel p = readPixel(buffer, buffer.x1 + i, buffer.y1 + j);
            // The negated form also skips a NaN alpha.
            if (!(static_cast<double>(p.a) > 1e-6)) continue;
            // Premultiplied 0.25 in all three channels at alpha 0.5 gives 0.25 / 0.5 = 0.5.
            const double luma = (0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b) / p.a;
            // A luminance beyond the float range would turn infinite when stored.
            if (std::isfinite(luma) && std::fabs(luma) <= std::numeric_limits<float>::max())
                row[i] = static_cast<float>(luma);
        }
    }
    return GrayImage(width, height, std::move(pixels));
}

}  // namespace torvane
