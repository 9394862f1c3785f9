// torvane-render --track-check: the tracking of a frame range at full
// resolution, told frame by frame, which is what the real render accepts,
// where a render at a reduced scale is not.

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cmath>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/tracking/synthetic.h"

namespace torvane::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 192, kHeight = 108;

class TrackCheck : public ScratchFolderTest {
protected:
    // Frames 0-5 of footage moving right by 5 pixels a frame: broad texture
    // where the muzzle sits, and on the right, where the rear anchor sits,
    // fine stripes 6 pixels apart over it: at full resolution a patch there
    // matches as well 6 pixels off (ambiguous), while a quarter-resolution
    // source has them filtered away.
    void writeFootage() {
        for (int frame = 0; frame <= 5; ++frame) {
            std::vector<float> rgb;
            for (int row = 0; row < kHeight; ++row)
                for (int x = 0; x < kWidth; ++x) {
                    const double u = x + 0.5 - 5.0 * frame, v = kHeight - row - 0.5;
                    double g = 0.3 * testing::texture(u / 2.0, v / 2.0);
                    if (x >= 110) g = 0.4 * g + 0.25 * (1.0 + std::sin(2.0 * std::numbers::pi * u / 6.0));
                    rgb.insert(rgb.end(), 3, static_cast<float>(g));
                }
            const std::string file = path("shot." + std::to_string(frame) + ".exr");
            auto out = OIIO::ImageOutput::create(file);
            ASSERT_TRUE(out);
            ASSERT_TRUE(out->open(file, OIIO::ImageSpec(kWidth, kHeight, 3, OIIO::TypeDesc::FLOAT)));
            ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, rgb.data()));
            out->close();
        }
    }

    Outcome run(const std::string& args) {
        return runCommand(std::string(TORVANE_RENDER_BINARY) + " --bundle " + TORVANE_BUNDLE_DIR + " --source " +
                              path("shot.#.exr") +
                              " --set tracking=2 --set referenceFrame=0 --set center=50,54"
                              " --set rear=150,54 --set patchRadius=12 --set searchRadius=16 " +
                              args,
                          dir);
    }

    // The frames a render's warnings say were not tracked.
    static std::set<int> notTracked(const std::string& err) {
        std::set<int> frames;
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find("tracking not accepted on frame ");
            if (at != std::string::npos) frames.insert(std::stoi(line.substr(at + 31)));
        }
        return frames;
    }
};

TEST_F(TrackCheck, TellsPerFrameWhatTheFullResolutionRenderAccepts) {
    writeFootage();
    const Outcome check = run("--frames 0-5 --track-check");
    EXPECT_EQ(check.status, 1) << check.err;
    for (const char* line : {"frame 0: reference frame: placement as keyed\n",
                             "frame 1: not accepted: the rear anchor (rear) found no confident, unambiguous match\n",
                             "frame 4: not accepted: the muzzle (center) found no confident, unambiguous match\n",
                             "torvane-render: tracking accepted on 1 of 6 frames at full resolution; not accepted: "
                             "1-5 ("})
        EXPECT_NE(check.out.find(line), std::string::npos) << line << "\n" << check.out;
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 6 + 2) << "wrote nothing";

    // The render's own tracking: the same frames, at full resolution, and
    // not at a quarter of it.
    const Outcome full = run("--frames 0-5 --set quality=Draft --set temporalQuality=Draft -o " + path("full.#.exr"));
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(notTracked(full.err), (std::set<int>{1, 2, 3, 4, 5}));
    const Outcome quarter = run("--frames 0-5 --render-scale 0.25 --set quality=Draft --set temporalQuality=Draft -o " +
                                path("quarter.#.exr"));
    EXPECT_EQ(quarter.status, 0) << quarter.err;
    EXPECT_EQ(notTracked(quarter.err).count(1), 0u) << "the stripes are gone at a quarter of the resolution";
}

TEST_F(TrackCheck, AcceptedFramesPassAndWhatItCannotUseIsSaid) {
    writeFootage();
    const struct {
        std::string args;
        int status;
        std::string said;  // on stdout, or stderr for the others
    } cases[] = {
        {"--track-check --frames 0-3 --set rear=20,30", 0,
         "frame 3: accepted: muzzle and rear anchor\ntorvane-render: tracking accepted on 4 of 4 frames"},
        {"--track-check --frames 1 --set tracking=1", 0, "frame 1: accepted: muzzle\n"},
        {"--track-check --frames 0-3 --set rear=20,30 --render-scale 0.5 -o " + path("x.exr"), 0,
         "--render-scale does nothing here: --track-check tracks at full resolution"},
        {"--track-check --frames 0-5 --set tracking=0", 2, "\"Tracking\" is \"Manual / host tracking\" on every frame"},
        {"--track-check --check -o " + path("x.exr"), 2, "--check excludes --track-check"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << c.args << ": " << r.out << r.err;
        EXPECT_FALSE(fs::exists(path("x.exr"))) << c.args;
    }
}

}  // namespace
}  // namespace torvane::test
