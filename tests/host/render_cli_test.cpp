// torvane-render's argument handling, run as users run it.

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/host/test_bundles.h"
#include "tests/support/command.h"

namespace torvane::host {
namespace {

namespace fs = std::filesystem;

using test::Outcome;

// Runs the built torvane-render binary in a scratch folder and collects its exit status, output
// and error text. The tests below give only the arguments that matter to them, and run() fills in
// the rest.
class RenderCommand : public test::ScratchFolderTest {
protected:
    // The test effect in a 16 x 8 project, unless the case names another
    // bundle, a size or a source (whose size the project then takes).
    Outcome run(const std::string& args) {
        // A plain text search over the whole argument string, so the word counts wherever it
        // stands. Naming a bundle replaces the test effect rather than adding a second one.
        const bool bundled = args.find("--bundle") != std::string::npos;
        // One size option is enough to drop both defaults: with --width 8 alone, no --height 8 is
        // added. A source drops them too, because an added size would hide whether the project
        // takes the source's own.
        const bool sized = args.find("--width") != std::string::npos || args.find("--height") != std::string::npos ||
                           args.find("--source") != std::string::npos;
        // The arguments are joined into one command line as they stand, so a path with a space in
        // it needs its own quotes, as in the --list-frames test.
        return test::runCommand(std::string(TORVANE_RENDER_BINARY) +
                                    (bundled ? "" : " --bundle " + testing::bundlePath("TestEffect")) +
                                    (sized ? " " : " --width 16 --height 8 ") + args,
                                dir);
    }
};

// Looks for single words and phrases, not the whole text, so the help may be reworded around them.
TEST_F(RenderCommand, HelpDocumentsTheOptionsAndTheProjectFormat) {
    const Outcome r = run("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* word :
         {"--frames", "--render-scale", "--pixel-aspect", "--preset", "--source", "--plate", "--no-temporal",
          "--list-params", "--stats", "--draft-render", "\"values\"", "\"keys\"", "--colorspace", "--ocio",
          "--color-management", "--region", "--join", "rows Y0 to Y1-1 up from the bottom row 0"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// The range 5-1 is an error by itself, so --version has to take effect before the frames are
// judged.
TEST_F(RenderCommand, VersionIsTheProjectVersion) {
    // Whatever else is asked, --version only prints the version.
    for (const char* args : {"--version", "--version --frames 1-2", "--frames 5-1 --version"}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out, std::string("torvane-render ") + TORVANE_PROJECT_VERSION + "\n") << args;
        EXPECT_EQ(r.err, "") << args;
    }
}

// A bad command must exit with a failure and say why on a single line. Many cases add
// --list-params, so the fault is met without an output file being involved.
TEST_F(RenderCommand, BadInputGivesOneLineAndAFailingExit) {
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"--list-params --set nothing=1", "unknown parameter nothing"},
        {"--list-params --set mode=Sideways", "has no option \"Sideways\""},
        {"--list-params --set gain=abc", "is not a finite number"},
        {"--list-params --set flag=maybe", "takes 0, 1, true or false"},
        {"--list-params --set point=1", "takes 2 comma-separated"},
        {"--list-params --key gain=1", "name@time=value"},
        {"--list-params --key mode@1=1", "does not animate"},
        {"--list-params --render-scale 0", "--render-scale"},
        {"--list-params --frames 5-1", "ends before it starts"},
        {"--list-params --context paint", "--context must be"},
        {"--list-params --no-such-option", "no-such-option"},
        {"--list-params --source " + path("absent.exr"), "cannot read source"},
        {"--list-params --project " + path("absent.json"), "cannot read project file"},
        {"--output " + path("afile/x.####.exr") + " --frames 1-2", "afile is not a folder"},
        {"--output " + path("x.tif"), "must end in .exr or .png"},
        {"--output " + path("x.exr") + " --frames 1-2", "needs ####"},
        {"--output " + path("x.exr") + " --set mode=3", "kOfxStatErrValue"},
        {"--bundle " + testing::bundlePath("WrongApi") + " --list-params", "OfxParticleSystemAPI"},
        {"--list-params --host-profile tiny", "unknown host profile \"tiny\""},
        {"--list-params --key-functions maybe", "--key-functions must be yes, null or missing"},
        {"--list-params --contexts filter,paint", "--contexts takes filter, general and generator"},
        {"--list-params --project-size 0,8", "--project-size must be positive"},
        {"--list-params --host-profile minimal --context general", "has no OfxImageEffectContextGeneral context"},
    };
    // The case that writes to afile/x.####.exr needs a regular file standing where its folder
    // would be, so this must exist before the loop.
    std::ofstream(path("afile")) << "a file where a folder would be";
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        // Newlines at the front are dropped before counting, so a message set off by a blank line
        // still counts as one line. The newline that ends the message is the one expected.
        std::string line = r.err;
        while (!line.empty() && (line.front() == '\n')) line.erase(0, 1);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << c.args << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(path("x.exr")));  // the failed render left nothing
    // After all the failures, no file with .partial in its name may be left in the folder.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos);
}

// The checks go by position in the list: 2 is gain, 3 the point, 4 count, 6 the mode choice, 8 the
// push button. Adding or reordering parameters in the test effect means changing these numbers,
// here and in the other tests that read the list.
TEST_F(RenderCommand, ListsParametersAsJson) {
    const Outcome r = run("--list-params --format json --set gain=1.5 --key count@4=9 --frame 4");
    ASSERT_EQ(r.status, 0) << r.err;
    // The ordered variant keeps keys in the order they were written. The default json type sorts
    // them by name, which would make the comparison of key order below meaningless.
    const nlohmann::ordered_json list = nlohmann::ordered_json::parse(r.out);
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[0]["type"], "page");
    const nlohmann::ordered_json& gain = list[2];
    std::vector<std::string> keys;
    for (auto it = gain.begin(); it != gain.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "type", "label", "hint", "parent", "default", "min", "max",
                                              "displayMin", "displayMax", "increment", "digits", "animates", "enabled",
                                              "value", "keys"}));
    EXPECT_EQ(gain["value"], 1.5);
    // The point is listed in canonical units: 0.5 of the width 16 and 0.25 of the height 8.
    EXPECT_EQ(list[3]["value"], (nlohmann::ordered_json{8.0, 2.0}));
    EXPECT_EQ(list[4]["value"], 9);
    // The listing gives the number of keys, not the keys themselves. The value 9 above comes from
    // the single key at frame 4.
    EXPECT_EQ(list[4]["keys"], 1);
    EXPECT_EQ(list[6]["options"][1], "Copy source");
    EXPECT_EQ(list[8]["type"], "pushButton");
}

