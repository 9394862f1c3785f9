/*
 * Stores RGBA pixels in one of three depths and converts them to and from float. The constructor
 * turns bounds and row layout into an origin pointer and a signed row step; pixelAddress works
 * from these, so reading and writing are the same for either row order. stored and store deal with
 * depth, and premultiplied and storePremultiplied add the alpha convention on top.
 */
#include "host/image_buffer.h"

#include <cmath>
#include <cstring>

#include "host/host_error.h"
#include "ofx/api/ofx_image_effect.h"

namespace torvane::host {

namespace {

// The OpenFX names of depths and alpha conventions, both ways.
template <typename E>
struct Named {
    E value;
    const char* name;
};
constexpr Named<Depth> kDepths[] = {
    {Depth::Byte, kOfxBitDepthByte},
    {Depth::Short, kOfxBitDepthShort},
    {Depth::Float, kOfxBitDepthFloat},
};
constexpr Named<Premult> kPremults[] = {
    {Premult::Opaque, kOfxImageOpaque},
    {Premult::PreMultiplied, kOfxImagePreMultiplied},
    {Premult::UnPreMultiplied, kOfxImageUnPreMultiplied},
};

template <typename E, std::size_t N>
const char* nameOf(const Named<E> (&table)[N], E value, const char* otherwise) {
    for (const Named<E>& row : table)
        if (row.value == value) return row.name;
    return otherwise;
}

// `value` is left alone when the name is unknown, so a caller can preset a default.
template <typename E, std::size_t N>
bool parse(const Named<E> (&table)[N], std::string_view name, E& value) {
    for (const Named<E>& row : table)
        if (name == row.name) {
            value = row.value;
            return true;
        }
    return false;
}

}  // namespace

const char* depthName(Depth depth) { return nameOf(kDepths, depth, kOfxBitDepthNone); }

const char* premultName(Premult premult) { return nameOf(kPremults, premult, kOfxImagePreMultiplied); }

bool parseDepth(std::string_view name, Depth& depth) { return parse(kDepths, name, depth); }

bool parsePremult(std::string_view name, Premult& premult) { return parse(kPremults, name, premult); }

int bytesPerComponent(Depth depth) {
    switch (depth) {
        case Depth::Byte: return 1;
        case Depth::Short: return 2;
        case Depth::Float: return 4;
    }
    return 0;
}

ImageBuffer::ImageBuffer(OfxRectI bounds, Depth depth, Premult premult, RowLayout layout)
    : bounds_(bounds), depth_(depth), premult_(premult) {
    if (bounds.x2 < bounds.x1 || bounds.y2 < bounds.y1) throw HostError("image bounds are inverted", kOfxStatErrValue);
    // A multiple of 4 keeps the float components of every row aligned.
    if (layout.padding < 0 || layout.padding % 4 != 0)
        throw HostError("row padding must be a non-negative multiple of 4", kOfxStatErrValue);
    // Worked in 64 bits so that the check below sees the size before it is narrowed to int. A Byte
    // image 10 wide and 3 high with padding 8 has stride 10 * 4 + 8 = 48 and total 144.
    const long long stride = static_cast<long long>(width()) * pixelBytes() + layout.padding;
    const long long total = stride * height();
    if (stride > 0x7fffffffLL || total > (1LL << 40)) throw HostError("image too large", kOfxStatErrMemory);
    // Rounds up to whole 8-byte words plus one spare, so even an empty image has an address: 144
    // bytes take 19 words. All start at zero.
    storage_.assign(static_cast<std::size_t>((total + 7) / 8 + 1), 0);
    auto* base = reinterpret_cast<unsigned char*>(storage_.data());
    rowBytes_ = static_cast<int>(stride);
    origin_ = base;
    if (layout.topDown && height() > 0) {
        // With stride 48 and 3 rows the bottom row starts at byte 96, and each row up is 48 bytes
        // back. With no rows this would point before the storage, hence the height test.
        origin_ = base + stride * (height() - 1);
        rowBytes_ = -rowBytes_;
    }
}

bool ImageBuffer::contains(int x, int y) const {
    return x >= bounds_.x1 && x < bounds_.x2 && y >= bounds_.y1 && y < bounds_.y2;
}

// Makes no range check; the caller must pass a pixel that contains() accepts. Widening before the
// product keeps large images from overflowing int.
unsigned char* ImageBuffer::pixelAddress(int x, int y) {
    return origin_ + static_cast<std::ptrdiff_t>(y - bounds_.y1) * rowBytes_ +
           static_cast<std::ptrdiff_t>(x - bounds_.x1) * pixelBytes();
}

const unsigned char* ImageBuffer::pixelAddress(int x, int y) const {
    return const_cast<ImageBuffer*>(this)->pixelAddress(x, y);
}

Rgba ImageBuffer::stored(int x, int y) const {
    const unsigned char* p = pixelAddress(x, y);
    Rgba v{};
    for (int c = 0; c < 4; ++c) {
        switch (depth_) {
            case Depth::Byte: v[c] = static_cast<float>(p[c]) / 255.0f; break;
            case Depth::Short: {
                std::uint16_t s;
                std::memcpy(&s, p + 2 * c, 2);
                v[c] = static_cast<float>(s) / 65535.0f;
                break;
            }
            case Depth::Float: std::memcpy(&v[c], p + 4 * c, 4); break;
        }
    }
    return v;
}

namespace {

long quantise(float c, double scale) {
    // NaN and both infinities give 0, so +infinity does not become full scale. 0.5 at scale 255 is
    // 127.5, which lround takes to 128.
    const double v = std::isfinite(c) ? std::fmin(std::fmax(static_cast<double>(c), 0.0), 1.0) : 0.0;
    return std::lround(v * scale);
}

}  // namespace

void ImageBuffer::store(int x, int y, const Rgba& value) {
    unsigned char* p = pixelAddress(x, y);
    for (int c = 0; c < 4; ++c) {
        switch (depth_) {
            case Depth::Byte: p[c] = static_cast<unsigned char>(quantise(value[c], 255.0)); break;
            case Depth::Short: {
                const auto s = static_cast<std::uint16_t>(quantise(value[c], 65535.0));
                std::memcpy(p + 2 * c, &s, 2);
                break;
            }
            case Depth::Float: std::memcpy(p + 4 * c, &value[c], 4); break;
        }
    }
}

Rgba ImageBuffer::premultiplied(int x, int y) const {
    Rgba v = stored(x, y);
    // Opaque images count as alpha 1 whatever their fourth component holds.
    if (premult_ == Premult::Opaque) v[3] = 1.0f;
    if (premult_ == Premult::UnPreMultiplied)
        for (int c = 0; c < 3; ++c) v[c] *= v[3];
    return v;
}

void ImageBuffer::storePremultiplied(int x, int y, const Rgba& value) {
    Rgba v = value;
    if (premult_ == Premult::UnPreMultiplied) {
        // Undoes the alpha: 0.4 at alpha 0.5 is stored as 0.8. At alpha 1e-6 or less the colour
        // becomes 0 rather than being divided by almost nothing.
        for (int c = 0; c < 3; ++c) v[c] = v[3] > 1e-6f ? v[c] / v[3] : 0.0f;
    } else if (premult_ == Premult::Opaque) {
        v[3] = 1.0f;
    }
    store(x, y, v);
}

void ImageBuffer::fill(const Rgba& value) {
    for (int y = bounds_.y1; y < bounds_.y2; ++y)
        for (int x = bounds_.x1; x < bounds_.x2; ++x) store(x, y, value);
}

std::shared_ptr<ImageBuffer> convertDepth(const ImageBuffer& image, Depth depth) {
    RowLayout layout;
    // Only the row direction is carried over; padding goes back to 0, so the row bytes may differ
    // from the source's.
    layout.topDown = image.rowBytes() < 0;
    auto copy = std::make_shared<ImageBuffer>(image.bounds(), depth, image.premult(), layout);
    copy->pixelAspect = image.pixelAspect;
    copy->renderScale = image.renderScale;
    copy->field = image.field;
    const OfxRectI b = image.bounds();
    // Goes through float and leaves the alpha convention as it is: Byte 128 becomes 128 / 255,
    // then Short 32896.
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) copy->store(x, y, image.stored(x, y));
    return copy;
}

}  // namespace torvane::host
