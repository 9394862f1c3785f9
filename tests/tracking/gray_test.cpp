/*
 * Checks how host pixels become the grey image used for tracking, first one pixel at a time
 * through readPixel, then whole buffers through gray. The buffer tests describe a vector of float
 * RGBA with floatBuffer, adjust or break the description where needed, and look at the stored
 * luminance, the abort calls or the exception. Expected greys are worked out in double and cast to
 * float last, because they are compared exactly.
 */
#include "tracking/gray.h"
#include "base/cancelled.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace torvane {
namespace {

// The buffer borrows the vector's storage, so `rgba` must outlive it and keep its size. x2 and y2
// are exclusive bounds.
PixelBuffer floatBuffer(const std::vector<float>& rgba, int32_t width, int32_t height) {
    PixelBuffer b;
    b.data = rgba.data();
    b.x1 = 0;
    b.y1 = 0;
    b.x2 = width;
    b.y2 = height;
    b.rowBytes = width * 4 * 4;
    b.bytesPerComponent = 4;
    return b;
}

TEST(ReadPixel, ConvertsEveryDepthAndAlphaConvention) {
    // The same colour at three depths: 51 / 255 and 13107 / 65535 are 0.2, 102 / 255 and 26214 /
    // 65535 are 0.4, so one set of expectations serves the whole loop.
    const std::vector<uint8_t> bytes{255, 51, 0, 102};
    const std::vector<uint16_t> shorts{65535, 13107, 0, 26214};
    const std::vector<float> floats{1.0f, 0.2f, 0.0f, 0.4f};
    PixelBuffer b;
    b.x2 = b.y2 = 1;
    b.rowBytes = 16;
    for (int32_t depth : {1, 2, 4}) {
        SCOPED_TRACE(depth);
        b.bytesPerComponent = depth;
        b.data = depth == 1   ? static_cast<const void*>(bytes.data())
                 : depth == 2 ? static_cast<const void*>(shorts.data())
                              : static_cast<const void*>(floats.data());
        b.opaque = b.unpremultiplied = false;
        const Pixel p = readPixel(b, 0, 0);
        EXPECT_FLOAT_EQ(p.r, 1.0f);
        EXPECT_FLOAT_EQ(p.g, 0.2f);
        EXPECT_FLOAT_EQ(p.a, 0.4f);
        b.unpremultiplied = true;
        // Unpremultiplied colour is multiplied by its alpha on reading: 1.0 * 0.4 = 0.4.
        EXPECT_FLOAT_EQ(readPixel(b, 0, 0).r, 0.4f);
        b.opaque = true;  // alpha 1 first, so the colour is kept
        EXPECT_EQ(readPixel(b, 0, 0).a, 1.0f);
        EXPECT_FLOAT_EQ(readPixel(b, 0, 0).r, 1.0f);
    }
}

TEST(Gray, StoresTheLuminanceOfTheUnpremultipliedColour) {
    // Row 0: premultiplied (0.5, 0.5, 0.5, 0.5), pure green, alpha 0 with colour.
    // Row 1: NaN, infinity, a huge colour over a tiny alpha.
    // Row 2: pure blue, grey over an alpha just above 1e-6, and just below it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> rgba{
        0.5f, 0.5f, 0.5f, 0.5f, 0.0f,  1.0f,  0.0f,  1.0f,  1.0f,  1.0f,  1.0f,  0.0f,
        nan,  0.0f, 0.0f, 1.0f, inf,   0.0f,  0.0f,  1.0f,  3e38f, 3e38f, 3e38f, 2e-6f,
        0.0f, 0.0f, 1.0f, 1.0f, 2e-6f, 2e-6f, 2e-6f, 2e-6f, 9e-7f, 9e-7f, 9e-7f, 9e-7f,
    };
    const GrayImage g = gray(floatBuffer(rgba, 3, 3));
    ASSERT_EQ(g.width(), 3);
    ASSERT_EQ(g.height(), 3);
    EXPECT_EQ(g.at(0, 2), static_cast<float>(0.0722));
    EXPECT_EQ(g.at(1, 2), static_cast<float>((0.2126 * 2e-6f + 0.7152 * 2e-6f + 0.0722 * 2e-6f) / 2e-6f));
    EXPECT_EQ(g.at(2, 2), 0.0f);
    EXPECT_EQ(g.at(0, 0), static_cast<float>((0.2126 * 0.5 + 0.7152 * 0.5 + 0.0722 * 0.5) / 0.5));
    EXPECT_EQ(g.at(1, 0), static_cast<float>(0.7152));
    EXPECT_EQ(g.at(2, 0), 0.0f);
    EXPECT_EQ(g.at(0, 1), 0.0f);
    EXPECT_EQ(g.at(1, 1), 0.0f);
    // The alpha 2e-6 is large enough to divide by, but 3e38 / 2e-6 is about 1.5e44, beyond the
    // range of float, so the pixel becomes 0 instead of infinity.
    EXPECT_EQ(g.at(2, 1), 0.0f);
}

TEST(Gray, RowZeroIsTheLowestRowWhateverTheRowOrderInMemory) {
    // Two rows stored top-down: data addresses row y1 = 5, the next row lies below it in memory.
    const std::vector<float> rgba{0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    PixelBuffer b = floatBuffer(rgba, 1, 2);
    // `data` points at the second pixel, the green one, and the negative stride steps back to the
    // black one. Green is therefore row 0 of the result, and the bounds (7, 5) do not shift its
    // indices.
    b.data = rgba.data() + 4;
    b.rowBytes = -16;
    b.x1 = 7;
    b.x2 = 8;
    b.y1 = 5;
    b.y2 = 7;
    const GrayImage g = gray(b);
    EXPECT_EQ(g.at(0, 0), static_cast<float>(0.7152));
    EXPECT_EQ(g.at(0, 1), 0.0f);
}

TEST(Gray, AsksAbortBeforeEveryRow) {
    const std::vector<float> rgba(4 * 4 * 3, 1.0f);
    int calls = 0;
    gray(floatBuffer(rgba, 4, 3), [&] {
        ++calls;
        return false;
    });
    EXPECT_EQ(calls, 3);
    calls = 0;
    // The second call answers true, so the conversion throws before row 1 and does not ask again.
    EXPECT_THROW(gray(floatBuffer(rgba, 4, 3), [&] { return ++calls == 2; }), Cancelled);
    EXPECT_EQ(calls, 2);
}

TEST(Gray, RefusesAnUnreadableDescription) {
    const std::vector<float> rgba(16, 1.0f);
    PixelBuffer b = floatBuffer(rgba, 2, 2);
    // Each refusal starts from the valid description and breaks one field, so the exception can
    // come from that field alone.
    PixelBuffer bad = b;
    bad.data = nullptr;
    EXPECT_THROW(gray(bad), std::invalid_argument);
    bad = b;
    bad.bytesPerComponent = 3;
    EXPECT_THROW(gray(bad), std::invalid_argument);
    bad = b;
    bad.components = 3;
    EXPECT_THROW(gray(bad), std::invalid_argument);
    bad = b;
    bad.rowBytes = 16;  // shorter than two float RGBA pixels
    EXPECT_THROW(gray(bad), std::invalid_argument);
    bad = b;
    bad.x2 = bad.x1;
    EXPECT_THROW(gray(bad), std::invalid_argument);
}

}  // namespace
}  // namespace torvane
