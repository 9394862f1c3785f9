// torvane-render reads sources through its reader module, loaded only when
// a source is read: every layout arrives as the image library reads it, the
// command itself binds no image library beyond OpenEXR and libpng, and
// without the module everything but reading a source still works.

#include <gtest/gtest.h>

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#include "tests/host/test_bundles.h"
#include "tests/support/command.h"

namespace torvane::host {
namespace {

namespace fs = std::filesystem;

using test::Outcome;

class SourceReader : public test::ScratchFolderTest {
protected:
    Outcome run(const std::string& args, const std::string& program = TORVANE_RENDER_BINARY) {
        return test::runCommand(program + " --bundle " + testing::bundlePath("TestEffect") + " " + args, dir);
    }
};

// The whole display window as floats, black outside the data window.
std::vector<float> picture(const std::string& file, int channels) {
    OIIO::ImageBuf in(file);
    const OIIO::ImageSpec& spec = in.spec();
    std::vector<float> out(static_cast<std::size_t>(spec.full_width) * spec.full_height * channels);
    in.get_pixels(OIIO::ROI(spec.full_x, spec.full_x + spec.full_width, spec.full_y, spec.full_y + spec.full_height, 0,
                            1, 0, channels),
                  OIIO::TypeDesc::FLOAT, out.data());
    return out;
}

// A small picture of `channels` samples per pixel, each one its own value.
void writeSource(const std::string& file, int channels, OIIO::TypeDesc type, OIIO::ROI data) {
    OIIO::ImageSpec spec(data.width(), data.height(), channels, type);
    spec.x = data.xbegin;
    spec.y = data.ybegin;
    spec.full_width = 16;
    spec.full_height = 8;
    std::vector<float> values(static_cast<std::size_t>(spec.width) * spec.height * channels);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>((i * 37) % 101) / 100.0f;
    auto out = OIIO::ImageOutput::create(file);
    ASSERT_TRUE(out && out->open(file, spec) && out->write_image(OIIO::TypeDesc::FLOAT, values.data())) << file;
    out->close();
}

TEST_F(SourceReader, EveryLayoutArrivesAsTheImageLibraryReadsIt) {
    struct Case {
        const char* file;
        int channels;
        OIIO::TypeDesc type;
        OIIO::ROI data;
    };
    const Case cases[] = {
        {"rgb.tif", 3, OIIO::TypeDesc::UINT8, OIIO::ROI(0, 16, 0, 8)},     // no alpha: opaque
        {"grey.png", 1, OIIO::TypeDesc::UINT16, OIIO::ROI(0, 16, 0, 8)},   // grey in every colour
        {"element.exr", 4, OIIO::TypeDesc::HALF, OIIO::ROI(3, 11, 2, 6)},  // black outside its data window
        {"rgba.exr", 4, OIIO::TypeDesc::FLOAT, OIIO::ROI(0, 16, 0, 8)},
    };
    for (const Case& c : cases) {
        writeSource(path(c.file), c.channels, c.type, c.data);
        const std::string out = path(std::string(c.file) + ".out.exr");
        const Outcome r = run("--set mode=1 --source " + path(c.file) + " -o " + out);
        ASSERT_EQ(r.status, 0) << c.file << ": " << r.err;
        const std::vector<float> stored = picture(path(c.file), c.channels), got = picture(out, 4);
        for (std::size_t p = 0; p < got.size() / 4; ++p) {
            const float* s = &stored[p * c.channels];
            const float want[4] = {s[0], s[c.channels >= 3 ? 1 : 0], s[c.channels >= 3 ? 2 : 0],
                                   c.channels == 4 ? s[3] : 1.0f};
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(got[p * 4 + k], want[k]) << c.file << " pixel " << p << " channel " << k;
        }
    }
}

TEST_F(SourceReader, TheCommandBindsNoImageLibraryButOpenExrAndPng) {
    const Outcome r = test::runCommand(std::string(TORVANE_READELF) + " -d " + TORVANE_RENDER_BINARY, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // Entries read "... (NEEDED)   Shared library: [name]".
    std::set<std::string> needed;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (const std::size_t open = line.find('['); line.find("(NEEDED)") != std::string::npos && open != line.npos)
            needed.insert(line.substr(open + 1, line.find(']', open) - open - 1));
    EXPECT_TRUE(needed.count("libpng16.so.16")) << r.out;
    for (const std::string& library : needed) EXPECT_EQ(library.find("OpenImageIO"), std::string::npos) << library;
}

TEST_F(SourceReader, WithoutTheModuleOnlySourcesFailAndTheErrorSaysWhy) {
    // A copy of the command with no reader beside it nor in ../lib/torvane.
    fs::create_directories(dir / "bin");
    const std::string lone = (dir / "bin" / "torvane-render").string();
    fs::copy_file(TORVANE_RENDER_BINARY, lone);
    EXPECT_EQ(run("--help", lone).status, 0);
    ASSERT_EQ(run("--width 16 --height 8 -o " + path("plain.exr"), lone).status, 0);
    ASSERT_EQ(run("--width 16 --height 8 --plate --set mode=1 -o " + path("plate.png"), lone).status, 0);
    const Outcome r = run("--set mode=1 --source " + path("plain.exr") + " -o " + path("copy.exr"), lone);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the source reader torvane-source-reader.so is missing"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find((dir / "lib" / "torvane").string()), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("copy.exr")));
}

}  // namespace
}  // namespace torvane::host