TEST_F(RenderCommand, FrameNumbersFillTheHashes) {
    const std::pair<std::string, std::string> cases[] = {{"--frame 7", "f.0007.exr"},
                                                         {"--frame 12.25", "f.0012.25.exr"},
                                                         {"--frame -0.5", "f.-0000.5.exr"},
                                                         {"--frames -2--1", "f.-0002.exr"}};
    for (const auto& [args, file] : cases) {
        const Outcome r = run(args + " --output " + path("f.####.exr"));
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        EXPECT_TRUE(fs::exists(path(file))) << args;
    }
}

// A project file may name a choice by its label and a flag by true. Its keys are pairs of time and
// value, so gain at frame 5 lies halfway between 1 and 3.
TEST_F(RenderCommand, ProjectFilesSetValuesAndKeys) {
    std::ofstream(path("p.json")) << R"({"values": {"mode": "Copy source", "flag": true},
                                       "keys": {"gain": [[0, 1], [10, 3]]}})";
    const Outcome r = run("--list-params --format json --frame 5 --project " + path("p.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::ordered_json list = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(list[2]["value"], 2.0);
    EXPECT_EQ(list[5]["value"], true);
    EXPECT_EQ(list[6]["value"], 1);
    // A string given for a number must fail, and the message must name the parameter it was meant
    // for.
    std::ofstream(path("bad.json")) << R"({"values": {"gain": "loud"}})";
    const Outcome bad = run("--list-params --project " + path("bad.json"));
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("gain"), std::string::npos);
}

TEST_F(RenderCommand, WritesUprightFramesAndReadsThemBackAsSource) {
    const Outcome r = run("--frames 1-2 --output " + path("f.####.png") + " --depth 8 --stats");
    ASSERT_EQ(r.status, 0) << r.err;
    // The two counts must agree: an image the effect fetched and did not give back would show as a
    // smaller second number.
    EXPECT_NE(r.err.find("1 image(s) fetched, 1 released"), std::string::npos) << r.err;
    auto in = OIIO::ImageInput::open(path("f.0002.png"));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().width, 16);
    // Width times height times four channels, one byte each.
    std::vector<unsigned char> pixels(16 * 8 * 4);
    ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT8, pixels.data()));
    // The pattern's green grows upward in the frame, so the file's first row is the greenest.
    EXPECT_GT(pixels[1], pixels[(7 * 16) * 4 + 1]);

    // These two frames become the source sequence for the copies below, where mode 1 is "Copy
    // source".
    ASSERT_EQ(run("--frames 3-4 --output " + path("s.####.exr")).status, 0);
    const Outcome copy = run("--frames 3-4 --set mode=1 --source " + path("s.####.exr") + " --output " +
                             path("c.####.exr") + " --render-scale 0.5");
    EXPECT_EQ(copy.status, 0) << copy.err;
    EXPECT_TRUE(fs::exists(path("c.0004.exr")));
    // Frame 5 is outside the sequence, so the source clip has nothing there.
    const Outcome outside = run("--frame 5 --set mode=1 --source " + path("s.####.exr") + " --output " + path("o.exr"));
    EXPECT_EQ(outside.status, 1);
    EXPECT_NE(outside.err.find("frame 5 is not in the source sequence " + path("s.####.exr") + " (it has 3-4)"),
              std::string::npos)
        << outside.err;
    // Only the width is given, so run() adds no size of its own. The project's height then matches
    // the source's 8, and the width alone differs.
    const Outcome mismatch = run("--frame 1 --width 8 --source " + path("s.0003.exr") + " --output " + path("m.exr"));
    EXPECT_NE(mismatch.err.find("is 16x8 pixels, the project is 8x8"), std::string::npos) << mismatch.err;
}

}  // namespace
}  // namespace torvane::host

