#pragma once
// Pixel storage the host hands to effects: RGBA in 8-bit, 16-bit or float,
// with any premultiplication, bounds and row order.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ofx/api/ofx_core.h"

namespace torvane::host {

enum class Depth { Byte, Short, Float };
enum class Premult { Opaque, PreMultiplied, UnPreMultiplied };

const char* depthName(Depth depth);        // "OfxBitDepthFloat", ...
const char* premultName(Premult premult);  // "OfxImageAlphaPremultiplied", ...
bool parseDepth(std::string_view name, Depth& depth);
bool parsePremult(std::string_view name, Premult& premult);
int bytesPerComponent(Depth depth);

// How rows lie in memory: top-down storage hands out the bottom row's
// address with negative row bytes; padding widens every row.
struct RowLayout {
    bool topDown = false;
    int padding = 0;  // bytes added to each row, a multiple of 4
};

using Rgba = std::array<float, 4>;

class ImageBuffer {
public:
    ImageBuffer(OfxRectI bounds, Depth depth, Premult premult, RowLayout layout = {});

    const OfxRectI& bounds() const { return bounds_; }
    Depth depth() const { return depth_; }
    Premult premult() const { return premult_; }
    int width() const { return bounds_.x2 - bounds_.x1; }
    int height() const { return bounds_.y2 - bounds_.y1; }
    int rowBytes() const { return rowBytes_; }
    int pixelBytes() const { return 4 * bytesPerComponent(depth_); }

    // Address of pixel (bounds.x1, bounds.y1), the bottom-left one.
    void* data() { return origin_; }
    const void* data() const { return origin_; }
    unsigned char* pixelAddress(int x, int y);
    const unsigned char* pixelAddress(int x, int y) const;
    bool contains(int x, int y) const;

    // Stored components as float: 8-bit / 255, 16-bit / 65535, float as is.
    Rgba stored(int x, int y) const;
    // Writes components in this buffer's depth: integers are clamped to
    // [0, 1], non-finite values become 0, rounding is to nearest.
    void store(int x, int y, const Rgba& value);

    // Premultiplied colour whatever the buffer's own convention.
    Rgba premultiplied(int x, int y) const;
    // Stores a premultiplied colour in this buffer's convention.
    void storePremultiplied(int x, int y, const Rgba& value);

    void fill(const Rgba& stored);

    double pixelAspect = 1.0;
    OfxPointD renderScale{1.0, 1.0};
    std::string field = "OfxFieldNone";

private:
    OfxRectI bounds_;
    Depth depth_;
    Premult premult_;
    int rowBytes_ = 0;
    std::vector<std::uint64_t> storage_;  // 8-byte aligned
    unsigned char* origin_ = nullptr;
};

// A copy of an image in another depth, same bounds, premultiplication and layout.
std::shared_ptr<ImageBuffer> convertDepth(const ImageBuffer& image, Depth depth);

}  // namespace torvane::host
