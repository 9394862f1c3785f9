// torvane-render on the Torvane bundle as a compositor uses it: a preset as a
// starting point, warnings that name the control a mode uses, and flash
// elements with a tight data window.

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/command.h"
#include "tests/tracking/synthetic.h"

namespace torvane::test {
namespace {

// Each helper builds on the one before: commandLine puts the binary, the bundle and the frame size
// in front of the arguments, command runs that in the scratch folder, run lowers both qualities,
// and values reads a parameter listing back. A test that compares qualities has to call command,
// since run has already set them.
class TorvaneCommand : public ScratchFolderTest {
protected:
    // The command line of a tiny project.
    static std::string commandLine(const std::string& args) {
        // The caller's arguments come last and unchanged. The interrupt test expects the tool to
        // print this same text back, and several tests have the 64 x 36 size written into their
        // expected values.
        return std::string(TORVANE_RENDER_BINARY) + " --bundle " + TORVANE_BUNDLE_DIR + " --width 64 --height 36 " +
               args;
    }

    Outcome command(const std::string& args) { return runCommand(commandLine(args), dir); }

    // The same in Draft, so every case renders in a moment.
    Outcome run(const std::string& args) { return command("--set quality=Draft --set temporalQuality=Draft " + args); }

    // Values of --list-params --format json by name.
    nlohmann::json values(const std::string& args) {
        // The result maps a parameter's name to its value. Callers hold it as a const json, whose
        // operator[] requires the key to exist, so they may only ask for names that the listing
        // gives with a value.
        const Outcome r = run("--list-params --format json " + args);
        // An ASSERT cannot be used here, because it returns without a value and this function has
        // one to return. After a failure the code goes on to parse, and output that is not JSON
        // then throws, which also fails the test.
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        nlohmann::json byName;
        for (const auto& p : nlohmann::json::parse(r.out))
            if (p.contains("value")) byName[p["name"].get<std::string>()] = p["value"];
        return byName;
    }
};

// Four command lines give the same two facts in different orders and forms, and must list the same
// values. The third one also shows that a preset's name is matched without regard to case.
TEST_F(TorvaneCommand, PresetIsAStartingPointWhateverTheOrder) {
    // "Rifle / warm turbulence" sets turbulence 0.85 and temperature 0.32.
    for (const char* args :
         {"--set turbulence=0.2 --preset 5", "--preset 5 --set turbulence=0.2",
          "--preset \"rifle / WARM turbulence\" --set turbulence=0.2", "--key turbulence@0=0.2 --preset 5"}) {
        const nlohmann::json v = values(args);
        // The explicit 0.2 beats the preset's 0.85, even where --set or --key stands before
        // --preset.
        EXPECT_EQ(v["turbulence"], 0.2) << args;
        // The preset's own temperature proves that it was applied at all; without this check, a
        // tool that ignored --preset would pass the one above.
        EXPECT_EQ(v["temperature"], 0.32) << args;
        EXPECT_EQ(v["model"], 4) << args;
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command below opens it.
    std::ofstream(dir / "p.json") << R"({"values": {"temperature": 0.9}})";
    // A project file is a layer over the preset too: its 0.9 replaces the preset's temperature of
    // 0.32, while turbulence, which the file does not mention, keeps the preset's 0.85.
    const nlohmann::json fromFile = values("--preset 5 --project " + (dir / "p.json").string());
    EXPECT_EQ(fromFile["temperature"], 0.9);
    EXPECT_EQ(fromFile["turbulence"], 0.85);

    // Part of a name does not select a preset. The command ends with status 2 and suggests the
    // nearest name instead of picking it.
    const Outcome unknown = run("--list-params --preset \"Rifle warm\"");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("did you mean \"Rifle / warm turbulence\""), std::string::npos) << unknown.err;
}

// Each case sets a control that the current mode ignores, or a value out of range, and looks for
// the text that tells the user what to set instead. The same control can get different advice:
// flashMs points to timing in the default mode, but to duration once single shots are counted in
// legacy frames.
TEST_F(TorvaneCommand, ADisabledControlNamesTheControlThatDoesItsJobInThisMode) {
    // The warning is a fragment searched for in the error output, so a case may give the whole
    // sentence or just its telling end.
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
        // Off for two reasons at most: the mode that turns it off now is named.
        {"--set flashMs=30",
         "flashMs is disabled in the current mode and changes nothing; it depends on timing "
         "(now \"Preview / keyframed\")"},
        {"--set timing=\"Single shot\" --set timebase=\"Legacy frames\" --set flashMs=30",
         "duration does that in this mode"},
        {"--set smokeBillow=1 --set renderStyle=0", "it depends on renderStyle (now \"Classic (v0.4)\")"},
        {"--set size=5000", "5000 is outside the range of size (its range is 1 to 4000); the effect uses 4000"},
    };
    for (const Case& c : cases) {
        const Outcome r = run("--list-params " + c.args);
        // A warning leaves the exit status at 0, even for size=5000, which is cut to 4000 and not
        // refused.
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.args << ": " << r.err;
    }
    // Controls the mode uses give no warning.
    const Outcome used = run("--list-params --set rotationZ=45 --set timing=\"Repeated shots\" --set shots=3");
    // The whole error output has to be empty, not just free of one phrase. With shots=3 alone a
    // case above gets a warning; here timing is set to repeated shots as well, which brings the
    // control into use.
    EXPECT_EQ(used.err, "") << used.err;
}

// Two renders are compared by their headers: a small flash on transparency, whose stored window
// may shrink, and a composite over an opaque plate, whose window may not.
TEST_F(TorvaneCommand, FlashElementsGetATightDataWindowInTheFullPicture) {
    const std::string element = (dir / "element.exr").string(), comp = (dir / "comp.exr").string();
    ASSERT_EQ(run("--set output=\"Flash element RGBA\" --set center=20,18 --set size=16 -q -o " + element).status, 0);
    ASSERT_EQ(run("--plate -q -o " + comp).status, 0);
    auto in = OIIO::ImageInput::open(element);
    ASSERT_TRUE(in);
    // The display window (full_width, full_height) stays the whole picture, while width and height
    // give the part that is stored.
    const OIIO::ImageSpec spec = in->spec();
    EXPECT_EQ(spec.full_width, 64);
    EXPECT_EQ(spec.full_height, 36);
    EXPECT_GT(spec.width, 0);
    // Strictly fewer than the picture's 2304 pixels, so a file that stores the full frame fails.
    EXPECT_LT(spec.width * spec.height, 64 * 36);
    EXPECT_EQ(spec.get_string_attribute("torvane:param:output"), "Flash element RGBA");
    EXPECT_EQ(spec.get_string_attribute("torvane:effect"), "com.torvane.MuzzleFlash");
    // The cast is needed because isdigit is undefined for a negative char.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(spec.get_string_attribute("torvane:effectVersion")[0])));
    std::vector<float> inside(static_cast<std::size_t>(spec.width) * spec.height * 4);
    ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, inside.data()));
    // Starting at zero means that the check below needs at least one value above zero, so a window
    // cut around an empty part of the picture does not pass.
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

