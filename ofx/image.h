#pragma once

#include <cstddef>
#include <cstdint>

#include "base/pixel.h"
#include "base/pixel_buffer.h"
#include "ofx/api/ofx.h"

namespace torvane {

// One host image fetched from a clip at one time, validated once and owned
// until destruction, which hands it back to the host. Every image the effect
// reads or writes goes through one of these.
struct Image {
    OfxPropertySetHandle handle = nullptr;  // null when an optional image is absent
    void* data = nullptr;                   // address of pixel (x1, y1)
    OfxRectI bounds{0, 0, 0, 0};            // x2 and y2 exclusive
    int32_t rowBytes = 0;                   // may be negative
    int32_t bytesPerComponent = 0;          // 1, 2 or 4
    int32_t components = 4;
    bool unpremultiplied = false;
    bool opaque = false;

    // Fetches the clip's whole image at `time`. Raises Status with the host's
    // code when the host cannot deliver it (unless `optional` and the host
    // answered kOfxStatFailed: the image is then absent), and
    // kOfxStatErrFormat for anything but a consistent RGBA layout.
    Image(OfxImageClipHandle clip, double time, bool optional);
    // An image the host handed over outside clipGetImage (a pass image of
    // the render), validated the same way and released the same way.
    explicit Image(OfxPropertySetHandle handed);
    ~Image();

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    bool absent() const { return handle == nullptr; }
    bool contains(int32_t x, int32_t y) const {
        return x >= bounds.x1 && x < bounds.x2 && y >= bounds.y1 && y < bounds.y2;
    }
    // The layout as the shared pixel reader and the grey conversion take it.
    PixelBuffer buffer() const;
    // Address of the first byte of pixel (x, y).
    unsigned char* address(int32_t x, int32_t y) const {
        return static_cast<unsigned char*>(data) +
               static_cast<ptrdiff_t>(rowBytes) * (static_cast<ptrdiff_t>(y) - bounds.y1) +
               static_cast<ptrdiff_t>(components) * bytesPerComponent * (static_cast<ptrdiff_t>(x) - bounds.x1);
    }

private:
    void adopt(OfxPropertySetHandle image);
    void release();
};

// Pixel (x, y), inside the bounds, as a premultiplied Pixel (opaque images
// read alpha 1).
inline Pixel readPixel(const Image& image, int32_t x, int32_t y) { return readPixel(image.buffer(), x, y); }

}  // namespace torvane