// Tests below: the command line as the tools users know it behave.
namespace torvane::host {
namespace {

// The header attributes and windows of an EXR, as a compositor reads them.
struct ExrHeader {
    OIIO::ImageSpec spec;
    bool ok = false;
};
// Returns ok as false when the file cannot be opened, with the spec left at its defaults. The spec
// is copied out, so it stays valid after the reader closes at the end of the block.
ExrHeader header(const std::string& file) {
    ExrHeader h;
    if (auto in = OIIO::ImageInput::open(file)) {
        h.spec = in->spec();
        h.ok = true;
    }
    return h;
}

// Covers which frames a list stands for and how each pattern writes the number. In the patterns
// here, a # stands for one digit and so does an @, so @@@ gives 009, while a single @ or # gives 7
// or 3 without padding. The range 1-5x2 takes every second frame from 1: 1, 3 and 5.
TEST_F(RenderCommand, FrameListsAndPatternsNameTheFilesUsersExpect) {
    struct Case {
        std::string args, pattern;
        std::vector<std::string> files, absent;
    } cases[] = {
        {"--frames 1-5x2", "a.####.exr", {"a.0001.exr", "a.0003.exr", "a.0005.exr"}, {"a.0002.exr"}},
        {"--frames 1,5,9", "b.####.exr", {"b.0001.exr", "b.0005.exr", "b.0009.exr"}, {"b.0002.exr"}},
        {"--frames 1-2,5-6", "c.####.exr", {"c.0001.exr", "c.0002.exr", "c.0005.exr", "c.0006.exr"}, {"c.0003.exr"}},
        {"--frames 7-8", "d.%04d.exr", {"d.0007.exr", "d.0008.exr"}, {}},
        {"--frames 7-8", "e.@.exr", {"e.7.exr", "e.8.exr"}, {}},
        {"--frames 9-10", "f.@@@.exr", {"f.009.exr", "f.010.exr"}, {}},
        {"--frames 3-4", "g_#.png", {"g_3.png", "g_4.png"}, {}},
        {"--frame 12", "h.####.exr", {"h.0012.exr"}, {}},
        {"--frame 12", "i.%04d.exr", {"i.0012.exr"}, {}},
        {"--frames 5-3x1,2", "j.####.exr", {}, {"j.0005.exr", "j.0002.exr"}},  // ends before it starts
        {"--frames 100%d", "k.%d.exr", {}, {}},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args + " -o " + path(c.pattern));
        // An empty list of files doubles as the expectation of a usage error. A list with one bad
        // part fails as a whole: for 5-3x1,2 not even frame 2 is written.
        EXPECT_EQ(r.status, c.files.empty() ? 2 : 0) << c.args << " " << c.pattern << ": " << r.err;
        for (const std::string& f : c.files) EXPECT_TRUE(fs::exists(path(f))) << c.args << " " << f;
        for (const std::string& f : c.absent) EXPECT_FALSE(fs::exists(path(f))) << c.args << " " << f;
    }
}

// Status 2 means the command must be changed: an unknown name, a bad value, an option given twice.
// Status 1 means the command was understood but an input, a folder or the render failed. A
// misspelt name inside a project file counts as 2, whereas a project file that is absent counts as
// 1.
TEST_F(RenderCommand, ExitStatusTellsUsageErrorsFromInputErrors) {
    // Serves two cases: a source that exists but cannot be read as an image, and a plain file in a
    // path where a folder is needed.
    std::ofstream(path("broken.exr")) << "not a picture";
    std::ofstream(path("misspelt.json")) << R"({"values": {"gian": 1}})";
    std::ofstream(path("option.json")) << R"({"values": {"mode": "Copy"}})";
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"-o " + path("a.exr") + " --output " + path("b.exr"), 2, "--output was given 2 times"},
        {"--frames 1-2 --frames 3-4 -o " + path("a.####.exr"), 2, "--frames was given 2 times"},
        {"--preset 1 --preset 2 --list-params", 2, "--preset was given 2 times"},
        {"--frames 1- -o " + path("a.####.exr"), 2, "is not a frame"},
        {"--frames 1-4x0 -o " + path("a.####.exr"), 2, "whole step"},
        {"--frames 1,,2 -o " + path("a.####.exr"), 2, "empty part"},
        {"--no-such-option", 2, "no-such-option"},
        {"--list-params --set gian=1", 2, "did you mean \"gain\""},
        {"--list-params --set Gain=1", 2, "the label of \"gain\""},
        {"--list-params --set mode=Copy", 2, "did you mean \"Copy source\""},
        {"--list-params --project " + path("misspelt.json"), 2, "did you mean \"gain\""},
        {"--list-params --project " + path("option.json"), 2, "did you mean \"Copy source\""},
        {"--list-params --project " + path("absent.json"), 1, "cannot read project file"},
        {"--list-params --key gain=1", 2, "name@time=value"},
        {"--list-params --depth 12", 2, "--depth must be"},
        {"--list-params --context paint", 2, "--context must be"},
        {"--list-params --contexts filter,paint", 2, "--contexts takes filter, general and generator"},
        {"--list-params --contexts general,general", 2, "--contexts names general twice"},
        {"-o " + path("x.tif"), 2, "must end in .exr or .png"},
        {"--frames 1-2 -o " + path("x.exr"), 2, "needs ####"},
        {"--threads 2 --threads 3 --list-params", 2, "--threads was given 2 times"},
        {"--host-profile full --host-profile minimal --list-params", 2, "--host-profile was given 2 times"},
        {"-o " + path("a.exr") + " --set", 2, "--set"},
        {"--list-params --preset 1", 1, "no look presets"},
        {"--list-params --source " + path("absent.exr"), 1, "cannot read source"},
        {"--list-params --source " + path("broken.exr"), 1, "cannot read source"},
        {"-o " + path("broken.exr/a.exr"), 1, "cannot be made: " + path("broken.exr") + " is not a folder"},
        {"-o " + path("a.exr") + " --set mode=\"Fail render\"", 1, "frame 0 failed"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
}

// The counterpart of the "given 2 times" cases above: a flag repeated changes nothing, and options
// that collect entries, such as --key, are meant to be repeated.
TEST_F(RenderCommand, FlagsAndRepeatableOptionsMayBeGivenAgain) {
    for (const char* args : {"--list-params --no-messages --no-messages", "--list-params --key gain@0=1 --key gain@5=2",
                             "--list-params --unknown-property A --unknown-property B"}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    }
}

// Only option labels ignore case. A parameter name has to be typed exactly: Gain=1 is refused in
// the exit status test, with a hint that it is the label of gain.
TEST_F(RenderCommand, NamesMatchAsTypedAndValuesOutOfRangeSayWhatIsUsed) {
    // Option labels without regard to case; a value beyond the range is used clamped, with a warning.
    const Outcome r = run("--list-params --format json --set mode=\"copy SOURCE\" --set gain=9 --set point=1,2");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::ordered_json list = nlohmann::ordered_json::parse(r.out);
    // The label typed as "copy SOURCE" resolves to option 1.
    EXPECT_EQ(list[6]["value"], 1);
    EXPECT_NE(
        r.err.find("warning: --set gain=9: 9 is outside the range of gain (its range is 0 to 4); the effect uses 4"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("point"), std::string::npos) << r.err;  // unbounded: no warning

    // The text listing shows the options of every choice.
    const Outcome text = run("--list-params");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("options: 0 Pattern | 1 Copy source | 2 Leak image"), std::string::npos) << text.out;
}

// An option with no effect on this command earns a warning, but the run still succeeds. That holds
// for listing and for rendering.
TEST_F(RenderCommand, WarnsAboutOptionsThatDoNothing) {
    struct Case {
        std::string args, warning;  // no warning about the first option when empty
    } cases[] = {
        {"--half -o " + path("a.png"), "--half does nothing here"},
        {"--view linear -o " + path("a.exr"), "--view does nothing here"},
        {"--format json -o " + path("b.exr"), "--format does nothing here"},
        {"--list-params --stats", "--stats does nothing here"},
        {"--list-params --draft-render", "--draft-render does nothing here"},
        {"--list-params --skip-existing", "--skip-existing does nothing here"},
        // The effect renders into a clip of that depth, but EXR keeps float or half.
        {"--depth 8 -o " + path("c.exr"),
         "--depth 8 is the depth of the clip the effect renders into; EXR stores "
         "float or half (--half), so the 8-bit picture is written as float"},
        {"--depth 16 --half -o " + path("d.exr"), "the 16-bit picture is written as half"},
        {"--depth 8 -o " + path("e.png"), ""},
        {"--depth float -o " + path("f.exr"), ""},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
        // With no warning expected, the first word of the arguments must not appear in the error
        // output. For "--depth 8 -o ..." the text up to the first space is --depth.
        if (c.warning.empty())
            EXPECT_EQ(r.err.find(c.args.substr(0, c.args.find(' '))), std::string::npos) << c.args << ": " << r.err;
        else
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.args << ": " << r.err;
    }
}

// Covers swapped letters, wrong case and names cut short. --fram is close to two options and both
// are offered, while --zzzzzz is close to none and gets no suggestion. Both of those are reported
// in one message, so the user can correct them together.
TEST_F(RenderCommand, AMistypedOptionSuggestsTheOptionMeant) {
    struct Case {
        std::string args, message;
    } cases[] = {
        {"--outptu " + path("x.png"), "unknown option --outptu; did you mean \"--output\"? (see --help)"},
        {"--Output=" + path("x.png"), "unknown option --Output; did you mean \"--output\"?"},
        {"-O " + path("x.png"), "unknown option -O; did you mean \"-o\"?"},
        {"--list-params --no-thread", "unknown option --no-thread; did you mean \"--no-threads\"?"},
        {"--list-params --fram 2 --zzzzzz",
         "--fram; did you mean \"--frames\" or \"--frame\"?; unknown option --zzzzzz (see"},
        {"--list-params " + path("x.png"), "\"" + path("x.png") + "\" is neither an option nor the value of one"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        // Usage errors go to the error stream only, and the file named on the command line must
        // not appear.
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_FALSE(fs::exists(path("x.png"))) << c.args;
    }
}

// With --check the same mistakes give the same statuses as a real render, but a good command only
// reports what it would do. A missing output folder is no error: the check says it would be made
// and does not make it.
TEST_F(RenderCommand, CheckStopsWhereTheRenderWouldAndWritesNothing) {
    std::ofstream(path("broken.exr")) << "not a picture";
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"--frames 1-3 --set gain=2 -o " + path("f.####.exr"), 0, "check passed: 3 frames to "},
        {"--frames 1-3 --set gian=2 -o " + path("f.####.exr"), 2, "did you mean \"gain\""},
        {"--frames 1-3 --key gain=2 -o " + path("f.####.exr"), 2, "name@time=value"},
        {"--frames 1-3 -o " + path("f.exr"), 2, "needs ####"},
        {"--preset 1 -o " + path("f.exr"), 1, "no look presets"},
        {"--source " + path("broken.exr") + " -o " + path("f.exr"), 1, "cannot read source"},
        {"-o " + path("broken.exr/f.exr"), 1, "is not a folder"},
        {"-o " + path("missing/f.exr"), 0, "(its folder " + path("missing") + " would be made)"},
        {"--list-params", 2, "--list-params excludes --check"},
    };
    for (const Case& c : cases) {
        const Outcome r = run("--check " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        // A passed check reports on standard output, a failed one on standard error, so the stream
        // to search depends on the expected status.
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.message), std::string::npos) << c.args << ": " << r.err;
        // Text files are let through, and so is the broken source made above. Any other entry
        // means the check wrote something, and that includes the folder called missing.
        for (const fs::directory_entry& e : fs::directory_iterator(dir))
            EXPECT_TRUE(e.path().extension() == ".txt" || e.path().filename() == "broken.exr") << e.path();
    }
}

