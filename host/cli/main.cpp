// torvane-render: renders frames of an OpenFX image effect to EXR or PNG
// through our host, the way a compositing application would.

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "host/cli/colour_options.h"
#include "host/cli/default_bundle.h"
#include "host/cli/frame_jobs.h"
#include "host/cli/frame_list.h"
#include "host/cli/frame_pattern.h"
#include "host/cli/interrupts.h"
#include "host/cli/option_words.h"
#include "host/cli/options.h"
#include "host/cli/output_files.h"
#include "host/cli/param_values.h"
#include "host/cli/progress.h"
#include "host/cli/render_frames.h"
#include "host/cli/source_coverage.h"
#include "host/cli/source_files.h"
#include "host/cli/user_edits.h"
#include "host/host_error.h"
#include "host/instance.h"
#include "ofx/api/torvane_passes.h"
#include "torvane/version.h"

namespace fs = std::filesystem;
using namespace torvane;
using host::HostError;
using render::usage;
using render::UsageError;

namespace {

void warn(const std::string& text) { std::fprintf(stderr, "torvane-render: warning: %s\n", text.c_str()); }

// A single --frame wins over the --frames list, and with neither the one time is 0.
std::vector<double> frameTimes(const render::Options& o) {
    if (o.frame) return {*o.frame};
    if (o.frames.empty()) return {0.0};
    return usage([&] { return render::parseFrames(o.frames); });
}

OfxPointD renderScale(const std::string& text) {
    double sx = 0, sy = 0;
    const std::size_t comma = text.find(',');
    // Without a comma the one number serves both axes: "0.5" gives 0.5, 0.5, while "0.5,0.25" sets
    // them apart. The comma expression copies sx to sy and yields true, so ok still tells whether
    // parsing succeeded.
    const bool ok = comma == std::string::npos ? render::parseNumber(text, sx) && (sy = sx, true)
                                               : render::parseNumber(text.substr(0, comma), sx) &&
                                                     render::parseNumber(text.substr(comma + 1), sy);
    if (!ok || sx <= 0 || sy <= 0 || sx > 1 || sy > 1)
        throw UsageError("--render-scale \"" + text + "\" must be S or SX,SY with values in (0, 1]");
    return {sx, sy};
}

// An output that would replace a file of the source clip is refused: the
// plate is the user's data.
void refuseOverwrite(const std::string& output, const std::vector<double>& times, const render::SourceFiles& source) {
    // Both sides go through weakly_canonical, which resolves links and dot segments and accepts
    // paths that do not exist yet. Two spellings of one file, such as a/../p.exr and p.exr,
    // therefore compare equal.
    std::error_code ec;
    std::vector<fs::path> sources;
    for (const fs::path& f : source.files()) sources.push_back(fs::weakly_canonical(f, ec));
    for (double t : times) {
        const fs::path out = fs::weakly_canonical(render::framePath(output, t), ec);
        for (const fs::path& s : sources)
            if (out == s) throw UsageError("--output " + output + " would overwrite the source file " + s.string());
    }
}

// Does the work of one command in stages: check the words of the command line, size the project,
// load the effect and apply the edits, then list, check or render. Each stage relies on the ones
// before it. Returns 0 on success, 1 when frames failed or strict tracking was not met, and 128
// plus the signal number after an interrupt; other errors leave as exceptions for main to turn
// into a status.
int run(const render::Options& o, const CLI::App& app, const char* argv0) {
    render::checkUsage(app, o);
    const std::vector<double> times = frameTimes(o);
    const OfxPointD scale = renderScale(o.scale);
    const host::Depth depth = *render::depthNamed(o.depth);  // checkUsage refused any other word
    const std::string context = render::contextNamed(o.context);
    if (!o.source.empty() && o.plate) throw UsageError("--source and --plate cannot be combined");
    // Listing parameters writes no picture, so the output pattern is checked only when that is not
    // asked for.
    if (!o.listParams) {
        usage([&] { render::parsePattern(o.output); });
        render::checkOutput(o.output, times.size() > 1);
    }
    const render::ColourSetup colour = render::colourSetup(o, render::programDir(argv0));

    // The project takes the source's size and pixel aspect unless given.
    const std::shared_ptr<render::SourceFiles> source = render::openSource(o.source);
    host::Project project;
    render::sizeProject(project, o.width, o.height, o.pixelAspect, source.get());
    project.fps = o.fps;
    project.colourspace = colour.colourspace;
    // The times may come in any order, so the loop widens this first guess: 10, 3, 7 starts as 10
    // to 7 and ends as 3 to 10.
    project.frames = {times.front(), times.back()};
    for (double t : times) {
        project.frames.min = std::min(project.frames.min, t);
        project.frames.max = std::max(project.frames.max, t);
    }
    usage([&] { render::letterbox(project, o.projectOffset, o.projectSize); });
    if (source) {
        // Comes after sizeProject and letterbox, so that the source is given the project's final
        // size and pixel aspect.
        source->useProject(project.width, project.height, project.pixelAspect);
        if (!o.listParams) refuseOverwrite(o.output, times, *source);
    }

    host::HostOptions options = usage([&] { return render::hostOptions(o.hostSwitches); });
    options.colourStyle = colour.style;
    options.colourConfig = colour.config;
    // The order of these three matters at the end too: locals are destroyed in reverse, so the
    // instance goes before its bundle, and the bundle before the host it was loaded into.
    host::Host h(options);
    host::Bundle bundle(h, o.bundle.empty() ? render::defaultBundle(argv0) : o.bundle);
    host::Instance instance(bundle.plugin(0), context, project);
    instance.setOutputDepth(depth);

    const bool wantsSource = source || o.plate;
    // Checked before connect, so that a context without a Source clip is reported as a usage
    // error.
    if (wantsSource && instance.effect().findClip(kOfxImageEffectSimpleSourceClipName) == nullptr)
        throw UsageError("the " + o.context + " context has no Source clip for --source or --plate");
    host::InputFormat format;
    format.depth = depth;
    if (source) {
        // Pixels of a file with alpha are declared premultiplied; without alpha the clip is
        // declared opaque.
        format.premult = source->hasAlpha() ? host::Premult::PreMultiplied : host::Premult::Opaque;
        format.frames = source->frames();
        // The callback holds its own shared pointer to the source, which keeps the files' reader
        // alive for as long as the callback exists.
        instance.connect(
            kOfxImageEffectSimpleSourceClipName, [source](double t, OfxPointD s) { return source->frame(t, s); },
            format);
    } else if (o.plate) {
        format.premult = host::Premult::Opaque;
        instance.connect(
            kOfxImageEffectSimpleSourceClipName, [project](double, OfxPointD s) { return render::plate(project, s); },
            format);
    }

    // The first time as given, not the earliest: for 10, 3 the edits are applied at 10. The
    // parameter listings read their values at the same time.
    const double editTime = times.front();
    render::EditPlan plan;
    plan.preset = o.preset;
    if (!o.project.empty()) plan.edits = render::projectEdits(instance, o.project);
    // Edits from the command line are appended after those of the project file, and the plan keeps
    // that order.
    for (render::Edit& edit : render::commandEdits(instance, o.sets, o.keys)) plan.edits.push_back(std::move(edit));
    render::applyEdits(instance, plan, editTime, warn);

    for (const std::string& idle : render::idleOptions(app, o)) warn(idle);
    if (o.listParams) {
        if (o.format == "json")
            std::cout << render::listJson(instance, editTime).dump(2) << "\n";
        else
            std::cout << render::listText(instance, editTime);
        return 0;
    }
    // Deep data is the volume's: a frame in Legacy placement has none.
    if (o.deep)
        for (double t : times)
            if (instance.param("projection").valueAt(t).at(0) == 0.0)
                throw render::UsageError("--deep needs a 3D spatial mode: frame " + render::framePath("#", t) +
                                         " is in Legacy placement");
    // By this point the effect is loaded and the edits are applied, so a check covers those as
    // well. Frames the source does not hold are looked for only after it.
    if (o.check) {
        std::printf("torvane-render: check passed: %zu %s to %s; nothing rendered\n", times.size(),
                    times.size() == 1 ? "frame" : "frames", o.output.c_str());
        return 0;
    }

    // A frame the source does not hold is named before anything renders.
    std::vector<double> frames = times;
    render::SourceCoverage coverage;
    if (source) {
        coverage = render::sourceCoverage(instance, *source, times);
        for (const std::string& note : coverage.notes) warn(note);
        // All missing frames are named in one error, joined by semicolons, so that one attempt
        // shows the whole gap. With --continue-on-error they are left out here and reported at the
        // end.
        if (!coverage.missing.empty() && !o.continueOnError) {
            std::string all;
            for (const std::string& m : coverage.missing) all += (all.empty() ? "" : "; ") + m;
            throw HostError(all + "; nothing was rendered (--continue-on-error renders the frames it has)");
        }
        // From here on frames is what gets rendered, while times stays the full request that the
        // closing count refers to.
        frames = coverage.held;
    }

    render::FrameSetup setup;
    setup.instance = &instance;
    setup.scale = scale;
    setup.draft = o.draftRender;
    setup.output = o.output;
    setup.format.half = o.half;
    if (o.passes)
        setup.passes = {kTorvanePassFlame, kTorvanePassGlow,  kTorvanePassSparks, kTorvanePassSmoke,
                        kTorvanePassSpill, kTorvanePassAlpha, kTorvanePassDepth};
    if (o.deep) {
        setup.deep = true;
        // The deep passes follow any flat ones, first all colours and then all depths: two samples
        // add colour 0, colour 1, depth 0, depth 1.
        for (int k = 0; k < o.deepSamples; ++k) setup.passes.push_back(kTorvanePassDeepColour + std::to_string(k));
        for (int k = 0; k < o.deepSamples; ++k) setup.passes.push_back(kTorvanePassDeepDepth + std::to_string(k));
    }
    setup.format.view = o.view == "linear" ? render::View::Linear : render::View::Srgb;
    setup.format.pngBits = depth == host::Depth::Byte ? 8 : 16;
    // Set only when a colour config is in use and the working space is not the host's default;
    // otherwise PNG output keeps the built-in sRGB curve. The lambda copies the config handle and
    // the space's name, so it does not depend on the local colour.
    if (colour.config && colour.colourspace != host::kDefaultColourspace)
        setup.format.srgbView = [config = colour.config, from = colour.colourspace](float* rgba, std::size_t n) {
            config->convert(rgba, n, from, render::kSrgbDisplay);
        };
    setup.stats = o.stats || o.verbose;
    // Planned from the frames that remain, not from the request, so that missing source frames do
    // not claim jobs and thin out the CPU shares.
    setup.jobs = render::planJobs(o.jobs, frames.size(), h.cpus());
    render::Progress progress(frames.size(), render::Progress::styleFor(o.quiet));
    // Until now an interrupt ends the program at once: nothing is written yet.
    render::catchInterrupts();
    render::SequenceReport report;
    try {
        report = render::renderAll(setup, frames, o.continueOnError, progress);
    } catch (...) {
        progress.finish();
        // Once a signal has arrived, an exception is dropped here and the run is reported as
        // interrupted below. Without a signal it carries on to main.
        if (!render::interruption()) throw;
    }
    progress.finish();
    if (const int signal = render::interruption()) {
        const std::size_t written = progress.framesDone();
        std::fprintf(stderr, "torvane-render: interrupted after %zu frame%s\n", written, written == 1 ? "" : "s");
        // The shell's convention for a program ended by a signal: SIGINT, number 2, gives 130.
        return 128 + signal;
    }
    // What the effect said while rendering was reported with its frame.
    for (const host::Message& m : h.messages())
        if (!m.inRender && render::worthSaying(m))
            std::fprintf(stderr, "torvane-render: the effect says: %s\n", m.text.c_str());
    if (!report.notTracked.empty())
        warn("tracking not accepted on " + std::to_string(report.notTracked.size()) + " of " +
             std::to_string(frames.size()) + " frames: " + render::framesText(report.notTracked) +
             "; see --set diagnostics=\"Show anchors and status\"" +
             (o.strictTracking ? " (--strict-tracking: exit status 1)" : ""));
    for (const std::string& m : coverage.missing) std::fprintf(stderr, "torvane-render: not rendered: %s\n", m.c_str());
    // Frames left out for want of a source count as failed, and the total is that of the request:
    // 10 times with 2 left out and 1 failed render print 3 of 10.
    report.failed += coverage.left;
    if (report.failed) {
        std::fprintf(stderr, "torvane-render: %zu of %zu frames failed\n", report.failed, times.size());
        return 1;
    }
    // Frames without accepted tracking change the exit status only under --strict-tracking;
    // otherwise the warning above is all they cause.
    return o.strictTracking && !report.notTracked.empty() ? 1 : 0;
}

// Turns line breaks into spaces so that an error stays a single line on standard error.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// Status 2: the command line cannot mean anything.
int usageFailure(const char* what) {
    std::fprintf(stderr, "torvane-render: %s (see --help)\n", oneLine(what).c_str());
    return 2;
}

}  // namespace

