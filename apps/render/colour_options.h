#pragma once
// The colour side of a command: the space its frames are in and take back
// (--colorspace), the config that names and converts the spaces (--ocio or
// $OCIO, else the one installed with torvane-render) and the colour
// management style the host offers the effect (--color-management).
// torvane-render and torvane-designer take them alike.

#include <filesystem>
#include <memory>
#include <string>

#include "host/library.h"

namespace CLI {
class App;
}

namespace torvane::render {

struct Options;

// The colour options as typed.
struct ColourOptions {
    std::string colorspace;                // of the source and the output; empty = lin_rec709_srgb
    std::string ocio;                      // colour config; empty = $OCIO, else the installed one
    std::string colorManagement = "core";  // the style offered to the effect
};

// Declares --colorspace, --ocio and --color-management on `app`.
void addColourOptions(CLI::App& app, ColourOptions& o);

// The config's space that PNG's sRGB view goes through.
inline constexpr const char* kSrgbDisplay = "srgb_display";

struct ColourSetup {
    std::string colourspace = host::kDefaultColourspace;
    host::ColourStyle style = host::ColourStyle::Core;
    std::shared_ptr<const host::ColourConfig> config;  // null: the default space, nothing to convert
    std::string configPath;                            // of `config`
    std::string source;                                // how the config was named, for messages
};

// Loads a config only when the command needs one: a colourspace other than
// the default, or a config named by --ocio or $OCIO. Throws UsageError for a
// bad style, a config that cannot be read, or a colourspace the config does
// not have (naming the ones it has); HostError when the colour module
// installed with the program is missing.
ColourSetup colourSetup(const ColourOptions& o, const std::filesystem::path& programDir);
// The same for a torvane-render command, whose PNG output's sRGB view also
// needs the config's display space.
ColourSetup colourSetup(const Options& o, const std::filesystem::path& programDir);

}  // namespace torvane::render