// Holds the header and the interleaved floats of the data window. Empty pixels stand for a file
// that could not be read.
struct Exr {
    OIIO::ImageSpec spec;
    std::vector<float> pixels;
};
// Failure is not reported here: a file that does not open gives a default Exr, and one that fails
// while reading keeps its header but loses its pixels. Callers must check that pixels is not empty
// before comparing, because two failed reads compare equal.
Exr readExr(const std::filesystem::path& file) {
    Exr exr;
    auto in = OIIO::ImageInput::open(file.string());
    if (!in) return exr;
    exr.spec = in->spec();
    exr.pixels.resize(static_cast<std::size_t>(exr.spec.width) * exr.spec.height * exr.spec.nchannels);
    if (!in->read_image(0, 0, 0, exr.spec.nchannels, OIIO::TypeDesc::FLOAT, exr.pixels.data())) exr.pixels.clear();
    return exr;
}

// One look is rendered three ways: as it is, with --draft-render, and with both quality controls
// set to Draft by hand. The last two must agree in every pixel but differ in the header, which is
// how a reader of the file can tell them apart.
TEST_F(TorvaneCommand, DraftRenderGivesTheDraftPictureAndSaysSoInTheHeader) {
    // Frame 1 lies between the two keys, so the flash is moving from x 20 towards x 44 in the
    // frame that is compared.
    const std::string look = "-q --frame 1 --set size=12 --key center@0=20,18 --key center@2=44,18 ";
    ASSERT_EQ(command(look + "-o " + path("final.exr")).status, 0);
    const Outcome draft = command(look + "--draft-render -o " + path("draft.exr"));
    ASSERT_EQ(draft.status, 0) << draft.err;
    ASSERT_EQ(command(look + "--set quality=Draft --set temporalQuality=Draft -o " + path("controls.exr")).status, 0);
    const Exr f = readExr(dir / "final.exr"), d = readExr(dir / "draft.exr"), c = readExr(dir / "controls.exr");
    // Without this, a draft and a controls file that both failed to read would pass the equality
    // check below.
    ASSERT_FALSE(d.pixels.empty());
    EXPECT_TRUE(d.pixels == c.pixels);
    // Shows that the option changes the picture; otherwise the equality above could hold because
    // Draft made no difference to this look.
    EXPECT_FALSE(d.pixels == f.pixels);
    EXPECT_EQ(d.spec.get_float_attribute("torvane:draftRender"), 1.0f);
    EXPECT_EQ(f.spec.find_attribute("torvane:draftRender"), nullptr);
    EXPECT_EQ(c.spec.find_attribute("torvane:draftRender"), nullptr);
    // The controls stay as set: the header lists the parameters, not the draft's qualities.
    EXPECT_EQ(d.spec.find_attribute("torvane:param:quality"), nullptr);
}

