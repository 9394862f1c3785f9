// torvane-render in a colour-managed project: an ACEScg plate in and out,
// the default space byte for byte as before, chromaticities in the EXR
// header, and colourspaces or configs that cannot be used.

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace torvane::test {
namespace {

namespace fs = std::filesystem;
using Matrix = std::array<std::array<float, 3>, 3>;

// The published conversions between linear Rec.709 and ACEScg (AP1).
constexpr Matrix rec709ToAp1 = {{{0.6130974024f, 0.3395231462f, 0.0473794514f},
                                 {0.0701937225f, 0.9163538790f, 0.0134523985f},
                                 {0.0206155929f, 0.1095697729f, 0.8698146342f}}};
// The inverse of the matrix above. Rows are the output channels and columns the input r, g, b, so
// each row sums to 1 within float rounding and a neutral grey keeps its value: 1.7051 - 0.6218 -
// 0.0833 = 1. The two matrices must be changed together, or a round trip through them no longer
// returns the plate.
constexpr Matrix ap1ToRec709 = {{{1.7050509927f, -0.6217921206f, -0.0832588720f},
                                 {-0.1302564175f, 1.1408047366f, -0.0105483190f},
                                 {-0.0240033569f, -0.1289689761f, 1.1529723329f}}};

// Ordered as the EXR attribute stores them: x and y of red, green, blue, then the white point.
// Tests compare these floats exactly with what the header gives back, so the literals must stay as
// they are.
const std::vector<float> ap1Chromaticities = {0.713f, 0.293f, 0.165f, 0.830f, 0.128f, 0.044f, 0.32168f, 0.33767f};

// Interleaved RGBA floats, row after row. An empty rgba is how a failed read shows.
struct Picture {
    int width = 0, height = 0;
    std::vector<float> rgba;
};

// Never fails by itself: a file that cannot be opened or decoded comes back with empty rgba, so
// callers must check the size before they compare pixels. Integer files are converted to float,
// which puts an 8-bit PNG in the range 0 to 1.
Picture readPicture(const fs::path& file) {
    Picture p;
    auto in = OIIO::ImageInput::open(file.string());
    if (!in) return p;
    p.width = in->spec().width;
    p.height = in->spec().height;
    p.rgba.resize(static_cast<std::size_t>(p.width) * p.height * 4);
    // Subimage 0, mip level 0, channels 0 up to but not including 4. The buffer is already sized
    // and zeroed here, so without the clear a failed read would pass for a black picture.
    if (!in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, p.rgba.data())) p.rgba.clear();
    return p;
}

// Written with the chromaticities of its space in the header, when given.
void writePicture(const fs::path& file, const Picture& p, const std::vector<float>& chromaticities = {}) {
    // The ASSERT macros leave only this function, which is also why it returns void; the calling
    // test is marked as failed but runs on.
    auto out = OIIO::ImageOutput::create(file.string());
    ASSERT_TRUE(out);
    OIIO::ImageSpec spec(p.width, p.height, 4, OIIO::TypeDesc::FLOAT);
    spec.alpha_channel = 3;
    // Without the attribute the file says nothing about its primaries, which is what the untagged
    // cases need.
    if (!chromaticities.empty())
        spec.attribute("chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8), chromaticities.data());
    ASSERT_TRUE(out->open(file.string(), spec));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, p.rgba.data()));
    out->close();
}

// Works on its own copy, so one plate can be converted several times. Alpha is left alone.
Picture converted(Picture p, const Matrix& m) {
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        // All three inputs are saved first because the loop below overwrites them in place.
        const float r = p.rgba[i], g = p.rgba[i + 1], b = p.rgba[i + 2];
        for (int c = 0; c < 3; ++c) p.rgba[i + c] = m[c][0] * r + m[c][1] * g + m[c][2] * b;
    }
    return p;
}

// Every path the tests use lies under dir, the scratch folder of the base class, and the commands
// run with it too.
class ColourCommand : public ScratchFolderTest {
protected:
    // A small Draft flash composited over the plate, or written alone.
    Outcome run(const std::string& args) {
        // The frame is 64 x 36, the same size as the plates from writePlates. The caller's
        // arguments come last, after the shared settings.
        return runCommand(std::string(TORVANE_RENDER_BINARY) + " --bundle " + TORVANE_BUNDLE_DIR +
                              " --width 64 --height 36 --set quality=Draft --set temporalQuality=Draft"
                              " --set center=30,16 -q " +
                              args,
                          dir);
    }

