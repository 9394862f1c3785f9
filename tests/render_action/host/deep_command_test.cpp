// torvane-render --deep: deep scan-line EXR that OpenImageIO's deep reader
// opens, that flattens (oiiotool --flatten) to the element, and that a
// holdout at a depth cuts as an object at that depth would.

#include <gtest/gtest.h>

#include <OpenImageIO/deepdata.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace torvane::test {
namespace {

// The flame turned away from the camera, its muzzle 850 units in front of
// it and its tip near 1050; the classic look, whose fields do not depend on
// where the camera's near plane lies (the detailed one fades its fine detail
// by the muzzle's projection, which a near plane behind it changes).
const std::string kFlame =
    " --width 96 --height 54 --set output=1 --set cameraDistance=1000 --set positionZ=-150 --set rotationY=-60 -q "
    "--set renderStyle=0 ";
// The same in a burst, in smoke and sparks, four samples a pixel.
const std::string kBurst = kFlame + "--set timing=2 --set smoke=0.8 --set sparks=0.9 --set edgeQuality=1 --frame 2 ";

class DeepCommand : public ScratchFolderTest {
protected:
    std::string file(const std::string& name) const { return (dir / name).string(); }

    Outcome render(const std::string& scene, const std::string& args) {
        return runCommand(std::string(TORVANE_RENDER_BINARY) + " --bundle " + TORVANE_BUNDLE_DIR + scene + args, dir);
    }
    Outcome oiiotool(const std::string& args) { return runCommand("oiiotool " + args, dir); }

    // R, G, B, A over the display window, zero outside the data window.
    static std::vector<float> rgba(const std::string& path) {
        auto in = OIIO::ImageInput::open(path);
        EXPECT_TRUE(in) << OIIO::geterror();
        if (!in) return {};
        const OIIO::ImageSpec spec = in->spec();
        std::vector<float> data(static_cast<std::size_t>(spec.width) * spec.height * spec.nchannels);
        EXPECT_TRUE(in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, data.data())) << in->geterror();
        std::vector<float> out(static_cast<std::size_t>(spec.full_width) * spec.full_height * 4, 0.0f);
        for (int y = spec.y; y < spec.y + spec.height; ++y)
            for (int x = spec.x; x < spec.x + spec.width; ++x)
                for (int c = 0; c < 4; ++c)
                    out[(static_cast<std::size_t>(y - spec.full_y) * spec.full_width + (x - spec.full_x)) * 4 + c] =
                        data[(static_cast<std::size_t>(y - spec.y) * spec.width + (x - spec.x)) * spec.nchannels + c];
        return out;
    }

    static float peak(const std::vector<float>& image) {
        float p = 0.0f;
        for (std::size_t i = 0; i < image.size(); ++i)
            if (i % 4 != 3) p = std::max(p, std::fabs(image[i]));
        return p;
    }

    // The deep file held out behind an opaque object at camera depth `depth`, flattened.
    std::vector<float> heldOut(const std::string& deep, double depth) {
        const std::string holdout = file("holdout.exr"), held = file("held.exr");
        char fill[64];
        std::snprintf(fill, sizeof fill, "0,0,0,1,%g", depth);
        EXPECT_EQ(oiiotool("--create 96x54 5 --chnames R,G,B,A,Z --fill:color=" + std::string(fill) +
                           " 96x54 --deepen -o " + holdout)
                      .status,
                  0);
        EXPECT_EQ(oiiotool(deep + " " + holdout + " --deepholdout --flatten --ch R,G,B,A -o " + held).status, 0);
        return rgba(held);
    }
};

TEST_F(DeepCommand, TheDeepFileOpensAndFlattensToTheElement) {
    const std::string element = file("element.exr"), deep = file("deep.exr"), flat = file("flat.exr");
    ASSERT_EQ(render(kBurst, "-o " + element).status, 0);
    const Outcome deepRender = render(kBurst, "--deep --deep-samples 16 -o " + deep);
    ASSERT_EQ(deepRender.status, 0) << deepRender.err;

    // OpenImageIO's deep reader: at most 16 samples a pixel, each a depth interval, front to back.
    auto in = OIIO::ImageInput::open(deep);
    ASSERT_TRUE(in) << OIIO::geterror();
    ASSERT_TRUE(in->spec().deep);
    OIIO::DeepData data;
    ASSERT_TRUE(in->read_native_deep_image(0, 0, data)) << in->geterror();
    const int z = in->spec().channelindex("Z"), zBack = in->spec().channelindex("ZBack");
    ASSERT_GE(z, 0);
    ASSERT_GE(zBack, 0);
    int deepest = 0;
    for (int64_t p = 0; p < data.pixels(); ++p) {
        deepest = std::max(deepest, data.samples(p));
        for (int s = 0; s < data.samples(p); ++s) {
            ASSERT_LE(data.deep_value(p, z, s), data.deep_value(p, zBack, s));
            if (s > 0) {
                ASSERT_LE(data.deep_value(p, zBack, s - 1), data.deep_value(p, z, s));
            }
        }
    }
    EXPECT_GT(deepest, 1);
    EXPECT_LE(deepest, 16);

    // Flattened, the element.
    ASSERT_EQ(oiiotool(deep + " --flatten --ch R,G,B,A -o " + flat).status, 0);
    const std::vector<float> e = rgba(element), f = rgba(flat);
    ASSERT_EQ(e.size(), f.size());
    const float top = peak(e);
    ASSERT_GT(top, 0.0f);
    double largest = 0.0;
    for (std::size_t i = 0; i < e.size(); ++i) largest = std::max(largest, double(std::fabs(e[i] - f[i])));
    std::printf("largest |flattened - element| / peak: %.3g\n", largest / top);
    EXPECT_LE(largest, 1e-4 * top);

    // In front of everything a holdout hides it all; behind everything it hides nothing.
    for (float v : heldOut(deep, 500.0)) ASSERT_EQ(v, 0.0f);
    const std::vector<float> behind = heldOut(deep, 5000.0);
    for (std::size_t i = 0; i < e.size(); ++i) ASSERT_NEAR(behind[i], e[i], 1e-4 * top);
}

