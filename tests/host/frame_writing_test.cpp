// Output pictures as torvane-render writes them: every layout and alpha
// convention of the rendered image lands upright and premultiplied in the EXR.

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "apps/render/exr_writer.h"
#include "apps/render/output_files.h"
#include "apps/render/png_writer.h"
#include "host/image_buffer.h"

namespace torvane::host {
namespace {

namespace fs = std::filesystem;

// Distinct, awkward values per pixel: above 1, negative, tiny, non-finite.
Rgba storedAt(int x, int y) {
    const float v = static_cast<float>(x * 0.37 - y * 1.3);
    if (x == 1 && y == 2) return {NAN, INFINITY, -0.0f, 0.25f};
    return {v, 1.7f + v, 1e-30f * v, static_cast<float>((x + y) % 5) * 0.25f};
}

TEST(FrameWriting, ExrHoldsThePremultipliedImageUprightWhateverItsLayout) {
    struct Case {
        Depth depth;
        Premult premult;
        RowLayout layout;
        OfxRectI bounds;
    };
    const Case cases[] = {
        {Depth::Float, Premult::PreMultiplied, {}, {0, 0, 7, 5}},
        {Depth::Float, Premult::UnPreMultiplied, {}, {0, 0, 7, 5}},
        {Depth::Float, Premult::Opaque, {}, {0, 0, 7, 5}},
        {Depth::Float, Premult::PreMultiplied, {true, 12}, {-3, 4, 4, 9}},
        {Depth::Float, Premult::UnPreMultiplied, {false, 8}, {2, -1, 9, 4}},
        {Depth::Short, Premult::UnPreMultiplied, {true, 4}, {0, 0, 7, 5}},
        {Depth::Byte, Premult::Opaque, {}, {1, 1, 8, 6}},
    };
    const fs::path dir = fs::temp_directory_path() / ("torvane-frame-writing-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int n = 0;
    for (const Case& c : cases) {
        ImageBuffer image(c.bounds, c.depth, c.premult, c.layout);
        for (int y = c.bounds.y1; y < c.bounds.y2; ++y)
            for (int x = c.bounds.x1; x < c.bounds.x2; ++x)
                image.store(x, y, storedAt(x - c.bounds.x1, y - c.bounds.y1));
        // Appended rather than concatenated: g++ 12 warns falsely (-Wrestrict)
        // about a literal + string in optimised builds.
        std::string name = "f";
        name.append(std::to_string(n++)).append(".exr");
        const std::string path = (dir / name).string();
        render::writeFrame(image, path, {});

        auto in = OIIO::ImageInput::open(path);
        ASSERT_TRUE(in) << path;
        const int w = image.width(), h = image.height();
        ASSERT_EQ(in->spec().width, w);
        ASSERT_EQ(in->spec().height, h);
        std::vector<float> read(static_cast<size_t>(w) * h * 4);
        ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, read.data()));
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                const int y = c.bounds.y2 - 1 - row;  // the file's first row is the image's top
                const Rgba want = image.premultiplied(c.bounds.x1 + x, y);
                for (int k = 0; k < 4; ++k) {
                    const float got = read[(static_cast<size_t>(row) * w + x) * 4 + k];
                    if (std::isnan(want[k]))
                        EXPECT_TRUE(std::isnan(got)) << "case " << n - 1 << " at " << x << "," << y;
                    else
                        EXPECT_EQ(got, want[k]) << "case " << n - 1 << " at " << x << "," << y << " channel " << k;
                }
            }
    }
    fs::remove_all(dir);
}

float fromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Samples where a rounding rule shows: exact halves between steps and their
// neighbours, for 8 and 16 bits (half-away from zero on the 8-bit half at
// 0.5 / 255 and a float sum that rounds up to a whole step), and for half
// floats the overflow edge, subnormals, signed zeros and NaN payloads.
std::vector<float> roundingEdges() {
    std::vector<float> v = {0.0f, -0.0f, 1.0f, 0.5f, fromBits(0x3b008080)};  // 0x1.0101p-9: * 255 + 0.5 is 1 in float
    for (double steps : {255.0, 65535.0})
        for (int k : {0, 1, 2, 100, 127, 128, 200, 254}) {
            const float mid = static_cast<float>((k + 0.5) / steps);
            v.insert(v.end(),
                     {mid, std::nextafter(mid, 0.0f), std::nextafter(mid, 1.0f), static_cast<float>(k / steps)});
        }
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : {65504.0f, 65519.99f, 65520.0f, 1e6f, inf, 6.1e-5f, 5.96e-8f, 2.98e-8f, 2.99e-8f, 1e-30f, 0.1f,
                    1.0009766f, 1.00048828f, 1.00146484f})
        v.insert(v.end(), {x, -x});
    v.insert(v.end(), {fromBits(0x7fc00000), fromBits(0x7f800001), fromBits(0xffc12345), fromBits(0x7fbfffff)});
    return v;
}

