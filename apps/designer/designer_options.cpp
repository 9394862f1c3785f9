/*
 * Ties the command line to a DesignerOptions and checks the values it ends up with. Registering
 * only records where each value goes; the fields are filled when the caller parses, so the check
 * belongs after that. An option left out keeps its field's default, so an absent size stays an
 * empty optional.
 */
#include "apps/designer/designer_options.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <filesystem>

#include "apps/render/usage_error.h"

namespace torvane::designer {

// The parser keeps references to the fields of o, so o must stay alive and in place until parsing
// is done.
void addOptions(CLI::App& app, DesignerOptions& o) {
    app.get_formatter()->column_width(34);
    app.add_option("--bundle", o.bundle,
                   "OpenFX bundle directory NAME.ofx.bundle (default: Torvane.ofx.bundle as torvane-render finds it)");
    auto* source = app.add_option("--source", o.source,
                                  "Source clip: an image file or a numbered sequence (####, %04d or @); sets the "
                                  "project size unless --width/--height are given");
    // Excluding the source option makes giving both --plate and --source a parse error.
    app.add_flag("--plate", o.plate, "Use the built-in procedural plate as the source clip")->excludes(source);
    app.add_option("--width", o.width, "Full-resolution project width in pixels (default: the source's, else 1920)");
    app.add_option("--height", o.height, "Full-resolution project height in pixels (default: the source's, else 1080)");
    app.add_option("--fps", o.fps, "Frame rate of the effect (default 24)");
    app.add_option("--frames", o.frames,
                   "Frames the frame slider covers, as torvane-render --frames takes them (default: the source's, "
                   "else 1-48)");
    app.add_option("--preset", o.preset, "Start from a look preset (label or index), then --project, --set, --key");
    app.add_option("--project", o.project, "JSON file of values and keys, as torvane-render --project reads it");
    app.add_option("--set", o.sets, "Set a parameter: name=value, as torvane-render --set; repeatable");
    app.add_option("--key", o.keys, "Set a keyframe: name@time=value; repeatable");
    render::addColourOptions(app, o.colour);
    app.add_option("--threads", o.threads, "Number of CPUs the host reports to the effect (default: this machine's)");
    app.add_option("--port", o.port, "Port on 127.0.0.1 to serve the page on (default: a free one)");
    app.add_option("--output-folder", o.outputFolder,
                   "Folder that renders and saved projects go to, and the only one written (default: this one)");
    app.add_flag("--version", o.version, "Print the version and exit");
}

void checkOptions(const DesignerOptions& o) {
    using render::UsageError;
    // An unset size is skipped; 1 and 32768 pass, 0 and 32769 are refused.
    for (const std::optional<int>& size : {o.width, o.height})
        if (size && (*size <= 0 || *size > 32768)) throw UsageError("--width and --height must be between 1 and 32768");
    // NaN needs the finite test, since comparing it with 0 is false and would let it through.
    if (!std::isfinite(o.fps) || o.fps <= 0) throw UsageError("--fps must be a positive number");
    if (o.port < 0 || o.port > 65535) throw UsageError("--port must be between 0 and 65535");
    std::error_code ec;
    // The error_code overload returns false for a path that can't be examined instead of throwing
    // a filesystem exception, so that case ends in the same UsageError as a missing folder or a
    // plain file.
    if (!std::filesystem::is_directory(o.outputFolder, ec))
        throw UsageError("--output-folder " + o.outputFolder + " is not a folder");
}

}  // namespace torvane::designer