// Parses the command line, answers the options that need no effect, and hands the rest to run.
// Exceptions end here as exit statuses: 2 for a usage error, 1 for other failures derived from
// std::exception.
int main(int argc, char** argv) {
    render::Options o;
    CLI::App app{
        "torvane-render: renders an OpenFX image effect (by default the Torvane bundle built beside this program)\n"
        "to EXR or PNG frames, driving it as a compositing application does. Host time is in frames."};
    render::addOptions(app, o);
    // In CLI11 the call for help is itself a ParseError, so its handler has to stand first, or
    // --help would end as a usage error.
    try {
        app.parse(argc, argv);
        render::refuseUnknownArguments(app);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        return usageFailure(e.what());
    } catch (const UsageError& e) {
        return usageFailure(e.what());
    }
    // Answered before run and its checkUsage, so neither this nor the list of options needs a
    // valid output or a bundle.
    if (o.version) {
        std::cout << "torvane-render " << version::label << "\n";
        return 0;
    }
    if (o.listOptions) {
        std::cout << render::optionList(app);
        return 0;
    }
    try {
        // UsageError is caught ahead of the general handler so that a bad command found inside run
        // still gives status 2.
        return run(o, app, argv[0]);
    } catch (const UsageError& e) {
        return usageFailure(e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "torvane-render: %s\n", oneLine(e.what()).c_str());
        return 1;
    }
}
