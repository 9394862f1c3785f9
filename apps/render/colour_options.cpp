/*
 * Declares the colour options on the command line and turns what was typed into a ColourSetup. The
 * config path comes from the option, else from the OCIO environment variable, else from the
 * installed file, and the work ends early with no config when there is nothing to convert.
 * Otherwise a shared module is loaded with dlopen, opens the config, and the colourspace is looked
 * up in it. The overload taking Options runs all this first and then adds a check for PNG output.
 */
#include "apps/render/colour_options.h"

#include <dlfcn.h>

#include <CLI/CLI.hpp>

#include <cstdlib>

#include "apps/render/options.h"
#include "apps/render/output_files.h"
#include "host/library.h"

namespace torvane::render {

namespace fs = std::filesystem;

namespace {

using OpenConfig = host::ColourConfig* (*)(const char* path, char* error, unsigned long size);

// The first of the places a file of the program is installed that exists.
fs::path installed(const fs::path& programDir, const fs::path& built, const fs::path& packaged) {
    // With an error code, exists returns false instead of throwing, so a folder that cannot be
    // looked into counts as one without the file.
    std::error_code ec;
    for (const fs::path& candidate : {programDir / built, programDir.parent_path() / packaged})
        if (fs::exists(candidate, ec)) return candidate;
    // Neither is there: the first place is returned all the same, so the load that then fails has
    // a path to name.
    return programDir / built;
}

// OpenColorIO comes in with its module, the first time a config is read; the
// module stays loaded for the rest of the process.
OpenConfig colourModule(const fs::path& programDir) {
    // Set only once the symbol is found, so a call after a failed load tries again.
    static OpenConfig open = nullptr;
    if (open) return open;
    const fs::path path = installed(programDir, "colour/torvane-ocio.so", "lib/torvane/torvane-ocio.so");
    // RTLD_NOW resolves the module's undefined functions here, so a missing one fails this call
    // rather than a later conversion. RTLD_LOCAL keeps its symbols out of the lookup for libraries
    // loaded afterwards.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // dlerror clears its message when read and may return null, so it is called once and the
        // result kept.
        const char* why = dlerror();
        throw host::HostError("cannot load the colour module " + path.string() + ": " + (why ? why : "unknown error"));
    }
    open = reinterpret_cast<OpenConfig>(dlsym(module, "torvaneOpenColourConfig"));
    if (!open) throw host::HostError("the colour module " + path.string() + " has no torvaneOpenColourConfig");
    return open;
}

host::ColourStyle styleNamed(const std::string& text) {
    if (text == "none") return host::ColourStyle::None;
    if (text == "basic") return host::ColourStyle::Basic;
    if (text == "core") return host::ColourStyle::Core;
    throw UsageError("--color-management must be none, basic or core, not \"" + text + "\"");
}

std::string nameList(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The config installed with torvane-render: build/colour/config.ocio beside
// the program, or share/torvane/config.ocio one folder up.
fs::path defaultColourConfig(const fs::path& programDir) {
    return installed(programDir, "colour/config.ocio", "share/torvane/config.ocio");
}

}  // namespace

void addColourOptions(CLI::App& app, ColourOptions& o) {
    // CLI11 holds references to these fields and fills them while parsing, so `o` must outlive the
    // parse.
    app.add_option("--colorspace", o.colorspace,
                   "Colourspace of the source frames and of the output (default: the linear space the source's "
                   "OpenEXR chromaticities name, else lin_rec709_srgb, which converts nothing); the host converts the "
                   "source into the space the effect asks for and its output back");
    app.add_option("--ocio", o.ocio,
                   "OpenColorIO config naming the colourspaces (default: $OCIO, else the one installed with "
                   "torvane-render)");
    app.add_option("--color-management", o.colorManagement,
                   "Colour management the host offers the effect: core (default), basic or none");
}

ColourSetup colourSetup(const ColourOptions& o, const fs::path& programDir) {
    ColourSetup setup;
    setup.style = styleNamed(o.colorManagement);
    if (!o.colorspace.empty()) setup.colourspace = o.colorspace;
    const char* environment = std::getenv("OCIO");
    std::string source = "--ocio " + o.ocio;
    setup.configPath = o.ocio;
    // A variable that is set but empty counts as unset.
    if (setup.configPath.empty() && environment && *environment) {
        setup.configPath = environment;
        source = "$OCIO (" + setup.configPath + ")";
    }
    // The default space of the default config converts nothing: no config.
    if (setup.configPath.empty() && setup.colourspace == host::kDefaultColourspace) return setup;
    if (setup.configPath.empty()) {
        setup.configPath = defaultColourConfig(programDir).string();
        source = "the colour config " + setup.configPath;
    }

    // Starts as an empty string, so the message below is well formed even if the module writes no
    // reason.
    char why[512] = "";
    host::ColourConfig* config = colourModule(programDir)(setup.configPath.c_str(), why, sizeof why);
    if (!config) throw UsageError(source + " cannot be read: " + why);
    // From here the shared_ptr owns the config, so the throw below releases it.
    setup.config.reset(config);
    setup.source = source;
    if (!setup.config->has(setup.colourspace))
        throw UsageError("--colorspace \"" + setup.colourspace + "\" is not in " + source +
                         "; its colourspaces are: " + nameList(setup.config->names()));
    // Names match as the config matches them (without regard to case, roles
    // for their spaces); the rest of the run uses the space's own name.
    setup.colourspace = setup.config->resolve(setup.colourspace);
    return setup;
}

ColourSetup colourSetup(const Options& o, const fs::path& programDir) {
    ColourSetup setup = colourSetup(o.colour, programDir);
    const bool srgbPng = !o.output.empty() && isPng(o.output) && o.view == "srgb";
    // The config is null only when the colourspace is the default one, so testing the colourspace
    // first keeps a null config from being dereferenced.
    if (srgbPng && setup.colourspace != host::kDefaultColourspace && !setup.config->has(kSrgbDisplay))
        throw UsageError(setup.source + " has no " + kSrgbDisplay + " for the sRGB view of " + o.output +
                         " (--view linear writes the colourspace's own values)");
    return setup;
}

}  // namespace torvane::render
