// torvane-render --passes: one multi-layer EXR per frame from one render,
// its R, G, B, A those of a plain render bit for bit.

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace torvane::test {
namespace {

// Each test renders the same small Draft burst through the command line into the scratch folder,
// then reads the EXR files back as floats and compares them. run() fixes the settings shared by
// the renders, so two files made with it differ only by the arguments a test passes. channels()
// lays each file out over its display window, which lets a full frame, a region and a file with
// extra layers be compared index by index.
class PassesCommand : public ScratchFolderTest {
protected:
    // The arguments come after the fixed settings, an order the plate render below relies on to
    // put smoke and sparks back to zero.
    Outcome run(const std::string& args) {
        return runCommand(std::string(TORVANE_RENDER_BINARY) + " --bundle " + TORVANE_BUNDLE_DIR +
                              " --width 96 --height 54 --set quality=Draft --set timing=2 --set smoke=0.8 "
                              "--set sparks=0.9 --frame 2 -q " +
                              args,
                          dir);
    }

    // The named channels over the whole display window, zero outside the data window.
    static std::vector<float> channels(const std::string& file, const std::vector<std::string>& names) {
        auto in = OIIO::ImageInput::open(file);
        // A failed EXPECT does not leave the function, and ASSERT cannot be used in one that
        // returns a value, so the next line returns before the null reader is used.
        EXPECT_TRUE(in) << OIIO::geterror();
        if (!in) return {};
        const OIIO::ImageSpec spec = in->spec();
        std::vector<float> data(static_cast<std::size_t>(spec.width) * spec.height * spec.nchannels);
        // Reading as FLOAT converts half files too. Half to float is exact, so bit comparisons
        // still hold.
        EXPECT_TRUE(in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, data.data())) << in->geterror();
        std::vector<float> out;
        // Values are interleaved in the order of names: name k of pixel p lies at names.size() * p
        // + k.
        for (int y = spec.full_y; y < spec.full_y + spec.full_height; ++y)
            for (int x = spec.full_x; x < spec.full_x + spec.full_width; ++x)
                for (const std::string& name : names) {
                    // A missing channel gives -1. It is recorded as a failure, and a zero still
                    // goes in so that later values keep their places.
                    const int c = spec.channelindex(name);
                    EXPECT_GE(c, 0) << name;
                    const bool inside =
                        x >= spec.x && x < spec.x + spec.width && y >= spec.y && y < spec.y + spec.height;
                    // Both tests come before the index, which would otherwise leave the buffer. In
                    // a file whose data window starts at 20,14, pixel 20,14 is the first one
                    // stored.
                    out.push_back(
                        c < 0 || !inside
                            ? 0.0f
                            : data[(static_cast<std::size_t>(y - spec.y) * spec.width + (x - spec.x)) * spec.nchannels +
                                   c]);
                }
        return out;
    }
};

TEST_F(PassesCommand, OneFileHoldsTheBeautyBitForBitAndEveryPassAsLayers) {
    // In a delivered space of other primaries (ACEScg) the light passes are
    // converted as the element's light is, and still add up to it.
    for (const char* mode : {"--set output=1", "--set output=0 --plate --set lightWrap=1", "--half --set output=1",
                             "--colorspace ACEScg --set output=1"}) {
        SCOPED_TRACE(mode);
        const std::string plainFile = (dir / "plain.exr").string(), passesFile = (dir / "passes.exr").string();
        ASSERT_EQ(run(std::string(mode) + " -o " + plainFile).status, 0);
        const Outcome passes = run(std::string(mode) + " --passes --stats -o " + passesFile);
        ASSERT_EQ(passes.status, 0) << passes.err;
        // One render action for the frame and all its passes.
        const std::string said = passes.out + passes.err;
        // If nothing is found, first + 1 wraps round to 0 and the second search finds nothing
        // either, so only the first check fails.
        const std::size_t first = said.find(" Render OK");
        EXPECT_NE(first, std::string::npos) << said;
        EXPECT_EQ(said.find(" Render OK", first + 1), std::string::npos) << said;
        const std::vector<float> a = channels(plainFile, {"R", "G", "B", "A"});
        const std::vector<float> b = channels(passesFile, {"R", "G", "B", "A"});
        ASSERT_EQ(a.size(), b.size());
        // Comparing bytes also tells 0 from -0, which == would not. The sizes must match first, as
        // asserted above.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);

        auto in = OIIO::ImageInput::open(passesFile);
        ASSERT_TRUE(in);
        const OIIO::ImageSpec spec = in->spec();
        for (const char* name :
             {"flame.R", "flame.G", "flame.B", "glow.R", "sparks.G", "smoke.B", "spill.R", "element.A", "Z"})
            EXPECT_GE(spec.channelindex(name), 0) << name;
        // Depth stays FLOAT in the --half mode as well.
        EXPECT_EQ(spec.channelformat(spec.channelindex("Z")), OIIO::TypeDesc::FLOAT);
        // The light passes and the plate behind the element give the picture back.
        const std::vector<std::string> sum{"flame.R", "glow.R", "sparks.R", "smoke.R", "spill.R", "element.A"};
        // Six values per pixel: five lights at 0 to 4 and the element's alpha at 5. The plain
        // picture has four per pixel and the plate one.
        const std::vector<float> parts = channels(passesFile, sum);
        const bool composite = std::string(mode).find("output=0") != std::string::npos;
        std::vector<float> plate;
        if (composite) {
            // With the flame's intensity, sparks, smoke and glow at zero, the composite leaves
            // just the plate to read.
            ASSERT_EQ(run("--set output=1 --set intensity=0 --set sparks=0 --set smoke=0 --set glow=0 --set "
                          "output=0 --plate -o " +
                          (dir / "plate.exr").string())
                          .status,
                      0);
            plate = channels((dir / "plate.exr").string(), {"R"});
        }
        float peak = 0.0f;
        double largest = 0.0;
        for (std::size_t p = 0; p < a.size() / 4; ++p) peak = std::max(peak, std::fabs(a[4 * p]));
        for (std::size_t p = 0; p < a.size() / 4; ++p) {
            double total = 0.0;
            for (std::size_t k = 0; k < 5; ++k) total += parts[6 * p + k];
            // An alpha of 0.25 over a plate of 0.4 adds 0.75 * 0.4 = 0.3.
            if (composite) total += (1.0f - parts[6 * p + 5]) * plate[p];
            largest = std::max(largest, std::fabs(total - a[4 * p]));
        }
        // Half files get a further 1% of the peak for the rounding of each stored layer. The
        // comparison is strict, so a wholly black picture, with 0 on both sides, fails too.
        EXPECT_LT(largest, 1e-5 * peak + (std::string(mode).find("half") != std::string::npos ? 0.01 * peak : 0.0));
    }
}

TEST_F(PassesCommand, LegacyFramesHaveNoDepthAndPngTakesNoPasses) {
    ASSERT_EQ(run("--set projection=0 --passes -o " + (dir / "legacy.exr").string()).status, 0);
    auto in = OIIO::ImageInput::open((dir / "legacy.exr").string());
    ASSERT_TRUE(in);
    // channelindex is negative for a channel the file does not have.
    EXPECT_LT(in->spec().channelindex("Z"), 0);
    EXPECT_GE(in->spec().channelindex("flame.R"), 0);
    const Outcome png = run("--passes -o " + (dir / "out.png").string());
    EXPECT_EQ(png.status, 2);
    EXPECT_NE(png.err.find("--passes writes the passes as layers of an EXR"), std::string::npos) << png.err;
}

// A region's passes are the whole frame's there, with the region as data
// window; --join takes R, G, B, A only and refuses a file with passes.
TEST_F(PassesCommand, ARegionHoldsTheFramesPassesThereAndJoinRefusesThem) {
    const std::string whole = (dir / "whole.exr").string(), part = (dir / "part.exr").string();
    ASSERT_EQ(run("--set output=1 --passes -o " + whole).status, 0);
    // The region is left, bottom, right, top with the far edges left out: 70 - 20 = 50 wide and 40
    // - 10 = 30 high.
    const Outcome r = run("--set output=1 --passes --region 20,10,70,40 -o " + part);
    ASSERT_EQ(r.status, 0) << r.err;
    auto in = OIIO::ImageInput::open(part);
    ASSERT_TRUE(in);
    const OIIO::ImageSpec spec = in->spec();
    // Rows 10 to 39 up from the bottom of 54: the file's rows 14 to 43.
    EXPECT_EQ(std::vector<int>({spec.x, spec.y, spec.width, spec.height}), std::vector<int>({20, 14, 50, 30}));
    const std::vector<std::string> names{"R", "A", "flame.R", "glow.G", "spill.B", "element.A", "Z"};
    // Both lists cover the 96 by 54 display window, so one index serves both although the region
    // file stores fewer pixels.
    const std::vector<float> a = channels(whole, names), b = channels(part, names);
    ASSERT_EQ(a.size(), b.size());
    std::size_t differ = 0, lit = 0;
    for (int y = 14; y < 44; ++y)
        for (int x = 20; x < 70; ++x)
            for (std::size_t k = 0; k < names.size(); ++k) {
                // Pixel 20,14 starts at (14 * 96 + 20) * 7 = 9548.
                const std::size_t i = (static_cast<std::size_t>(y) * 96 + x) * names.size() + k;
                differ += a[i] != b[i];
                // Counting lit values keeps two black files from passing as equal.
                lit += b[i] != 0.0f;
            }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(lit, 0u);
    // Called directly, since run() would add the render settings to the join.
    const Outcome joined = runCommand(
        std::string(TORVANE_RENDER_BINARY) + " --join " + part + " -o " + (dir / "joined.exr").string(), dir);
    EXPECT_EQ(joined.status, 2);
    EXPECT_NE(joined.err.find("--join joins R, G, B, A only"), std::string::npos) << joined.err;
}

}  // namespace
}  // namespace torvane::test
