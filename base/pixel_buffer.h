#pragma once

#include "base/pixel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace torvane {

namespace detail {

// memcpy keeps unaligned host rows well defined.
inline float component(const unsigned char* p, int32_t bytesPerComponent) {
    switch (bytesPerComponent) {
        case 1: return static_cast<float>(*p) / 255.0f;
        case 2: {
            uint16_t v;
            std::memcpy(&v, p, sizeof v);
            return static_cast<float>(v) / 65535.0f;
        }
        default: {
            float v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
    }
}

}  // namespace detail

// A plain description of one RGBA image in memory, as a host delivers it:
// `data` addresses pixel (x1, y1); pixel (x, y) starts at
// data + rowBytes (y - y1) + components bytesPerComponent (x - x1).
// rowBytes may be negative. Holds nothing: the owner keeps the memory alive.
struct PixelBuffer {
    const void* data = nullptr;
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;  // exclusive
    int32_t y2 = 0;  // exclusive
    int32_t rowBytes = 0;
    int32_t bytesPerComponent = 0;  // 1 (8-bit), 2 (16-bit) or 4 (float)
    int32_t components = 4;
    bool unpremultiplied = false;
    bool opaque = false;
};

// True when the description can be read pixel by pixel: data present, RGBA,
// a supported depth, non-empty bounds and rows long enough for the width.
bool readable(const PixelBuffer& buffer);

// Pixel (x, y) of a readable buffer, inside its bounds, as a premultiplied
// Pixel: components to float (8-bit / 255, 16-bit / 65535, float as stored),
// alpha 1 when opaque, colour times alpha when unpremultiplied.
inline Pixel readPixel(const PixelBuffer& buffer, int32_t x, int32_t y) {
    const int32_t n = buffer.bytesPerComponent;
    const unsigned char* p =
        static_cast<const unsigned char*>(buffer.data) +
        static_cast<std::ptrdiff_t>(buffer.rowBytes) * (static_cast<std::ptrdiff_t>(y) - buffer.y1) +
        static_cast<std::ptrdiff_t>(buffer.components) * n * (static_cast<std::ptrdiff_t>(x) - buffer.x1);
    Pixel pixel{detail::component(p, n), detail::component(p + n, n), detail::component(p + 2 * n, n),
                detail::component(p + 3 * n, n)};
    if (buffer.opaque) pixel.a = 1.0f;
    if (buffer.unpremultiplied) {
        pixel.r *= pixel.a;
        pixel.g *= pixel.a;
        pixel.b *= pixel.a;
    }
    return pixel;
}

}  // namespace torvane
