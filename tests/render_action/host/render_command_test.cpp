// torvane-render on the Torvane bundle as a compositor uses it: a preset as a
// starting point, warnings that name the control a mode uses, and flash
// elements with a tight data window.

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace torvane::test {
namespace {

class TorvaneCommand : public ScratchFolderTest {
protected:
    // A tiny project.
    Outcome command(const std::string& args) {
        return runCommand(
            std::string(TORVANE_RENDER_BINARY) + " --bundle " + TORVANE_BUNDLE_DIR + " --width 64 --height 36 " + args,
            dir);
    }

    // The same in Draft, so every case renders in a moment.
    Outcome run(const std::string& args) { return command("--set quality=Draft --set temporalQuality=Draft " + args); }

    // Values of --list-params --format json by name.
    nlohmann::json values(const std::string& args) {
        const Outcome r = run("--list-params --format json " + args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        nlohmann::json byName;
        for (const auto& p : nlohmann::json::parse(r.out))
            if (p.contains("value")) byName[p["name"].get<std::string>()] = p["value"];
        return byName;
    }
};

TEST_F(TorvaneCommand, PresetIsAStartingPointWhateverTheOrder) {
    // "Rifle / warm turbulence" sets turbulence 0.85 and temperature 0.32.
    for (const char* args :
         {"--set turbulence=0.2 --preset 5", "--preset 5 --set turbulence=0.2",
          "--preset \"rifle / WARM turbulence\" --set turbulence=0.2", "--key turbulence@0=0.2 --preset 5"}) {
        const nlohmann::json v = values(args);
        EXPECT_EQ(v["turbulence"], 0.2) << args;
        EXPECT_EQ(v["temperature"], 0.32) << args;
        EXPECT_EQ(v["model"], 4) << args;
    }
    std::ofstream(dir / "p.json") << R"({"values": {"temperature": 0.9}})";
    const nlohmann::json fromFile = values("--preset 5 --project " + (dir / "p.json").string());
    EXPECT_EQ(fromFile["temperature"], 0.9);
    EXPECT_EQ(fromFile["turbulence"], 0.85);

    const Outcome unknown = run("--list-params --preset \"Rifle warm\"");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("did you mean \"Rifle / warm turbulence\""), std::string::npos) << unknown.err;
}

TEST_F(TorvaneCommand, ADisabledControlNamesTheControlThatDoesItsJobInThisMode) {
    struct Case {
        std::string args, warning;
    } cases[] = {
        {"--set rotation=45",
         "--set rotation=45: rotation is disabled in the current mode and changes nothing; "
         "rotationZ does that in this mode"},
        {"--set projection=\"Legacy placement\" --set rotationZ=45", "rotation does that in this mode"},
        {"--set viewAngle=10", "rotationY does that in this mode"},
        {"--set timing=\"Single shot\" --set duration=3", "flashMs does that in this mode"},
        {"--set shots=3", "it depends on timing (now \"Preview / keyframed\")"},
        {"--set size=5000", "5000 is outside the range of size (its range is 1 to 4000); the effect uses 4000"},
    };
    for (const Case& c : cases) {
        const Outcome r = run("--list-params " + c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.args << ": " << r.err;
    }
    // Controls the mode uses give no warning.
    const Outcome used = run("--list-params --set rotationZ=45 --set timing=\"Repeated shots\" --set shots=3");
    EXPECT_EQ(used.err, "") << used.err;
}

TEST_F(TorvaneCommand, FlashElementsGetATightDataWindowInTheFullPicture) {
    const std::string element = (dir / "element.exr").string(), comp = (dir / "comp.exr").string();
    ASSERT_EQ(run("--set output=\"Flash element RGBA\" --set center=20,18 --set size=16 -q -o " + element).status, 0);
    ASSERT_EQ(run("--plate -q -o " + comp).status, 0);
    auto in = OIIO::ImageInput::open(element);
    ASSERT_TRUE(in);
    const OIIO::ImageSpec spec = in->spec();
    EXPECT_EQ(spec.full_width, 64);
    EXPECT_EQ(spec.full_height, 36);
    EXPECT_GT(spec.width, 0);
    EXPECT_LT(spec.width * spec.height, 64 * 36);
    EXPECT_EQ(spec.get_string_attribute("torvane:param:output"), "Flash element RGBA");
    EXPECT_EQ(spec.get_string_attribute("torvane:effect"), "com.torvane.MuzzleFlash");
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(spec.get_string_attribute("torvane:effectVersion")[0])));
    std::vector<float> inside(static_cast<std::size_t>(spec.width) * spec.height * 4);
    ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, inside.data()));
    float peak = 0;
    for (float v : inside) peak = std::max(peak, v);
    EXPECT_GT(peak, 0.0f);
    // An opaque composite covers the whole picture.
    auto full = OIIO::ImageInput::open(comp);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->spec().width, 64);
    EXPECT_EQ(full->spec().height, 36);
    EXPECT_EQ(full->spec().x, 0);
}

struct Exr {
    OIIO::ImageSpec spec;
    std::vector<float> pixels;
};
Exr readExr(const std::filesystem::path& file) {
    Exr exr;
    auto in = OIIO::ImageInput::open(file.string());
    if (!in) return exr;
    exr.spec = in->spec();
    exr.pixels.resize(static_cast<std::size_t>(exr.spec.width) * exr.spec.height * exr.spec.nchannels);
    if (!in->read_image(0, 0, 0, exr.spec.nchannels, OIIO::TypeDesc::FLOAT, exr.pixels.data())) exr.pixels.clear();
    return exr;
}

TEST_F(TorvaneCommand, DraftRenderGivesTheDraftPictureAndSaysSoInTheHeader) {
    const std::string look = "-q --frame 1 --set size=12 --key center@0=20,18 --key center@2=44,18 ";
    ASSERT_EQ(command(look + "-o " + path("final.exr")).status, 0);
    const Outcome draft = command(look + "--draft-render -o " + path("draft.exr"));
    ASSERT_EQ(draft.status, 0) << draft.err;
    ASSERT_EQ(command(look + "--set quality=Draft --set temporalQuality=Draft -o " + path("controls.exr")).status, 0);
    const Exr f = readExr(dir / "final.exr"), d = readExr(dir / "draft.exr"), c = readExr(dir / "controls.exr");
    ASSERT_FALSE(d.pixels.empty());
    EXPECT_TRUE(d.pixels == c.pixels);
    EXPECT_FALSE(d.pixels == f.pixels);
    EXPECT_EQ(d.spec.get_float_attribute("torvane:draftRender"), 1.0f);
    EXPECT_EQ(f.spec.find_attribute("torvane:draftRender"), nullptr);
    EXPECT_EQ(c.spec.find_attribute("torvane:draftRender"), nullptr);
    // The controls stay as set: the header lists the parameters, not the draft's qualities.
    EXPECT_EQ(d.spec.find_attribute("torvane:param:quality"), nullptr);
}

}  // namespace
}  // namespace torvane::test