    // A saturated gradient plate in linear Rec.709, and the same in ACEScg.
    void writePlates() {
        // Red runs from 0 to 0.8 and blue from 0.6 to 0.1 across the width, green from 0.05 to
        // 0.35 down the height. No value exceeds the alpha of 1, so anything above 1 in a render
        // must come from the flash. The products are evaluated left to right in float; writing x /
        // 63 first would be an integer division that gives 0 for nearly every column.
        Picture plate{64, 36, {}};
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 64; ++x)
                plate.rgba.insert(plate.rgba.end(), {0.8f * x / 63, 0.05f + 0.3f * y / 35, 0.6f - 0.5f * x / 63, 1.0f});
        writePicture(dir / "plate709.exr", plate);
        writePicture(dir / "plateACEScg.exr", converted(plate, rec709ToAp1));
        writePicture(dir / "taggedACEScg.exr", converted(plate, rec709ToAp1), ap1Chromaticities);
    }

    // The config in the colour folder beside the binary, for naming it explicitly with --ocio.
    std::string shippedConfig() const {
        return (fs::path(TORVANE_RENDER_BINARY).parent_path() / "colour" / "config.ocio").string();
    }
};

// Both renders are brought into Rec.709 before they are compared, so the only differences left
// should be rounding in the conversions.
TEST_F(ColourCommand, AnAcescgPlateRendersTheSameFlashAsTheLinearRec709One) {
    writePlates();
    ASSERT_EQ(run("--source " + path("plate709.exr") + " -o " + path("out709.exr")).status, 0);
    const Outcome acescg =
        run("--source " + path("plateACEScg.exr") + " --colorspace ACEScg -o " + path("outACEScg.exr"));
    ASSERT_EQ(acescg.status, 0) << acescg.err;
    const Picture reference = readPicture(dir / "out709.exr");
    const Picture back = converted(readPicture(dir / "outACEScg.exr"), ap1ToRec709);
    // Checked before max_element, whose result must not be dereferenced for an empty range.
    ASSERT_EQ(reference.rgba.size(), 64u * 36u * 4u);
    ASSERT_EQ(back.rgba.size(), reference.rgba.size());
    const float peak = *std::max_element(reference.rgba.begin(), reference.rgba.end());
    EXPECT_GT(peak, 1.0f) << "the flash is brighter than the plate";
    float worst = 0.0f;
    for (std::size_t i = 0; i < back.rgba.size(); ++i)
        worst = std::max(worst, std::fabs(back.rgba[i] - reference.rgba[i]));
    // The tolerance scales with the brightest value, as float rounding does: a peak of 20 allows
    // 2e-4.
    EXPECT_LE(worst, 1e-5f * peak) << "peak " << peak;

    // The PNG views agree too: each goes through the sRGB display of its space.
    ASSERT_EQ(run("--source " + path("plate709.exr") + " --depth 8 -o " + path("out709.png")).status, 0);
    ASSERT_EQ(run("--source " + path("plateACEScg.exr") + " --colorspace ACEScg --depth 8 -o " + path("outACEScg.png"))
                  .status,
              0);
    const Picture a = readPicture(dir / "out709.png"), b = readPicture(dir / "outACEScg.png");
    ASSERT_EQ(a.rgba.size(), b.rgba.size());
    // One step of an 8-bit channel, since two nearly equal values can round to neighbouring codes.
    for (std::size_t i = 0; i < a.rgba.size(); ++i) ASSERT_NEAR(a.rgba[i], b.rgba[i], 1.0 / 255) << i;
}