// Frames first..last of a 64 x 36 plate: texture that moves right by one
// pixel a frame, under an even grey bar over the left 28 pixels.
void writeBarredPlate(const std::filesystem::path& dir, int first, int last) {
    // An ASSERT that fails in this helper returns from the helper only, and the calling test
    // carries on with fewer plate files.
    for (int f = first; f <= last; ++f) {
        std::vector<float> pixels;
        for (int row = 0; row < 36; ++row)
            for (int x = 0; x < 64; ++x) {
                const double y = 35 - row + 0.5;  // files store the top row first
                // On the second frame the pixel x = 30 samples the texture at 29.5, where x = 29
                // sampled it on the first frame, so the pattern moves one pixel to the right. The
                // bar in the line below depends on x alone and stays where it is.
                const double moved = x + 0.5 - (f - first);
                const float g = x < 28 ? 0.3f : static_cast<float>(0.4 * torvane::testing::texture(moved, y));
                pixels.insert(pixels.end(), {g, g, g});
            }
        char name[32];
        std::snprintf(name, sizeof name, "plate.%04d.exr", f);
        // The name's extension selects the EXR writer; the folder is added when the file is
        // opened.
        auto out = OIIO::ImageOutput::create(name);
        ASSERT_TRUE(out);
        ASSERT_TRUE(out->open((dir / name).string(), OIIO::ImageSpec(64, 36, 3, OIIO::TypeDesc::FLOAT)));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()));
        // Closing is checked because a write can still fail here, and the command must find
        // complete files.
        ASSERT_TRUE(out->close());
    }
}

