#pragma once
// The command line of torvane-render: its options, their help, and the
// checks that make a mistyped command a usage error (exit status 2).

#include <optional>
#include <string>
#include <vector>

#include "apps/render/colour_options.h"
#include "apps/render/host_switches.h"
#include "apps/render/usage_error.h"

namespace CLI {
class App;
}

namespace torvane::render {

struct Options {
    std::string bundle;
    std::string frames;
    std::optional<double> frame;
    std::optional<int> width, height;  // none: the source's size, else 1920 x 1080
    std::string scale = "1";
    std::optional<std::string> region;  // X0,Y0,X1,Y1: only that window of the frame
    std::vector<std::string> join;      // region files to join into --output
    bool draftRender = false;           // every frame asks the effect for a draft
    std::optional<double> pixelAspect;  // none: the source's, else 1
    double fps = 24.0;
    std::string context = "general";
    std::vector<std::string> sets, keys;
    std::string project, preset, source, output;
    bool plate = false;
    std::string depth = "float";
    bool half = false;
    bool passes = false;  // the light passes, the element's alpha and the depth as layers of each EXR
    bool deep = false;    // deep scan-line EXR instead of the flat picture
    int deepSamples = 8;  // the most samples of a deep pixel
    std::string view = "srgb";
    unsigned jobs = 0;  // frames in flight; 0 = automatic
    bool listParams = false;
    bool check = false;       // everything a render checks, then stop before the first frame
    bool trackCheck = false;  // only the built-in tracking of the frames, at full resolution
    std::string format = "text";
    bool stats = false, verbose = false, quiet = false;
    bool continueOnError = false;
    bool skipExisting = false;    // frames whose files are there and read in full are not rendered again
    bool strictTracking = false;  // a frame whose tracking was not accepted makes the exit status 1
    bool version = false;
    bool listOptions = false;                // the option list for scripts that pass options on
    bool listFrames = false;                 // --check, then the frame size and every frame's file, for scripts
    HostSwitches hostSwitches;               // a more limited host, --threads among them
    std::string projectOffset, projectSize;  // a letterboxed project
    ColourOptions colour;                    // --colorspace, --ocio, --color-management
};

// Declares every option on `app`, writing into `o`.
void addOptions(CLI::App& app, Options& o);

// Every option of `app`, one a line: "flag", "value" or "values" (it also
// takes the words after its value that are no option), then its long and
// short names ("value --output -o"). Scripts that wrap torvane-render split
// their command lines by it.
std::string optionList(const CLI::App& app);

// After parsing: refuses the arguments that are no option of ours, with
// the option a mistyped one most likely meant. Throws UsageError.
void refuseUnknownArguments(const CLI::App& app);

// After parsing: refuses options given twice that take one value, and
// options that contradict each other. Throws UsageError.
void checkUsage(const CLI::App& app, const Options& o);

// Options that do nothing, or less than they seem, with the others given
// ("--half" for PNG output, "--depth 8" for EXR).
std::vector<std::string> idleOptions(const CLI::App& app, const Options& o);

}  // namespace torvane::render