TEST_F(RenderCommand, ListFramesIsACheckThatNamesTheFrameSizeAndEveryFramesFile) {
    // What scripts that split a command into tasks read: one line each, the path to the end of its line.
    const Outcome r = run("--list-frames --frames 3-7x2,-1,12.5 -o \"" + path("a b.%03d.exr") + "\"");
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole output is compared, so the order counts too: frames come out as they were listed,
    // with -1 after 7, and are not sorted. The step range 3-7x2 gives 3, 5 and 7. With %03d, -1
    // becomes -001 and 12.5 becomes 012.5. The space in the path is printed as it is.
    EXPECT_EQ(r.out, "size 16 8\nframe 3 " + path("a b.003.exr") + "\nframe 5 " + path("a b.005.exr") + "\nframe 7 " +
                         path("a b.007.exr") + "\nframe -1 " + path("a b.-001.exr") + "\nframe 12.5 " +
                         path("a b.012.5.exr") + "\n");
    // It fails where --check fails, with the same message, and writes nothing.
    const Outcome bad = run("--list-frames --frames 1-3 --set gian=2 -o " + path("f.####.exr"));
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("did you mean \"gain\""), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out, "");
    EXPECT_FALSE(fs::exists(path("f.0001.exr")));
}

// The output is compared with the source as files, not as text. The cases name the same file
// through #### and %04d, through one frame of a sequence, and through a path with an extra "." in
// it.
TEST_F(RenderCommand, RefusesToOverwriteTheSource) {
    ASSERT_EQ(run("--frames 1-2 -o " + path("plate.####.exr")).status, 0);
    ASSERT_EQ(run("--frame 1 -o " + path("still.exr")).status, 0);
    // Taken before the refused runs, so that the check at the end can show the source was not
    // written again.
    const auto before = fs::last_write_time(path("plate.0001.exr"));
    const std::string cases[] = {
        "--frames 1-2 --source " + path("plate.####.exr") + " -o " + path("plate.####.exr"),
        "--frames 1-2 --source " + path("plate.####.exr") + " -o " + path("plate.%04d.exr"),
        "--frame 2 --source " + path("plate.####.exr") + " -o " + (dir / "." / "plate.0002.exr").string(),
        "--frame 1 --source " + path("still.exr") + " -o " + path("still.exr"),
    };
    for (const std::string& args : cases) {
        const Outcome r = run(args + " --set mode=1");
        EXPECT_EQ(r.status, 2) << args << ": " << r.err;
        EXPECT_NE(r.err.find("would overwrite the source file"), std::string::npos) << args << ": " << r.err;
    }
    EXPECT_EQ(fs::last_write_time(path("plate.0001.exr")), before);
}