// The same four frames are rendered with the rear anchor in three situations: lost with a warning,
// lost under --strict-tracking, and found. They differ in exit status and messages, while the
// frames are written in both lost cases.
TEST_F(TorvaneCommand, TrackingNotAcceptedIsAWarningForEachFrameAndASummary) {
    writeBarredPlate(dir, 1, 4);
    const std::string shot = "--source " + (dir / "plate.####.exr").string() +
                             " --frames 1-4 --jobs 3 --set tracking=\"Built-in position + rotation + scale\""
                             " --set referenceFrame=1 --set patchRadius=5 --set searchRadius=6 --set center=44,18 ";
    // The rear anchor on the even bar: the muzzle tracks, the rear cannot.
    const std::string onTheBar = shot + "--set rear=14,18 ";
    // The rear anchor at x 14, plus the patch radius of 5 and the search radius of 6, reaches x 25
    // and so stays on the flat bar, which ends at x 28. The muzzle at x 44 reaches down to x 33
    // and sees texture alone.
    const Outcome lost = run(onTheBar + "-q -o " + (dir / "a.####.exr").string());
    EXPECT_EQ(lost.status, 0) << lost.err;
    for (const char* frame : {"2", "3", "4"}) {
        // Each line names its own frame, however the frames shared the jobs.
        const std::string line = std::string("torvane-render: warning: frame ") + frame +
                                 ": the effect says: tracking not accepted on frame " + frame +
                                 ": the rear anchor (rear) found no confident, unambiguous match";
        EXPECT_NE(lost.err.find(line), std::string::npos) << lost.err;
    }
    // Frame 1 is the reference frame itself, so no match is sought there; this is why the summary
    // counts 3 of 4 frames.
    EXPECT_EQ(lost.err.find("frame 1: the effect says"), std::string::npos) << lost.err;
    EXPECT_NE(lost.err.find("torvane-render: warning: tracking not accepted on 3 of 4 frames: 2-4; see --set "
                            "diagnostics=\"Show anchors and status\"\n"),
              std::string::npos)
        << lost.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "a.0004.exr"));

    // The strict option changes the exit status from 0 to 1, but the render still runs to its last
    // frame.
    const Outcome strict = run(onTheBar + "-q --strict-tracking -o " + (dir / "b.####.exr").string());
    EXPECT_EQ(strict.status, 1) << strict.err;
    EXPECT_NE(strict.err.find("3 of 4 frames: 2-4"), std::string::npos) << strict.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "b.0004.exr"));

    // On texture the rear anchor tracks: nothing to say, even when strict.
    const Outcome tracked = run(shot + "--set rear=54,18 -q --strict-tracking -o " + (dir / "c.####.exr").string());
    EXPECT_EQ(tracked.status, 0) << tracked.err;
    EXPECT_EQ(tracked.err, "");
}

// A reference frame inside a gap is an error that stops the render before it writes a frame, while
// one before the first source frame is replaced by the nearest and gives a warning.
TEST_F(TorvaneCommand, ATrackingReferenceFrameTheSourceDoesNotHoldIsNamed) {
    writeBarredPlate(dir, 1, 4);
    // Leaves the sequence as 1-2,4, the form in which both messages list it. The frames rendered,
    // 1 and 2, do exist, so the reference alone is at issue.
    std::filesystem::remove(dir / "plate.0003.exr");
    const std::string plate = (dir / "plate.####.exr").string();
    const std::string shot = "--source " + plate + " --frames 1-2 -q --set tracking=\"Built-in position\" ";
    // In a gap of the sequence: every frame would lose its reference.
    const Outcome gap = run(shot + "--set referenceFrame=3 -o " + (dir / "a.####.exr").string());
    EXPECT_EQ(gap.status, 1);
    const std::string needed =
        "frames 1-2 also need source frame 3, the tracking reference frame, which is not in the "
        "source sequence " +
        plate;
    EXPECT_NE(gap.err.find(needed + " (it has 1-2,4)"), std::string::npos) << gap.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "a.0001.exr"));
    // Before the sequence: the effect tracks from its first frame, and says so.
    const Outcome before = run(shot + "--set referenceFrame=0 -o " + (dir / "b.####.exr").string());
    EXPECT_EQ(before.status, 0) << before.err;
    EXPECT_NE(before.err.find("warning: the tracking reference frame 0 is not in the source sequence " + plate +
                              " (it has 1-2,4); the effect tracks from frame 1, the nearest it has"),
              std::string::npos)
        << before.err;
}