TEST_F(DeepCommand, AHoldoutAtADepthHidesWhatLiesBehindIt) {
    const std::string element = file("element.exr"), deep = file("deep.exr");
    ASSERT_EQ(render(kFlame, "-o " + element).status, 0);
    ASSERT_EQ(render(kFlame, "--deep --deep-samples 64 -o " + deep).status, 0);
    const std::vector<float> e = rgba(element);
    const float top = peak(e);
    ASSERT_GT(top, 0.0f);
    // Across the flame: what lies in front of the object, with the render of
    // what lies behind it (a near clip at that depth) composited under it,
    // gives the element back; so the holdout hid exactly what lies behind.
    for (double depth : {900.0, 950.0, 1000.0}) {
        SCOPED_TRACE(depth);
        const std::vector<float> front = heldOut(deep, depth);
        const std::string back = file("back.exr");
        ASSERT_EQ(render(kFlame, "--set nearClip=" + std::to_string(depth) + " -o " + back).status, 0);
        const std::vector<float> b = rgba(back);
        double error = 0.0, hidden = 0.0;
        for (std::size_t p = 0; p < e.size() / 4; ++p)
            for (int c = 0; c < 4; ++c) {  // the colours and the alpha
                const double rebuilt = front[4 * p + c] + (1.0 - front[4 * p + 3]) * b[4 * p + c];
                error = std::max(error, std::fabs(rebuilt - e[4 * p + c]));
                hidden = std::max(hidden, double(std::fabs(e[4 * p + c] - front[4 * p + c])));
            }
        std::printf("holdout at %g: largest |front + (1 - front alpha) behind - element| / peak: %.3g (hidden %.3g)\n",
                    depth, error / top, hidden / top);
        EXPECT_GT(hidden, 0.05 * top);  // the object hides part of the flash
        EXPECT_LT(error, 0.02 * top);
    }
}

TEST_F(DeepCommand, DeepNeedsA3DModeAnEXRAndNoPasses) {
    const Outcome legacy = render(kFlame, "--set projection=0 --deep -o " + file("legacy.exr"));
    EXPECT_EQ(legacy.status, 2);
    EXPECT_NE(legacy.err.find("--deep needs a 3D spatial mode"), std::string::npos) << legacy.err;
    const Outcome png = render(kFlame, "--deep -o " + file("deep.png"));
    EXPECT_EQ(png.status, 2);
    const Outcome both = render(kFlame, "--deep --passes -o " + file("deep.exr"));
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("--deep and --passes do not go together"), std::string::npos) << both.err;
    const Outcome region = render(kFlame, "--deep --region 0,0,48,27 -o " + file("deep.exr"));
    EXPECT_EQ(region.status, 2);
    EXPECT_NE(region.err.find("--deep writes the whole frame's deep samples: it cannot be combined with --region"),
              std::string::npos)
        << region.err;
    const Outcome half = render(kFlame, "--deep --depth half -o " + file("deep.exr"));
    EXPECT_EQ(half.status, 2);
    EXPECT_NE(half.err.find("--deep writes float samples"), std::string::npos) << half.err;
}

// --skip-existing keeps a file only when it holds what the render writes:
// deep data for --deep, the layers for --passes, a flat picture otherwise.
// A deep file is read by the deep reader, never as a flat picture.
TEST_F(DeepCommand, SkipExistingKeepsOnlyFilesOfWhatTheRenderWrites) {
    const std::string deep = " --frames 1-2 --deep -o " + file("d.####.exr");
    const std::string flat = " --frames 1-2 -o " + file("f.####.exr");
    ASSERT_EQ(render(kFlame, deep).status, 0);
    ASSERT_EQ(render(kFlame, flat).status, 0);
    const std::string bytes = fileBytes(dir / "d.0002.exr");
    std::ofstream(dir / "d.0002.exr", std::ios::trunc | std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    const Outcome again = render(kFlame, " --skip-existing" + deep);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("skipping 1 frame already written: 1"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("rendering again frame 2, whose file does not read in full"), std::string::npos)
        << again.err;
    EXPECT_TRUE(fileBytes(dir / "d.0002.exr") == bytes);
    const struct {
        std::string args;
        const char* said;
    } cases[] = {
        {" --skip-existing --frames 1-2 -o " + file("d.####.exr"), "rendering again frames 1-2, whose files hold"},
        {" --skip-existing --passes" + flat, "rendering again frames 1-2, whose files hold other data"},
        {" --skip-existing --deep" + flat, "rendering again frames 1-2, whose files hold other data"},
    };
    for (const auto& c : cases) {
        const Outcome r = render(kFlame, c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args << ": " << r.err;
    }
}

}  // namespace
}  // namespace torvane::test
