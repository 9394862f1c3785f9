// Output pictures as torvane-render writes them: every layout and alpha
// convention of the rendered image lands upright and premultiplied in the EXR.

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "host/cli/output_files.h"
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
        const std::string path = (dir / ("f" + std::to_string(n++) + ".exr")).string();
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

}  // namespace
}  // namespace torvane::host