// Each case runs the same arguments twice, first with --check and then for real, and expects one
// exit status from both. A user can then rely on the check to predict the render.
TEST_F(TorvaneCommand, ACheckFailsOnTheFramesTheSourceDoesNotHaveAsTheRenderDoes) {
    writeBarredPlate(dir, 1, 4);
    const std::string plate = (dir / "plate.####.exr").string();
    struct Case {
        std::string args;
        int status;  // of the check and of the render alike
        std::string message;
    } cases[] = {
        {"--frames 1-4", 0, "check passed: 4 frames to "},
        {"--frames 3-6", 1, "check failed: frames 5-6 are not in the source sequence " + plate + " (it has 1-4)"},
        {"--frames 0-2,4-7", 1, "frames 0,5-7 are not in the source sequence"},
        {"--frames 3-6 --continue-on-error", 1, "; --continue-on-error would render the others and exit 1"},
        {"--frame 9", 1, "frame 9 is not in the source sequence"},
    };
    for (const Case& c : cases) {
        const std::string shot = "-q --source " + plate + " " + c.args + " -o " + (dir / "out.####.exr").string();
        const Outcome check = run("--check " + shot);
        EXPECT_EQ(check.status, c.status) << c.args << ": " << check.err;
        // A check that passes reports on standard output, one that fails on the error output.
        EXPECT_NE((c.status == 0 ? check.out : check.err).find(c.message), std::string::npos)
            << c.args << ": " << check.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.0003.exr")) << c.args;  // a check writes nothing
        EXPECT_EQ(run(shot).status, c.status) << c.args;
        // Clears what the real render wrote, or the next case would find out.0003.exr and blame
        // its check for it. Removing a file that is not there does no harm: it returns false.
        for (int f : {1, 2, 3, 4}) {
            char name[16];
            std::snprintf(name, sizeof name, "out.%04d.exr", f);
            std::filesystem::remove(dir / name);
        }
    }
}

// One full render is the reference. A second is damaged in two ways and then completed with
// --skip-existing, after which all six files must equal the reference byte for byte.
TEST_F(TorvaneCommand, SkipExistingFinishesAnInterruptedRenderWithTheFramesOfOneUninterrupted) {
    const std::string shot = "-q --plate --set timing=\"Repeated shots\" --frames 1-6 -o ";
    ASSERT_EQ(run(shot + (dir / "whole.####.exr").string()).status, 0);
    // As an interrupt leaves it: frames missing in the middle, one cut short.
    ASSERT_EQ(run(shot + (dir / "f.####.exr").string()).status, 0);
    std::filesystem::remove(dir / "f.0002.exr");
    std::filesystem::remove(dir / "f.0005.exr");
    // The bytes have to be read before the next line, because opening with trunc empties the file.
    // The cut takes off 100 bytes, which needs a file longer than that.
    const std::string bytes = fileBytes(dir / "f.0004.exr");
    std::ofstream(dir / "f.0004.exr", std::ios::trunc | std::ios::binary) << bytes.substr(0, bytes.size() - 100);
    const Outcome r = run("--skip-existing " + shot + (dir / "f.####.exr").string());
    ASSERT_EQ(r.status, 0) << r.err;
    // Of six files two are deleted and one is cut short, which leaves 1, 3 and 6. Frame 4 exists
    // but is not counted as written, so finding a file of the right name is not enough.
    EXPECT_NE(r.err.find("skipping 3 frames already written: 1,3,6"), std::string::npos) << r.err;
    for (int f = 1; f <= 6; ++f) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.exr", f);
        EXPECT_TRUE(fileBytes(dir / ("f." + std::string(name))) == fileBytes(dir / ("whole." + std::string(name))))
            << name;
    }
}