// The source is written at 12 by 6 with pixel aspect 2, and the second command names no size.
// Since run() adds none when it sees --source, the size in the output's header can only come from
// the source.
TEST_F(RenderCommand, ProjectTakesTheSourceSizeAndPixelAspectFromItsHeader) {
    ASSERT_EQ(run("--width 12 --height 6 --pixel-aspect 2 --frame 1 -o " + path("wide.exr")).status, 0);
    const Outcome r = run("--frame 1 --set mode=1 --source " + path("wide.exr") + " -o " + path("out.exr"));
    ASSERT_EQ(r.status, 0) << r.err;
    const ExrHeader h = header(path("out.exr"));
    ASSERT_TRUE(h.ok);
    // The full width and height are the EXR display window, which stands for the whole project
    // frame.
    EXPECT_EQ(h.spec.full_width, 12);
    EXPECT_EQ(h.spec.full_height, 6);
    EXPECT_EQ(h.spec.get_float_attribute("PixelAspectRatio"), 2.0f);
    // A project size that is not the source's is still an error.
    const Outcome other = run("--frame 1 --width 16 --height 8 --source " + path("wide.exr") + " -o " + path("o.exr"));
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("is 12x6 pixels, the project is 16x8"), std::string::npos) << other.err;
}

TEST_F(RenderCommand, FramesTheSourceDoesNotHoldAreNamedBeforeAnythingRenders) {
    ASSERT_EQ(run("--frames 3-6 -o " + path("s.####.exr")).status, 0);
    // Leaves the source with frames 3, 4 and 6. Of the eight frames asked for, 1, 2, 5, 7 and 8
    // are missing, which gives the "5 of 8" below and the shortened list 1-2,5,7-8.
    fs::remove(path("s.0005.exr"));  // a gap
    const std::string shot = "--frames 1-8 --set mode=1 --source " + path("s.####.exr");
    const std::string missing =
        "frames 1-2,5,7-8 are not in the source sequence " + path("s.####.exr") + " (it has 3-4,6)";

    const Outcome stop = run(shot + " -o " + path("a.####.exr"));
    EXPECT_EQ(stop.status, 1);
    EXPECT_NE(stop.err.find(missing + "; nothing was rendered"), std::string::npos) << stop.err;
    // Frames 3 and 4 do exist in the source, so their absence from the output shows that the run
    // stopped before rendering started.
    for (const char* f : {"a.0003.exr", "a.0004.exr"}) EXPECT_FALSE(fs::exists(path(f))) << f;

    // With --continue-on-error the frames that can be made are made, but the exit status remains
    // 1, so a script still learns that the shot is incomplete.
    const Outcome on = run(shot + " --continue-on-error -o " + path("b.####.exr"));
    EXPECT_EQ(on.status, 1);
    EXPECT_NE(on.err.find("not rendered: " + missing), std::string::npos) << on.err;
    EXPECT_NE(on.err.find("5 of 8 frames failed"), std::string::npos) << on.err;
    for (const char* f : {"b.0003.exr", "b.0004.exr", "b.0006.exr"}) EXPECT_TRUE(fs::exists(path(f))) << f;
    EXPECT_FALSE(fs::exists(path("b.0005.exr")));

    // A still holds every frame; frames the sequence has render as before.
    EXPECT_EQ(run("--frame 100 --set mode=1 --source " + path("s.0003.exr") + " -o " + path("c.exr")).status, 0);
    EXPECT_EQ(run("--frames 3-4,6 --set mode=1 --source " + path("s.####.exr") + " -o " + path("d.####.exr")).status,
              0);
}

// Unlike a missing frame, a damaged one has a file with the right name, so the check made before
// rendering does not catch it. The failure comes when frame 2 is read, and by then frame 1 has
// been written and must stay.
TEST_F(RenderCommand, ADamagedSourceFrameKeepsTheFramesWrittenAndNamesTheFrame) {
    ASSERT_EQ(run("--frames 1-3 -o " + path("s.####.exr")).status, 0);
    // Opening with trunc empties the real frame first, so the file holds only these few bytes and
    // has no valid EXR header.
    std::ofstream(path("s.0002.exr"), std::ios::trunc) << "damaged";
    const std::string shot = "--frames 1-3 --set mode=1 --source " + path("s.####.exr");

    // One frame at a time, so no later frame is in flight when frame 2 fails.
    const Outcome stop = run(shot + " --jobs 1 -o " + path("a.####.exr"));
    EXPECT_EQ(stop.status, 1);
    EXPECT_NE(stop.err.find("frame 2 failed"), std::string::npos) << stop.err;
    EXPECT_NE(stop.err.find("s.0002.exr"), std::string::npos) << stop.err;
    EXPECT_TRUE(fs::exists(path("a.0001.exr")));
    EXPECT_FALSE(fs::exists(path("a.0002.exr")));
    EXPECT_FALSE(fs::exists(path("a.0003.exr")));

    // Only frame 2 is lost: frame 3 comes after the failure and must still be written. The summary
    // counts one failure in three, and the status is still 1.
    const Outcome on = run(shot + " --continue-on-error -o " + path("b.####.exr"));
    EXPECT_EQ(on.status, 1);
    EXPECT_NE(on.err.find("frame 2 failed"), std::string::npos) << on.err;
    EXPECT_NE(on.err.find("1 of 3 frames failed"), std::string::npos) << on.err;
    EXPECT_TRUE(fs::exists(path("b.0001.exr")));
    EXPECT_FALSE(fs::exists(path("b.0002.exr")));
    EXPECT_TRUE(fs::exists(path("b.0003.exr")));
}

