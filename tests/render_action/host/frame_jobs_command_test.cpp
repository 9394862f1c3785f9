// torvane-render with several frames in flight: the pictures are those of
// one frame after another, bit for bit, whatever order the frames finish in.

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/command.h"

namespace torvane::test {
namespace {

namespace fs = std::filesystem;

// The stored pixels of a picture file, empty when it cannot be read.
std::string pixels(const fs::path& file) {
    auto in = OIIO::ImageInput::open(file.string());
    if (!in) return {};
    const OIIO::ImageSpec& spec = in->spec();
    std::string data(spec.image_bytes(), '\0');
    if (!in->read_image(0, 0, 0, spec.nchannels, spec.format, data.data())) return {};
    return std::to_string(spec.width) + "x" + std::to_string(spec.height) + ":" + data;
}

TEST(ConcurrentFrames, TorvaneRenderWritesTheSameFilesWithOneJobAndWithEight) {
    const fs::path dir = fs::temp_directory_path() / ("torvane-jobs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string shot = std::string(TORVANE_RENDER_BINARY) + " --bundle " + TORVANE_BUNDLE_DIR +
                             " --width 96 --height 54 --plate --frames 0-11 --set timing=\"Repeated shots\""
                             " --set quality=Draft --set temporalQuality=Draft --set center=48,27 --threads 8";
    for (const char* jobs : {"1", "8"}) {
        const std::string command = shot + " --jobs " + jobs + " --output " + (dir / jobs).string() + ".####.exr";
        const Outcome r = runCommand(command, dir);
        ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
    }
    for (int frame = 0; frame <= 11; ++frame) {
        // Named with snprintf rather than a literal + string, which g++ 12
        // warns falsely about (-Wrestrict) in optimised builds.
        char oneName[16], eightName[16];
        std::snprintf(oneName, sizeof oneName, "1.%04d.exr", frame);
        std::snprintf(eightName, sizeof eightName, "8.%04d.exr", frame);
        const std::string one = pixels(dir / oneName), eight = pixels(dir / eightName);
        EXPECT_FALSE(one.empty()) << frame;
        EXPECT_TRUE(one == eight) << "frame " << frame;
        // The files themselves too: the header holds nothing that depends on the run.
        EXPECT_TRUE(fileBytes(dir / oneName) == fileBytes(dir / eightName)) << frame;
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace torvane::test
