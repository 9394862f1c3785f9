#pragma once

#include "model/pixel.h"

#include <cstdint>

namespace torvane {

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
Pixel readPixel(const PixelBuffer& buffer, int32_t x, int32_t y);

}  // namespace torvane