// Three levels of talk on the error stream: one line per frame by default, nothing at all with -q,
// and details of each frame before its "done" line with -v.
TEST_F(RenderCommand, ProgressIsOneLinePerFrameInALogQuietOnAskAndDetailedWhenVerbose) {
    const Outcome log = run("--frames 1-3 -o " + path("p.####.exr"));
    ASSERT_EQ(log.status, 0) << log.err;
    for (const char* line : {"frame 1 done in ", "frame 2 done in ", "frame 3 done in ", "(3/3, 00:00:00 left)"})
        EXPECT_NE(log.err.find(line), std::string::npos) << line << ": " << log.err;

    const Outcome quiet = run("-q --frames 1-3 -o " + path("q.####.exr"));
    ASSERT_EQ(quiet.status, 0);
    // Compared with an empty string rather than searched, so any stray message or warning in a
    // quiet run fails.
    EXPECT_EQ(quiet.err, "");

    const Outcome verbose = run("-v --frames 1-2 -o " + path("v.####.exr"));
    ASSERT_EQ(verbose.status, 0);
    EXPECT_NE(verbose.err.find("frame 2: "), std::string::npos) << verbose.err;
    EXPECT_NE(verbose.err.find("image(s) fetched"), std::string::npos) << verbose.err;
    EXPECT_NE(verbose.err.find("frame 2 done in "), std::string::npos) << verbose.err;
}

// The header records the effect, the frame and the parameters that differ from their defaults,
// with values as text. Count has keys 1 at frame 0 and 5 at frame 8; integers step and do not
// interpolate, so frame 4 holds 1, marked as keyed.
TEST_F(RenderCommand, ExrHeaderSaysWhatMadeTheFrame) {
    const Outcome r =
        run("--frame 4 --set gain=1.5 --set mode=Pattern --key count@0=1 --key count@8=5 -o " + path("m.####.exr"));
    ASSERT_EQ(r.status, 0) << r.err;
    const ExrHeader h = header(path("m.0004.exr"));
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.spec.get_string_attribute("torvane:effect"), "org.torvane.test.effect");
    EXPECT_EQ(h.spec.get_string_attribute("torvane:effectVersion"), "1.0");
    EXPECT_EQ(h.spec.get_float_attribute("torvane:frame"), 4.0f);
    EXPECT_EQ(h.spec.get_string_attribute("torvane:param:gain"), "1.5");
    EXPECT_EQ(h.spec.get_string_attribute("torvane:param:count"), "1 (keyed)");
    // Values left at their defaults, even when set, are not listed.
    EXPECT_EQ(h.spec.find_attribute("torvane:param:mode"), nullptr);
    EXPECT_EQ(h.spec.find_attribute("torvane:param:flag"), nullptr);
    // No wall-clock time: the same frame always makes the same file.
    EXPECT_EQ(h.spec.find_attribute("DateTime"), nullptr);
    // oiiotool shows them as they are stored.
    const Outcome info = test::runCommand("oiiotool --info -v " + path("m.0004.exr"), dir);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("torvane:param:gain: \"1.5\""), std::string::npos) << info.out;
}

