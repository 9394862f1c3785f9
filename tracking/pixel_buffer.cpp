/*
 * Validates a buffer description and decodes single pixels from it. readable must hold before
 * readPixel is called, since readPixel does its address arithmetic without checks of its own.
 */
#include "tracking/pixel_buffer.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace torvane {

namespace {

// memcpy keeps unaligned host rows well defined.
float component(const unsigned char* p, int32_t bytesPerComponent) {
    switch (bytesPerComponent) {
        case 1:
            return static_cast<float>(*p) / 255.0f;
        case 2: {
            uint16_t v;
            std::memcpy(&v, p, sizeof v);
            return static_cast<float>(v) / 65535.0f;
        }
        // readable admits only depths 1, 2 and 4, so this case is the 4-byte float.
        default: {
            float v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
    }
}

}  // namespace

bool readable(const PixelBuffer& buffer) {
    // Widened first, so bounds far apart cannot overflow 32 bits.
    const int64_t width = static_cast<int64_t>(buffer.x2) - buffer.x1;
    // The absolute value admits negative rowBytes. A float row 100 pixels wide needs 4 * 4 * 100 =
    // 1600 bytes.
    return buffer.data != nullptr && buffer.components == 4 &&
           (buffer.bytesPerComponent == 1 || buffer.bytesPerComponent == 2 ||
            buffer.bytesPerComponent == 4) &&
           buffer.x2 > buffer.x1 && buffer.y2 > buffer.y1 &&
           std::llabs(static_cast<long long>(buffer.rowBytes)) >= buffer.bytesPerComponent * 4 * width;
}

Pixel readPixel(const PixelBuffer& buffer, int32_t x, int32_t y) {
    const int32_t n = buffer.bytesPerComponent;
    const unsigned char* p = static_cast<const unsigned char*>(buffer.data) +
                             static_cast<ptrdiff_t>(buffer.rowBytes) * (static_cast<ptrdiff_t>(y) - buffer.y1) +
                             static_cast<ptrdiff_t>(buffer.components) * n * (static_cast<ptrdiff_t>(x) - buffer.x1);
    Pixel pixel{component(p, n), component(p + n, n), component(p + 2 * n, n), component(p + 3 * n, n)};
    // Must precede the multiplication below, so that an opaque buffer is multiplied by 1 and not
    // by its stored alpha.
    if (buffer.opaque) pixel.a = 1.0f;
    if (buffer.unpremultiplied) {
        pixel.r *= pixel.a;
        pixel.g *= pixel.a;
        pixel.b *= pixel.a;
    }
    return pixel;
}

}  // namespace torvane