// The samples written are the ones OpenImageIO's own conversion gives, which
// is how every frame before was written: 8 and 16-bit PNG (linear view, so
// the values reach the file's rounding untouched) and half EXR.
TEST(FrameWriting, SamplesRoundAsOpenImageIOConvertsThem) {
    const std::vector<float> all = roundingEdges();
    std::vector<float> unit;  // PNG samples are display values in [0, 1]
    for (float x : all)
        if (x >= 0.0f && x <= 1.0f) unit.push_back(x);
    const fs::path dir = fs::temp_directory_path() / ("torvane-frame-rounding-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* file;
        int pngBits;
        OIIO::TypeDesc type;
        const std::vector<float>& values;
    };
    const Case cases[] = {{"a.png", 8, OIIO::TypeDesc::UINT8, unit},
                          {"b.png", 16, OIIO::TypeDesc::UINT16, unit},
                          {"c.exr", 16, OIIO::TypeDesc::HALF, all}};
    for (const Case& c : cases) {
        // One value per pixel in every colour channel, opaque.
        const int w = static_cast<int>(c.values.size());
        ImageBuffer image({0, 0, w, 1}, Depth::Float, Premult::Opaque);
        for (int x = 0; x < w; ++x) image.store(x, 0, {c.values[x], c.values[x], c.values[x], 1.0f});
        render::OutputFormat format;
        format.view = render::View::Linear;
        format.pngBits = c.pngBits;
        format.half = true;
        const std::string path = (dir / c.file).string();
        render::writeFrame(image, path, format);

        auto in = OIIO::ImageInput::open(path);
        ASSERT_TRUE(in) << path;
        ASSERT_EQ(in->spec().format, c.type) << path;
        const OIIO::ROI stored = in->spec().roi();
        const int size = static_cast<int>(c.type.size());
        std::vector<unsigned char> got(static_cast<std::size_t>(w) * 4 * size), want(got.size());
        ASSERT_TRUE(in->read_image(0, 0, 0, 4, c.type, got.data())) << path;
        std::vector<float> rgba;
        for (int x = stored.xbegin; x < stored.xend; ++x)
            rgba.insert(rgba.end(), {c.values[x], c.values[x], c.values[x], 1.0f});
        ASSERT_EQ(rgba.size() * size, got.size()) << path;
        ASSERT_TRUE(OIIO::convert_pixel_values(OIIO::TypeFloat, rgba.data(), c.type, want.data(),
                                               static_cast<int>(rgba.size())));
        for (std::size_t i = 0; i < rgba.size(); ++i)
            EXPECT_EQ(std::memcmp(&got[i * size], &want[i * size], size), 0)
                << c.file << ": sample " << i << " of value " << std::hexfloat << rgba[i];
    }
    fs::remove_all(dir);
}

// A disk that fills up shows at the last flush, after every sample was
// handed over: the writers must report it, not leave a cut file as done.
TEST(FrameWriting, AFullDiskIsAFailureOfEitherWriter) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::vector<float> rgba(4 * 4 * 4, 0.5f);
    const auto full = [](auto write) {
        try {
            write();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(full([&] {
                  render::writeExr("/dev/full", {rgba.data(), 4, 4, {0, 0, 4, 4}, false, 1.0f, std::nullopt}, {});
              }),
              std::strerror(ENOSPC));
    EXPECT_EQ(full([&] {
                  render::writePng("/dev/full", {rgba.data(), 4, 4, 8, render::View::Srgb});
              }),
              std::strerror(ENOSPC));
}

}  // namespace
}  // namespace torvane::host
