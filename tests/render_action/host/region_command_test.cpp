// torvane-render --region and --join on the Torvane bundle: a window of the
// frame holds the whole frame's pixels there, and the windows of a frame
// join into the file the whole frame's render writes, byte for byte.

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace torvane::test {
namespace {

namespace fs = std::filesystem;

class RegionCommand : public ScratchFolderTest {
protected:
    // A 48 x 27 frame in the middle of a burst of shots.
    Outcome run(const std::string& args) {
        return runCommand(std::string(TORVANE_RENDER_BINARY) + " --bundle " + TORVANE_BUNDLE_DIR +
                              " --quiet --width 48 --height 27 --frame 7 --set \"timing=Repeated shots\" " + args,
                          dir);
    }
    Outcome join(const std::string& args) {
        return runCommand(std::string(TORVANE_RENDER_BINARY) + " --join " + args, dir);
    }
};

// Four windows of uneven size that cover the frame; X1 and Y1 are not included.
const char* const kQuarters[] = {"0,0,20,11", "20,0,48,11", "0,11,30,27", "30,11,48,27"};

TEST_F(RegionCommand, AFrameJoinedFromFourRegionsIsTheWholeFramesFile) {
    // Whatever decides a pixel: guides and tracking over a plate, a flash alone
    // (mostly zeros, so the data window shrinks), half floats, wide pixels, a
    // clip of another depth, a heavy preset, another colourspace.
    const char* looks[] = {
        "--plate --set center=24,13 --set showAxes=1 --set diagnostics=1 --set tracking=2 --set referenceFrame=2",
        "--plate --set output=1 --set center=10,5 --half",
        "--plate --preset 15 --set center=24,13 --pixel-aspect 2 --depth 16",
        "--colorspace ACEScg --set center=30,20 --set output=2 --set quality=Draft",
    };
    for (const std::string look : looks) {
        SCOPED_TRACE(look);
        const Outcome whole = run(look + " --output " + path("whole.exr"));
        ASSERT_EQ(whole.status, 0) << whole.err;
        std::string parts;
        for (int i = 0; i < 4; ++i) {
            const std::string part = path("part" + std::to_string(i) + ".exr");
            const Outcome r = run(look + " --region " + kQuarters[i] + " --output " + part);
            ASSERT_EQ(r.status, 0) << kQuarters[i] << ": " << r.err;
            parts = " " + part + parts;  // any order joins
        }
        const Outcome joined = join(parts + " --output " + path("joined.exr"));
        ASSERT_EQ(joined.status, 0) << joined.err;
        EXPECT_TRUE(fileBytes(dir / "whole.exr") == fileBytes(dir / "joined.exr"));
    }
}

TEST_F(RegionCommand, ARegionIsTheWholeFrameInThatWindowWithTheFrameAsDisplayWindow) {
    ASSERT_EQ(run("--plate --set center=24,13 --output " + path("whole.exr")).status, 0);
    // Columns 5 to 39, rows 3 to 19 up from the bottom: the file's rows 7 to 23, as EXR counts top down.
    const Outcome r = run("--plate --set center=24,13 --region 5,3,40,20 --output " + path("part.exr"));
    ASSERT_EQ(r.status, 0) << r.err;
    auto part = OIIO::ImageInput::open(path("part.exr"));
    auto whole = OIIO::ImageInput::open(path("whole.exr"));
    ASSERT_TRUE(part && whole);
    const OIIO::ImageSpec& spec = part->spec();
    EXPECT_EQ(std::vector<int>({spec.full_x, spec.full_y, spec.full_width, spec.full_height}),
              std::vector<int>({0, 0, 48, 27}));
    EXPECT_EQ(std::vector<int>({spec.x, spec.y, spec.width, spec.height}), std::vector<int>({5, 7, 35, 17}));
    // The plate makes every pixel of the whole frame one the file stores.
    ASSERT_EQ(whole->spec().width, 48);
    ASSERT_EQ(whole->spec().height, 27);
    std::vector<float> region(static_cast<std::size_t>(35) * 17 * 4), frame(static_cast<std::size_t>(48) * 27 * 4);
    ASSERT_TRUE(part->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, region.data()));
    ASSERT_TRUE(whole->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, frame.data()));
    bool same = true;
    for (int row = 0; row < 17; ++row)
        same = same && std::equal(&region[static_cast<std::size_t>(row) * 35 * 4],
                                  &region[static_cast<std::size_t>(row + 1) * 35 * 4],
                                  &frame[(static_cast<std::size_t>(row + 7) * 48 + 5) * 4],
                                  [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; });
    EXPECT_TRUE(same);
}

TEST_F(RegionCommand, BadRegionsAreRefusedInOneLineAndWriteNothing) {
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--region 0,0,49,27", "reaches outside the 48 x 27 frame (0,0,48,27 is the whole frame)"},
        {"--region -1,0,10,10", "reaches outside the 48 x 27 frame"},
        {"--region 0,0,48,28", "reaches outside the 48 x 27 frame"},
        {"--region 5,5,5,9", "holds no pixel"},
        {"--region 10,0,5,9", "holds no pixel"},
        {"--region 1,2,3", "must be X0,Y0,X1,Y1: four whole numbers of pixels"},
        {"--region a,b,c,d", "must be X0,Y0,X1,Y1"},
        {"--region 1.5,0,4,4", "must be X0,Y0,X1,Y1"},
        {"--region 1,2,3,4,", "must be X0,Y0,X1,Y1"},
        {"--region \"\"", "must be X0,Y0,X1,Y1"},
        {"--region 0,0,4,4 --render-scale 0.5", "cannot be combined with --render-scale"},
    };
    for (const auto& c : cases) {
        for (const char* output : {"x.exr", "x.png"}) {
            const Outcome r = run(std::string("--plate ") + c.args + " --output " + path(output));
            const std::string message = std::string(output) == "x.png" ? "--region writes EXR" : c.message;
            EXPECT_EQ(r.status, 2) << c.args << " " << output;
            EXPECT_NE(r.err.find(message), std::string::npos) << c.args << " " << output << ": " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
            EXPECT_FALSE(fs::exists(dir / output)) << c.args;
        }
    }
}

TEST_F(RegionCommand, OnlyTheRegionsOfOneWholeFrameJoin) {
    std::vector<std::string> parts;
    for (int i = 0; i < 4; ++i) {
        parts.push_back(path("part" + std::to_string(i) + ".exr"));
        ASSERT_EQ(run(std::string("--plate --region ") + kQuarters[i] + " --output " + parts.back()).status, 0);
    }
    ASSERT_EQ(run("--plate --set intensity=2 --region 0,0,20,11 --output " + path("other.exr")).status, 0);
    const std::string three = parts[0] + " " + parts[1] + " " + parts[2];
    const std::string out = " --output " + path("joined.exr");
    const struct {
        std::string args;
        const char* message;
    } cases[] = {
        {three + out, "the regions cover 1008 of the frame's 1296 pixels: a region is missing"},
        {three + " " + parts[2] + " " + parts[3] + out, "overlap"},
        {path("other.exr") + " " + parts[1] + " " + parts[2] + " " + parts[3] + out, "are not regions of one frame"},
        {three + " " + parts[3] + " --output " + path("joined.png"), "--join writes EXR"},
        {three + " " + parts[3] + " --half" + out, "--join takes only --output"},
        {three + " " + parts[3], "--join needs --output"},
        {path("absent.exr") + out, "cannot read"},
    };
    for (const auto& c : cases) {
        const Outcome r = join(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "joined.exr")) << c.args;
    }
}

}  // namespace
}  // namespace torvane::test