// A host of the basic style hands the effect the plate as it is, naming only
// "scene-linear": with "Project working space" set to the project's, the
// flash element is the one the core style gets through the host's config;
// left at linear Rec.709, it is the Rec.709 light of before.
TEST_F(ColourCommand, UnderTheBasicStyleTheProjectWorkingSpaceGivesTheFlashOfTheCoreStyle) {
    writePlates();
    // Shared by the three renders below, so they differ only in colour management and working
    // primaries.
    const std::string element = " --source " + path("plateACEScg.exr") + " --colorspace ACEScg --set output=1";
    ASSERT_EQ(run(element + " -o " + path("core.exr")).status, 0);
    ASSERT_EQ(
        run(element + " --color-management basic --set 'workingPrimaries=ACEScg (AP1)' -o " + path("basic.exr")).status,
        0);
    ASSERT_EQ(run(element + " --color-management basic -o " + path("before.exr")).status, 0);
    const Picture core = readPicture(dir / "core.exr"), basic = readPicture(dir / "basic.exr"),
                  before = readPicture(dir / "before.exr");
    // The window's size is not known here, so the pictures are only required to be non-empty and
    // equally large.
    ASSERT_FALSE(core.rgba.empty());  // the flash's own window of the frame
    ASSERT_EQ(basic.rgba.size(), core.rgba.size());
    ASSERT_EQ(before.rgba.size(), core.rgba.size());
    const float peak = *std::max_element(core.rgba.begin(), core.rgba.end());
    float worst = 0.0f, before709 = 0.0f;
    for (std::size_t i = 0; i < core.rgba.size(); ++i) {
        worst = std::max(worst, std::fabs(basic.rgba[i] - core.rgba[i]));
        before709 = std::max(before709, std::fabs(before.rgba[i] - core.rgba[i]));
    }
    EXPECT_LE(worst, 1e-5f * peak) << "peak " << peak;
    // The counter-check: the light left at Rec.709 must be off by more than a tenth of the peak.
    // Otherwise the match above would also pass if the setting had no effect.
    EXPECT_GT(before709, 0.1f * peak) << "peak " << peak;
}

// A plate whose OpenEXR chromaticities name its space is read in it, with
// a line saying so; a --colorspace that disagrees is followed, with a warning.
TEST_F(ColourCommand, APlateTaggedWithItsPrimariesIsReadInTheirSpace) {
    writePlates();
    ASSERT_EQ(run("--source " + path("plateACEScg.exr") + " --colorspace ACEScg -o " + path("named.exr")).status, 0);
    const struct {
        std::string args, file;
        std::string said;  // on stderr
        bool sameAsNamed;  // the same bytes as the plate named ACEScg
    } cases[] = {
        {"", "tag.exr", "is tagged ACEScg by its OpenEXR chromaticities: read and written as ACEScg", true},
        {"--colorspace ACEScg", "both.exr", "", true},
        {"--colorspace lin_rec709_srgb", "other.exr",
         "warning: source " + path("taggedACEScg.exr") +
             " is tagged ACEScg by its OpenEXR chromaticities, but --colorspace is lin_rec709_srgb",
         false},
    };
    for (const auto& c : cases) {
        const Outcome r = run("--source " + path("taggedACEScg.exr") + " " + c.args + " -o " + path(c.file));
        ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
        // Silence needs its own comparison, because find("") succeeds at position 0 in any text.
        if (c.said.empty())
            EXPECT_EQ(r.err, "") << c.args;
        else
            EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args << ": " << r.err;
        // Checks both directions: the first two cases must match the named render byte for byte,
        // the last must differ from it.
        EXPECT_EQ(fileBytes(path(c.file)) == fileBytes(path("named.exr")), c.sameAsNamed) << c.args;
    }
    // The output says its space, as the named render's does.
    auto in = OIIO::ImageInput::open(path("tag.exr"));
    ASSERT_TRUE(in);
    const OIIO::ParamValue* xy = in->spec().find_attribute("chromaticities");
    ASSERT_NE(xy, nullptr);
    EXPECT_EQ(std::vector<float>(static_cast<const float*>(xy->data()), static_cast<const float*>(xy->data()) + 8),
              ap1Chromaticities);
    // An untagged plate is read in the default space without a word.
    const Outcome untagged = run("--source " + path("plateACEScg.exr") + " -o " + path("untagged.exr"));
    EXPECT_EQ(untagged.status, 0);
    EXPECT_EQ(untagged.err, "");
}

TEST_F(ColourCommand, TheDefaultSpaceWritesTheSameBytesHoweverItIsNamed) {
    // Float and 8-bit output are both covered. Each spelling overwrites the same named file, and
    // the status check before the comparison stops a failed run from being judged by the file of
    // the previous one.
    for (const char* file : {"f.exr", "f.png"}) {
        const std::string plain = path(std::string("plain-") + file);
        ASSERT_EQ(run("--plate -o " + plain).status, 0);
        for (const std::string& named : {std::string("--colorspace lin_rec709_srgb"), "--ocio " + shippedConfig(),
                                         std::string("--colorspace lin_rec709_srgb --color-management none")}) {
            const std::string out = path("named-" + std::string(file));
            const Outcome r = run("--plate " + named + " -o " + out);
            ASSERT_EQ(r.status, 0) << named << ": " << r.err;
            EXPECT_EQ(fileBytes(out), fileBytes(plain)) << named << " " << file;
        }
    }
}