// "5,7-12" for the frames 5, 7, 8, ..., 12, as the summaries write them.
std::string framesText(const std::vector<int>& sorted) {
    // Needs ascending numbers without duplicates. For 5, 7, 8, 9, 10, 11, 12 the first pass finds
    // no neighbour and writes "5"; the second moves j from 7 to 12 and writes ",7-12". An empty
    // list gives an empty string.
    std::string out;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
        if (!out.empty()) out += ',';
        out += std::to_string(sorted[i]);
        if (j > i) out.append("-").append(std::to_string(sorted[j]));
        i = j + 1;
    }
    return out;
}

// Starts a render far too long to finish, stops it by signal once some frames exist, and then
// checks the report against the files left in the folder. The set of frames is different on each
// run, so the expected messages are built from that folder.
TEST_F(TorvaneCommand, AnInterruptLeavesOnlyWholeFrames) {
    // The status is 128 plus the signal's number: SIGINT is 2 and gives 130, SIGTERM is 15 and
    // gives 143.
    const struct {
        int signal;
        const char* extension;
        int status;
    } cases[] = {{SIGINT, "png", 130}, {SIGTERM, "exr", 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        // A folder of its own for each case, so that the listing below counts nothing but what
        // this render put there.
        const std::filesystem::path out = dir / c.extension;
        std::filesystem::create_directories(out);
        const auto frames = [&] {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(out)) files.push_back(entry.path());
            return files;
        };
        const std::string output = (out / "f.####.").string() + c.extension;
        const pid_t pid =
            startCommand(commandLine("--set quality=Draft --plate --frames 1-100000 --jobs 4 -q -o " + output), dir);
        // This must stop the test on failure: kill with 0 or a negative number would signal a
        // whole group of processes, the test itself perhaps among them. The loop that follows
        // waits at most 600 x 100 ms, one minute.
        ASSERT_GT(pid, 0);
        // Mid-sequence: some frames written, four in flight.
        for (int wait = 0; wait < 600 && frames().size() < 6; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(pid, c.signal);
        const Outcome r = finishCommand(pid, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Listed again after the command has ended, since frames may be finished between the
        // signal and the exit.
        const std::vector<std::filesystem::path> left = frames();
        EXPECT_GE(left.size(), 6u);
        EXPECT_NE(r.err.find("interrupted after " + std::to_string(left.size()) + " frames\n"), std::string::npos)
            << r.err;
        // The frames not written, however they finished, and how to render only those.
        std::set<int> written;
        // For f.0007.png the stem is f.0007, the extension of that is .0007, and without its dot
        // it reads as 7.
        for (const std::filesystem::path& file : left)
            written.insert(std::stoi(file.stem().extension().string().substr(1)));
        // Filled in counting order, which framesText relies on to find its runs.
        std::vector<int> missing;
        for (int f = 1; f <= 100000; ++f)
            if (!written.count(f)) missing.push_back(f);
        EXPECT_NE(r.err.find("not written: frames " + framesText(missing) + "\n"), std::string::npos) << r.err;
        // The advice has to repeat the user's whole command, with --skip-existing added at the
        // end.
        EXPECT_NE(r.err.find("to render only those: " +
                             commandLine("--set quality=Draft --plate --frames 1-100000 "
                                         "--jobs 4 -q -o " +
                                         output) +
                             " --skip-existing\n"),
                  std::string::npos)
            << r.err;
        for (const std::filesystem::path& file : left) {
            EXPECT_NE(file.filename().string()[0], '.') << file;  // no hidden temporary file
            // Opening a file proves only that its header is whole; reading all the pixels also
            // finds one that was cut off further on.
            auto in = OIIO::ImageInput::open(file.string());
            ASSERT_TRUE(in) << file;
            std::vector<float> pixels(static_cast<std::size_t>(in->spec().image_pixels()) * 4);
            EXPECT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, pixels.data())) << file;
            EXPECT_EQ(in->spec().full_width, 64) << file;
        }
    }
}

}  // namespace
}  // namespace torvane::test
