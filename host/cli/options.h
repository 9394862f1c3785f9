#pragma once
// The command line of torvane-render: its options, their help, and the
// checks that make a mistyped command a usage error (exit status 2).

#include <optional>
#include <string>
#include <vector>

#include "host/cli/host_switches.h"
#include "host/cli/usage_error.h"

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
    bool draftRender = false;           // every frame asks the effect for a draft
    std::optional<double> pixelAspect;  // none: the source's, else 1
    double fps = 24.0;
    std::string context = "general";
    std::vector<std::string> sets, keys;
    std::string project, preset, source, output;
    bool plate = false;
    std::string depth = "float";
    bool half = false;
    std::string view = "srgb";
    unsigned jobs = 0;  // frames in flight; 0 = automatic
    bool listParams = false;
    std::string format = "text";
    bool stats = false, verbose = false, quiet = false;
    bool continueOnError = false;
    bool version = false;
    HostSwitches hostSwitches;               // a more limited host, --threads among them
    std::string projectOffset, projectSize;  // a letterboxed project
};

// Declares every option on `app`, writing into `o`.
void addOptions(CLI::App& app, Options& o);

// After parsing: refuses options given twice that take one value, and
// options that contradict each other. Throws UsageError.
void checkUsage(const CLI::App& app, const Options& o);

// Options that do nothing with the others given ("--half" for PNG output).
std::vector<std::string> idleOptions(const CLI::App& app, const Options& o);

}  // namespace torvane::render