TEST_F(ColourCommand, ExrHeadersCarryTheChromaticitiesOfTheOutputSpace) {
    const struct {
        const char* colorspace;
        std::vector<float> chromaticities;  // none: OpenEXR's default, Rec.709 with D65
    } cases[] = {
        {"ACEScg", {0.713f, 0.293f, 0.165f, 0.830f, 0.128f, 0.044f, 0.32168f, 0.33767f}},
        {"ACES2065-1", {0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.0770f, 0.32168f, 0.33767f}},
        {"lin_rec709_srgb", {}},
        {"acescg",
         {0.713f, 0.293f, 0.165f, 0.830f, 0.128f, 0.044f, 0.32168f,
          0.33767f}},  // names match as OpenColorIO matches them
        {"aces_interchange", {0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.0770f, 0.32168f, 0.33767f}},  // a role
    };
    for (const auto& c : cases) {
        // ACEScg and acescg may share one file where names ignore case. That does no harm, as each
        // file is read before the next render.
        const std::string out = path(std::string(c.colorspace) + ".exr");
        ASSERT_EQ(run("--plate --colorspace " + std::string(c.colorspace) + " -o " + out).status, 0) << c.colorspace;
        auto in = OIIO::ImageInput::open(out);
        ASSERT_TRUE(in);
        const OIIO::ParamValue* attribute = in->spec().find_attribute("chromaticities");
        if (c.chromaticities.empty()) {
            EXPECT_EQ(attribute, nullptr) << c.colorspace;
            continue;
        }
        ASSERT_NE(attribute, nullptr) << c.colorspace;
        // The type is confirmed before the cast, because the lines below read exactly eight floats
        // through the raw pointer.
        ASSERT_EQ(attribute->type(), OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8));
        const float* xy = static_cast<const float*>(attribute->data());
        EXPECT_EQ(std::vector<float>(xy, xy + 8), c.chromaticities) << c.colorspace;
    }
}

TEST_F(ColourCommand, AnUnknownColourspaceOrAnUnreadableConfigIsAUsageErrorAndWritesNothing) {
    // Each temporary stream closes its file at the end of the statement, so the contents are on
    // disk before a command runs. This one has a list that is never closed; the next is well
    // formed but declares profile version 2.3.
    std::ofstream(dir / "broken.ocio") << "ocio_profile_version: 2.1\ncolorspaces: [oops\n";
    std::ofstream(dir / "newer.ocio") << "ocio_profile_version: 2.3\nroles: {}\ncolorspaces: []\n";
    // Each message is a fragment looked for in stderr. The newer.ocio case also names a
    // colourspace its empty list lacks, yet expects the complaint about the config, so the config
    // must be refused before the name is looked up.
    const struct {
        std::string args, message;
    } cases[] = {
        {"--colorspace ACEScc", "--colorspace \"ACEScc\" is not in the colour config"},
        {"--colorspace Linear", "its colourspaces are: ACES2065-1, ACEScg, lin_rec709_srgb, srgb_tx, srgb_display"},
        {"--ocio " + path("missing.ocio"), "--ocio " + path("missing.ocio") + " cannot be read"},
        {"--ocio " + path("broken.ocio"), "cannot be read"},
        {"--ocio " + path("newer.ocio") + " --colorspace ACEScg", "cannot be read"},
        {"OCIO=" + path("broken.ocio"), "$OCIO (" + path("broken.ocio") + ") cannot be read"},
        {"--color-management full", "--color-management must be none, basic or core"},
    };
    for (const auto& c : cases) {
        // An assignment before the command sets its environment.
        const bool environment = c.args.rfind("OCIO=", 0) == 0;
        // run() puts the binary first, which leaves no place for an assignment, so this branch
        // builds its own command line.
        const Outcome r = environment ? runCommand(c.args + " " + TORVANE_RENDER_BINARY + " --bundle " +
                                                       TORVANE_BUNDLE_DIR + " --plate -o " + path("out.exr"),
                                                   dir)
                                      : run("--plate " + c.args + " -o " + path("out.exr"));
        EXPECT_EQ(r.status, 2) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        // All cases share out.exr and nothing removes it, so one case that writes it makes the
        // later ones fail here too; look at the first failure.
        EXPECT_FALSE(fs::exists(dir / "out.exr")) << c.args;
    }
}

}  // namespace
}  // namespace torvane::test