// The exit statuses described in the help are the ones the other tests hold the program to, so a
// change of meaning has to be made in both places.
TEST_F(RenderCommand, HelpSaysHowToPlaceTheMuzzleAndWhatTheExitStatusMeans) {
    const Outcome r = run("--help");
    ASSERT_EQ(r.status, 0);
    for (const char* word : {"-o,--output", "--continue-on-error", "-q,--quiet", "-v,--verbose", "center=X,Y",
                             "y up from the bottom", "rotationX/Y/Z", "positionX/Y/Z", "Exit status", "0  every frame",
                             "1  a render or input error", "2  a usage error", "1-48x2", "%04d"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace torvane::host

// Tests below: messages, options and folders as users of oiiotool and Nuke's renderer expect.
namespace torvane::host {
namespace {

// A message has to name the file and say what is wrong with it. A project file that cannot be
// opened gives status 1, but one that opens and is not valid JSON gives 2.
TEST_F(RenderCommand, MessagesNameTheFileAndTheReason) {
    // A folder with a file's name: it exists, so only the attempt to use it as a file can tell.
    fs::create_directories(path("folder.json"));
    // The comma after the 1 is the mistake. The parser notices it at the closing brace that
    // follows, which is character 23 of the line.
    std::ofstream(path("broken.json")) << "{\"values\": {\"gain\": 1,}}";
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"--list-params --project " + path("folder.json"), 1,
         "cannot read project file " + path("folder.json") + ": it is a folder"},
        {"--list-params --project " + path("absent.json"), 1,
         "cannot read project file " + path("absent.json") + ": No such file or directory"},
        {"--list-params --project " + path("broken.json"), 2,
         "project file " + path("broken.json") + " is not valid JSON: parse error at line 1, column 23"},
        {"--list-params --threads -1", 2, "--threads: must be a whole number, 0 or more, not \"-1\""},
        {"--list-params --jobs -2", 2, "--jobs: must be a whole number, 0 or more, not \"-2\""},
        {"--list-params --depth 12", 2, "--depth must be float, 16 or 8 (or half, EXR's half float)"},
        {"--depth half -o " + path("a.png"), 2, "--depth half is a 16-bit float, which PNG does not store"},
        // The message's own pointer is the only one.
        {"--list-params --set mode=Sideways", 2, "or their labels; see --list-params)\n"},
        {"--list-params --source " + path("none.####.exr"), 1,
         "no source files match " + path("none.####.exr") +
             " (a numbered source writes its frame number as #### (one digit per #), %04d or @, or as oiiotool does, "
             "name.1001-1036#.exr)"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.find("(see --list-params) (see --help)"), std::string::npos) << c.args << ": " << r.err;
        // Counts newlines in the raw text, so unlike the earlier one-line test this allows no
        // blank line in front.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(path("a.png")));
    // A file the user may not read (root reads every file).
    if (::geteuid() != 0) {
        std::ofstream(path("locked.json")) << "{}";
        fs::permissions(path("locked.json"), fs::perms::none);
        const Outcome r = run("--list-params --project " + path("locked.json"));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("cannot read project file " + path("locked.json") + ": Permission denied"),
                  std::string::npos)
            << r.err;
    }
}

// Calls the command directly, since run() would add --bundle and the search would not happen. The
// message must list the folders in the order shown: the program's own folder, the one above it,
// OFX/Plugins under that, and the system folder.
TEST_F(RenderCommand, WithoutABundleBesideItTheProgramSaysWhereItLookedAndHowToNameOne) {
    // The program alone in a folder of its own, as a copy outside the build.
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(TORVANE_RENDER_BINARY, bin / "torvane-render");
    // Makes sure the copy can be executed whatever permissions came with it.
    fs::permissions(bin / "torvane-render", fs::perms::owner_all);
    const Outcome r = test::runCommand((bin / "torvane-render").string() + " --list-params", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no Torvane.ofx.bundle in " + bin.string() + ", " + dir.string() + ", " +
                         (dir / "OFX" / "Plugins").string() + ", /usr/OFX/Plugins"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("name the bundle with --bundle DIR/NAME.ofx.bundle"), std::string::npos) << r.err;
}

// The rows depend on their order: half.exr and float.exr have to be written before the rows that
// compare against them. Whole files are compared, header included, so the different ways of asking
// for half must not leave a trace in the file.
TEST_F(RenderCommand, DepthHalfWritesTheHalfFloatFileThatHalfDoes) {
    struct Case {
        std::string args, file, same;
    } cases[] = {
        {"--half", "half.exr", ""},
        {"--depth half", "depth_half.exr", "half.exr"},
        {"--depth half --half", "both.exr", "half.exr"},
        {"", "float.exr", ""},
        {"--depth float", "depth_float.exr", "float.exr"},
    };
    for (const Case& c : cases) {
        const Outcome r = run("--frame 2 --set gain=1.5 " + c.args + " -o " + path(c.file));
        ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.find("--depth"), std::string::npos) << c.args << ": " << r.err;  // nothing idle to say
        if (!c.same.empty()) {
            // Comparing inside EXPECT_TRUE keeps the raw bytes of two image files out of the
            // failure message, where EXPECT_EQ would print them.
            EXPECT_TRUE(test::fileBytes(path(c.file)) == test::fileBytes(path(c.same))) << c.args;
        }
    }
    EXPECT_EQ(header(path("depth_half.exr")).spec.format, OIIO::TypeDesc::HALF);
    EXPECT_EQ(header(path("float.exr")).spec.format, OIIO::TypeDesc::FLOAT);
}

// None of these commands names a context, so the program must pick one the host profile has.
// Asking the minimal profile for the general context by name is an error, as the bad input test
// shows.
TEST_F(RenderCommand, AHostWithoutTheGeneralContextListsAndRendersInTheOneItOffers) {
    for (const std::string& args :
         {std::string("--list-params --host-profile minimal"), std::string("--list-params --contexts filter"),
          "--host-profile minimal --plate -q -o " + path("f.exr")}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    }
    EXPECT_TRUE(fs::exists(path("f.exr")));
}

// Reads the help line by line from "Options:" up to the first blank line. Each line must be either
// option names, indented by two spaces, or explanation, indented by eight, and no line may exceed
// 100 characters.
TEST_F(RenderCommand, HelpPutsEachOptionsTextOnLinesOfItsOwn) {
    const Outcome r = run("--help");
    ASSERT_EQ(r.status, 0);
    const std::string options = r.out.substr(0, r.out.find("Frames: --frames 1-48"));
    std::istringstream lines(options.substr(options.find("Options:")));
    std::string line;
    // Drops the "Options:" heading itself, which fits neither of the two forms.
    std::getline(lines, line);
    int named = 0;
    while (std::getline(lines, line)) {
        if (line.empty()) break;
        EXPECT_LE(line.size(), 100u) << line;
        // A line of names ("  --frames TEXT Excludes: --frame"), then its text further in.
        if (line.rfind("  -", 0) == 0) {
            ++named;
            // Searching from position 2 skips the indent. Two spaces further along would mean that
            // an explanation had been set in a column beside the names.
            EXPECT_EQ(line.find("  ", 2), std::string::npos) << line;
        } else {
            EXPECT_EQ(line.rfind("        ", 0), 0u) << line;
            // The ninth character must not be a space, so the indent is exactly eight and not
            // deeper.
            EXPECT_NE(line[8], ' ') << line;
        }
    }
    // If the layout changed so that the loop matched nothing, the checks inside it would pass
    // without testing anything. This lower bound prevents that.
    EXPECT_GT(named, 40);
    EXPECT_NE(r.out.find("  --frames TEXT Excludes: --frame\n        Frames to render: 1-48"), std::string::npos);
}

// In the range form, # means four digits and @ one, as the table shows. The files of p are
// numbered 0008 and 0009, so 8-9# and 8-9@@@@ find them, while 8-9@ looks for p.8.exr and finds
// nothing.
TEST_F(RenderCommand, ASourceNamedWithItsFramesAsOiiotoolNamesOneIsThoseFrames) {
    ASSERT_EQ(run("-q --frames 1001-1006 -o " + path("s.####.exr")).status, 0);
    ASSERT_EQ(run("-q --frames 8-9 -o " + path("p.####.exr")).status, 0);
    struct Case {
        std::string args;
        int status;
        std::vector<std::string> files;  // written; any other c.* file is not
        std::string message;
    } cases[] = {
        // Without --frames, the frames named; with it, those of the clip.
        {"--source " + path("s.1002-1004#.exr"), 0, {"c.1002.exr", "c.1003.exr", "c.1004.exr"}, ""},
        {"--source " + path("s.1002-1004#.exr") + " --frames 1003", 0, {"c.1003.exr"}, ""},
        {"--source " + path("s.1002-1004#.exr") + " --frames 1004-1005",
         1,
         {},
         "frame 1005 is not in the source sequence " + path("s.1002-1004#.exr") + " (it has 1002-1004)"},
        // oiiotool's # is four digits, its @ one.
        {"--source " + path("p.8-9#.exr"), 0, {"c.0008.exr", "c.0009.exr"}, ""},
        {"--source " + path("p.8-9@@@@.exr"), 0, {"c.0008.exr", "c.0009.exr"}, ""},
        {"--source " + path("p.8-9@.exr"), 1, {}, "no source files match " + path("p.8-9@.exr")},
    };
    for (const Case& c : cases) {
        // The cases share one output pattern, so files left by the previous case have to go before
        // the next one runs.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("c.", 0) == 0) fs::remove(e.path());
        const Outcome r = run("-q --set mode=1 " + c.args + " -o " + path("c.####.exr"));
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        // Searching for an empty message succeeds at position 0, so this line demands nothing of
        // the cases that expect no message.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        std::vector<std::string> written;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("c.", 0) == 0) written.push_back(e.path().filename().string());
        // Directory order is unspecified, so the names are sorted before they are compared with
        // the list, which is already in order.
        std::sort(written.begin(), written.end());
        // An exact match also catches extra frames. When 1004-1005 is asked for and 1005 is
        // outside the named range, 1004 must not be written either.
        EXPECT_EQ(written, c.files) << c.args;
    }
}

// The rows depend on their order: the third is silent only because the first has already made its
// folder. The message about a new folder appears even under -q, since a mistyped path would
// otherwise create one unnoticed.
TEST_F(RenderCommand, AMissingOutputFolderIsMadeAndSaidSoButNeverPastAFile) {
    std::ofstream(path("file")) << "not a folder";
    struct Case {
        std::string output;
        int status;
        std::string message, made;  // `made`: a folder there afterwards
    } cases[] = {
        {"new/f.####.exr", 0, "made output folder " + path("new") + "\n", "new"},
        {"a/b/c/f.####.png", 0, "made output folder " + path("a/b/c") + "\n", "a/b/c"},
        {"new/g.####.exr", 0, "", "new"},  // there now: nothing to say
        {"file/f.####.exr", 1,
         "output folder " + path("file") + " cannot be made: " + path("file") + " is not a folder", ""},
        {"file/x/f.####.exr", 1, "cannot be made: " + path("file") + " is not a folder", ""},
    };
    for (const Case& c : cases) {
        const Outcome r = run("-q --frames 1-2 -o " + path(c.output));
        EXPECT_EQ(r.status, c.status) << c.output << ": " << r.err;
        // A quiet run into a folder that exists has nothing to report, so the error output must be
        // empty, not merely free of the folder message.
        if (c.message.empty())
            EXPECT_EQ(r.err, "") << c.output;
        else
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.output << ": " << r.err;
        if (!c.made.empty()) {
            EXPECT_TRUE(fs::is_directory(path(c.made))) << c.output;
            // Puts the second frame's number in place of the four # signs, to show that the run
            // went on to its last frame inside the new folder.
            std::string second = path(c.output);
            second.replace(second.find("####"), 4, "0002");
            EXPECT_TRUE(fs::exists(second)) << c.output;
        }
    }
    // The file that stood in the way must still be a file after both failed attempts.
    EXPECT_TRUE(fs::is_regular_file(path("file")));
}

// Sets up one frame of each kind: 1 and 5 whole, 2 deleted, 3 cut in half, 4 empty, and 6 not yet
// made. Only 1 and 5 may be skipped. The warning about a file that does not read in full names
// frame 3 alone, so the empty frame 4 is rendered again without being listed there.
TEST_F(RenderCommand, SkipExistingRendersOnlyTheFramesMissingOrNotWhole) {
    ASSERT_EQ(run("-q --frames 1-5 -o " + path("f.####.exr")).status, 0);
    // Kept from before the damage, so the new render of frame 3 can be compared with it byte for
    // byte.
    const std::string whole = test::fileBytes(path("f.0003.exr"));
    fs::remove(path("f.0002.exr"));
    std::ofstream(path("f.0003.exr"), std::ios::trunc) << whole.substr(0, whole.size() / 2);  // cut short
    std::ofstream(path("f.0004.exr"), std::ios::trunc);                                       // empty
    // Together with the missing "frame 5 done" line, an unchanged write time shows that a whole
    // frame was left alone and not rewritten with equal content.
    const auto kept = fs::last_write_time(path("f.0005.exr"));
    const Outcome r = run("--skip-existing --frames 1-6 -o " + path("f.####.exr"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("skipping 2 frames already written: 1,5\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("warning: rendering again frame 3, whose file does not read in full"), std::string::npos)
        << r.err;
    for (const char* frame : {"frame 2 done", "frame 3 done", "frame 4 done", "frame 6 done"})
        EXPECT_NE(r.err.find(frame), std::string::npos) << frame << ": " << r.err;
    for (const char* frame : {"frame 1 done", "frame 5 done"}) EXPECT_EQ(r.err.find(frame), std::string::npos) << frame;
    EXPECT_EQ(fs::last_write_time(path("f.0005.exr")), kept);
    EXPECT_TRUE(test::fileBytes(path("f.0003.exr")) == whole);
    // Everything there: a check says nothing is left, a render writes nothing.
    const Outcome check = run("--check --skip-existing --frames 1-6 -o " + path("f.####.exr"));
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find("check passed: 0 frames to "), std::string::npos) << check.out;
}

}  // namespace
}  // namespace torvane::host
