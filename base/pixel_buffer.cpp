/*
 * Checks an image description from its fields alone, without touching the memory it points to.
 */
#include "base/pixel_buffer.h"

#include <cstdlib>

namespace torvane {

bool readable(const PixelBuffer& buffer) {
    // Widened before subtracting, since the distance between two 32-bit bounds can overflow 32
    // bits.
    const int64_t width = static_cast<int64_t>(buffer.x2) - buffer.x1;
    return buffer.data != nullptr && buffer.components == 4 &&
           (buffer.bytesPerComponent == 1 || buffer.bytesPerComponent == 2 || buffer.bytesPerComponent == 4) &&
           buffer.x2 > buffer.x1 && buffer.y2 > buffer.y1 &&
           std::llabs(static_cast<long long>(buffer.rowBytes)) >= buffer.bytesPerComponent * 4 * width;
}

}  // namespace torvane
