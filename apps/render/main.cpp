// torvane-render: renders frames of an OpenFX image effect to EXR or PNG
// through our host, the way a compositing application would.

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "apps/render/band_join.h"
#include "apps/render/colour_options.h"
#include "apps/render/default_bundle.h"
#include "apps/render/existing_frames.h"
#include "apps/render/fill_command.h"
#include "apps/render/frame_jobs.h"
#include "apps/render/frame_list.h"
#include "apps/render/frame_pattern.h"
#include "apps/render/frame_plan.h"
#include "apps/render/frame_range_pattern.h"
#include "apps/render/frame_region.h"
#include "apps/render/interrupts.h"
#include "apps/render/name_suggestions.h"
#include "apps/render/option_words.h"
#include "apps/render/options.h"
#include "apps/render/output_files.h"
#include "apps/render/output_folder.h"
#include "apps/render/param_values.h"
#include "apps/render/progress.h"
#include "apps/render/render_frames.h"
#include "apps/render/source_colour.h"
#include "apps/render/source_coverage.h"
#include "apps/render/source_files.h"
#include "apps/render/track_check.h"
#include "apps/render/user_edits.h"
#include "host/library.h"
#include "torvane/version.h"

namespace fs = std::filesystem;
using namespace torvane;
using host::HostError;
using render::usage;
using render::UsageError;

namespace {

void warn(const std::string& text) { std::fprintf(stderr, "torvane-render: warning: %s\n", text.c_str()); }

// Without --frames, a source named with its frames (shot.1001-1036#.exr)
// renders those.
std::vector<double> frameTimes(const render::Options& o) {
    // A single --frame goes first, then a typed --frames, then the range in the source's name;
    // with none of them the one time is 0.
    if (o.frame) return {*o.frame};
    const std::optional<std::string> named = render::rangedPattern(o.source).frames;
    if (o.frames.empty() && !named) return {0.0};
    return usage([&] { return render::parseFrames(o.frames.empty() ? *named : o.frames); });
}

OfxPointD renderScale(const std::string& text) {
    double sx = 0, sy = 0;
    const std::size_t comma = text.find(',');
    // One number serves both axes: "0.5" gives 0.5 and 0.5, the comma operator copying sx to sy
    // and then yielding true. "1,0.5" halves only the second axis.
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
    std::error_code ec;
    std::vector<fs::path> sources;
    // weakly_canonical follows links and removes dots in the part of a path that exists, so an
    // output not yet written can still be compared with a source reached by another route.
    for (const fs::path& f : source.files()) sources.push_back(fs::weakly_canonical(f, ec));
    // Goes through all requested times, before --skip-existing narrows them, so a clash is refused
    // even on a frame that would have been skipped.
    for (double t : times) {
        const fs::path out = fs::weakly_canonical(render::framePath(output, t), ec);
        for (const fs::path& s : sources)
            if (out == s) throw UsageError("--output " + output + " would overwrite the source file " + s.string());
    }
}

// The window of --region, checked against the frame before the bundle loads.
std::optional<OfxRectI> region(const render::Options& o, const host::Project& project, OfxPointD scale) {
    // Listing parameters renders nothing, so a region is then ignored instead of checked.
    if (!o.region || o.listParams) return std::nullopt;
    if (!render::isExr(o.output))
        throw UsageError("--region writes EXR, whose data window holds a part of the frame: " + o.output +
                         " must end in .exr");
    if (scale.x != 1.0 || scale.y != 1.0)
        throw UsageError(
            "--region takes the pixels of the full-resolution frame: it cannot be combined with "
            "--render-scale");
    return render::parseRegion(*o.region, project.width, project.height);
}

// --join: the files of --region renders into the frame they cover.
int join(const render::Options& o, const CLI::App& app) {
    // Asks which options were given on the command line, not what o holds, so default values do
    // not count as a conflict.
    for (const CLI::Option* option : app.get_options())
        if (option->count() > 0 && option->get_name() != "--join" && option->get_name() != "--output" &&
            option->get_name() != "--quiet")
            throw UsageError("--join takes only --output: the region files hold everything else, not " +
                             option->get_name());
    if (o.output.empty()) throw UsageError("--join needs --output FRAME.exr");
    render::joinRegions(o.join, o.output);
    return 0;
}

// After an interrupt: the frames of the command that have no file, and the
// command that renders only those.
void sayWhatIsLeft(const std::string& output, const std::vector<double>& times, const std::string& fill) {
    std::vector<double> left;
    const render::FramePattern pattern = render::parsePattern(output);
    std::error_code ec;
    // Looks at the disk, not at the job report, so a file that was there before the run counts as
    // written.
    for (double t : times)
        if (!fs::exists(render::framePath(pattern, t), ec)) left.push_back(t);
    if (left.empty()) return;
    std::fprintf(stderr, "torvane-render: not written: %s %s\ntorvane-render: to render only those: %s\n",
                 left.size() == 1 ? "frame" : "frames", render::framesText(left).c_str(), fill.c_str());
}

// Checks first, work later: times, output name, source, colour and region are settled before the
// bundle loads. Then come the instance, its clips and its edits, in that order, and only after
// them the listing, check, track check or render. Returns 0 for success, 1 when frames or strict
// tracking failed and 128 plus the signal after an interrupt; other trouble is thrown to main.
int run(const render::Options& o, const CLI::App& app, const char* argv0, const std::string& fill) {
    if (!o.join.empty()) return join(o, app);
    render::checkUsage(app, o);
    const std::vector<double> times = frameTimes(o);
    const OfxPointD scale = renderScale(o.scale);
    const host::Depth depth = *render::depthNamed(o.depth);  // checkUsage refused any other word
    std::string context = render::contextNamed(o.context);
    if (!o.source.empty() && o.plate) throw UsageError("--source and --plate cannot be combined");
    render::OutputFolder folder;
    // Listing and track checks write no frames, so the output name is not looked at and folder
    // stays as constructed.
    if (!o.listParams && !o.trackCheck) {
        usage([&] { render::parsePattern(o.output); });
        render::checkOutput(o.output, times.size() > 1);
        folder = render::outputFolder(o.output);
    }
    // The project takes the source's size and pixel aspect unless given, and
    // its colourspace from the source's header unless --colorspace is typed.
    const std::shared_ptr<render::SourceFiles> source = render::openSource(o.source);
    const render::ColourSetup colour = render::taggedColourSetup(
        o.colour, source.get(),
        [&](const render::ColourOptions& c) {
            // Works on a copy of the options, so the setup can be built for whatever colour
            // options are passed in while the typed ones stay as they were.
            render::Options typed = o;
            typed.colour = c;
            return render::colourSetup(typed, render::programDir(argv0));
        },
        [](const std::string& line) { std::fprintf(stderr, "torvane-render: %s\n", line.c_str()); }, warn);
    host::Project project;
    render::sizeProject(project, o.width, o.height, o.pixelAspect, source.get());
    project.fps = o.fps;
    project.colourspace = colour.colourspace;
    // The times may be in any order, so the first and last are only a start: 10,1,5 begins as 10
    // to 5 and the loop widens it to 1 to 10. front() and back() need at least one time.
    project.frames = {times.front(), times.back()};
    for (double t : times) {
        project.frames.min = std::min(project.frames.min, t);
        project.frames.max = std::max(project.frames.max, t);
    }
    usage([&] { render::letterbox(project, o.projectOffset, o.projectSize); });
    const std::optional<OfxRectI> window = region(o, project, scale);
    if (source) {
        // Hands the source the size and pixel aspect that sizeProject settled, so it has to come
        // after that call.
        source->useProject(project.width, project.height, project.pixelAspect);
        if (!o.listParams && !o.trackCheck) refuseOverwrite(o.output, times, *source);
    }

    host::HostOptions options = usage([&] { return render::hostOptions(o.hostSwitches); });
    // Filled in after hostOptions, which builds its result afresh from the profile and knows
    // nothing of colour.
    options.colourStyle = colour.style;
    options.colourConfig = colour.config;
    // Host, bundle and instance are locals built one from another and destroyed in reverse, so the
    // instance goes before the bundle and the bundle before the host. Keep this order of
    // declaration.
    host::Host h(options);
    host::Bundle bundle(h, o.bundle.empty() ? render::defaultBundle(argv0) : o.bundle);
    // Unless asked for, a host without the general context (--host-profile
    // minimal) renders in the first context it and the effect share.
    const std::vector<std::string> shared = bundle.plugin(0).contexts();
    // A typed --context is kept even when the effect does not list it; only the default gives way.
    if (app.count("--context") == 0 && !shared.empty() &&
        std::find(shared.begin(), shared.end(), context) == shared.end())
        context = shared.front();
    host::Instance instance(bundle.plugin(0), context, project);
    instance.setOutputDepth(depth);

    const bool wantsSource = source || o.plate;
    // Has to wait for the instance, since the clips depend on the context finally chosen. The
    // message cuts the common prefix off the context's name, so OfxImageEffectContextGenerator is
    // shown as "generator".
    if (wantsSource && instance.effect().findClip(kOfxImageEffectSimpleSourceClipName) == nullptr)
        throw UsageError("the " + render::lowercase(context.substr(std::strlen("OfxImageEffectContext"))) +
                         " context has no Source clip for --source or --plate");
    host::InputFormat format;
    format.depth = depth;
    if (source) {
        // A source without alpha is declared opaque; with alpha, its colour counts as already
        // multiplied by it.
        format.premult = source->hasAlpha() ? host::Premult::PreMultiplied : host::Premult::Opaque;
        format.frames = source->frames();
        // The callback holds its own shared pointer, so the source lives as long as the clip may
        // ask for frames.
        instance.connect(
            kOfxImageEffectSimpleSourceClipName, [source](double t, OfxPointD s) { return source->frame(t, s); },
            format);
    } else if (o.plate) {
        format.premult = host::Premult::Opaque;
        // Captures a copy of the project as it stands here, so later changes to project would not
        // reach the plate.
        instance.connect(
            kOfxImageEffectSimpleSourceClipName, [project](double, OfxPointD s) { return render::plate(project, s); },
            format);
    }

    // The first time in the order given, not the lowest: with 10,1,5 the edits are applied and the
    // parameters listed at 10.
    const double editTime = times.front();
    render::EditPlan plan;
    plan.preset = o.preset;
    if (!o.project.empty()) plan.edits = render::projectEdits(instance, o.project);
    // Edits of the command line are appended after those of the project file, and both travel with
    // the preset in one plan.
    for (render::Edit& edit : render::commandEdits(instance, o.sets, o.keys)) plan.edits.push_back(std::move(edit));
    render::applyEdits(instance, plan, editTime, warn);

    for (const std::string& idle : render::idleOptions(app, o)) warn(idle);
    for (const std::string& idle : render::trackCheckIdleOptions(app, o)) warn(idle);
    if (o.trackCheck && !wantsSource) throw UsageError("--track-check needs --source (or --plate) to track in");
    // Comes after applyEdits, so the listing is read from the edited instance, and before anything
    // that needs an output.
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

    // Frames already written whole are left as they are.
    std::vector<double> frames = times;
    if (o.skipExisting) {
        // A file counts as written only with what this render writes: deep data, or the passes' layers.
        render::FrameContents contents;
        contents.deep = o.deep;
        if (o.passes)
            for (const char* light : {"flame", "glow", "sparks", "smoke", "spill"})
                for (const char* c : {".R", ".G", ".B"}) contents.channels.push_back(std::string(light) + c);
        if (o.passes) contents.channels.push_back("element.A");
        const render::ExistingFrames existing = render::existingFrames(o.output, times, contents);
        render::sayExisting(existing);
        // From here frames is what remains to be done, while times stays the full request; the
        // note after an interrupt still goes by times.
        frames = existing.toRender;
    }

    // A frame the source does not hold is named before anything renders,
    // and fails a check as it would fail the render.
    render::SourceCoverage coverage;
    if (source) {
        coverage = render::sourceCoverage(instance, *source, frames);
        for (const std::string& note : coverage.notes) warn(note);
        // A missing frame ends the run unless --continue-on-error is given, and ends a --check
        // even then, because the render itself would exit with 1.
        if (!coverage.missing.empty() && (!o.continueOnError || o.check)) {
            std::string all;
            for (const std::string& m : coverage.missing) all += (all.empty() ? "" : "; ") + m;
            if (!o.check)
                throw HostError(all + "; nothing was rendered (--continue-on-error renders the frames it has)");
            throw HostError("check failed: " + all +
                            (o.continueOnError ? "; --continue-on-error would render the others and exit 1"
                                               : "; the render would stop before the first frame"));
        }
        // Missing frames get this far only with --continue-on-error and without --check. They
        // leave the list here but are counted again in the exit status below.
        frames = coverage.held;
    }
    // Returns before the output folder is made, so a check leaves the disk as it found it.
    if (o.check) {
        // --list-frames is --check that tells a script what it passed.
        if (o.listFrames) {
            std::cout << render::framePlan(project, colour, o.output, frames);
            return 0;
        }
        // The text built for the missing folder is a temporary that lives until printf returns, so
        // its c_str() may be passed directly but must not be stored.
        std::printf("torvane-render: check passed: %zu %s to %s%s; nothing rendered\n", frames.size(),
                    frames.size() == 1 ? "frame" : "frames", o.output.c_str(),
                    folder.missing ? (" (its folder " + folder.path.string() + " would be made)").c_str() : "");
        return 0;
    }
    // Left until the listing and the checks have returned and the source's frames are known, so a
    // refused command leaves no empty folder behind.
    if (folder.missing) {
        render::makeOutputFolder(folder);
        std::fprintf(stderr, "torvane-render: made output folder %s\n", folder.path.string().c_str());
    }

    if (o.trackCheck) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<render::TrackVerdict> verdicts =
            render::trackFrames(instance, frames, render::planJobs(o.jobs, frames.size(), h.cpus()),
                                source ? source->frames() : std::nullopt);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const std::string& m : coverage.missing)
            std::fprintf(stderr, "torvane-render: not checked: %s\n", m.c_str());
        // Takes the worse of the two results: frames that could not be checked give at least 1
        // even when the verdicts are good.
        return std::max(render::reportTrackCheck(verdicts, seconds), coverage.left ? 1 : 0);
    }

    render::FrameSetup setup;
    // Only a pointer is stored, so the instance must outlive the setup and the render that uses
    // it.
    setup.instance = &instance;
    setup.scale = scale;
    setup.draft = o.draftRender;
    setup.window = window;
    setup.output = o.output;
    // Either the switch or the render depth asks for half; neither turns the other off.
    setup.format.half = o.half || o.depth == "half";
    setup.format.region = window;
    if (o.passes)
        setup.passes = {kTorvanePassFlame, kTorvanePassGlow,  kTorvanePassSparks, kTorvanePassSmoke,
                        kTorvanePassSpill, kTorvanePassAlpha, kTorvanePassDepth};
    if (o.deep) {
        setup.deep = true;
        // All colour passes come before all depth passes, behind any passes set above: two samples
        // append colour 0, colour 1, depth 0, depth 1. The names are numbered from 0.
        for (int k = 0; k < o.deepSamples; ++k) setup.passes.push_back(kTorvanePassDeepColour + std::to_string(k));
        for (int k = 0; k < o.deepSamples; ++k) setup.passes.push_back(kTorvanePassDeepDepth + std::to_string(k));
    }
    setup.format.view = o.view == "linear" ? render::View::Linear : render::View::Srgb;
    // Only byte renders give 8-bit PNGs; the other depths are written with 16 bits.
    setup.format.pngBits = depth == host::Depth::Byte ? 8 : 16;
    // Set only when a config was read and the working colourspace is not the host's default. The
    // function keeps its own copies of the config pointer and the name, so it does not depend on
    // colour.
    if (colour.config && colour.colourspace != host::kDefaultColourspace)
        setup.format.srgbView = [config = colour.config, from = colour.colourspace](float* rgba, std::size_t n) {
            config->convert(rgba, n, from, render::kSrgbDisplay);
        };
    setup.stats = o.stats || o.verbose;
    // Planned from the frames still to render, not from those requested, so skipped and missing
    // frames do not raise the number of jobs.
    setup.jobs = render::planJobs(o.jobs, frames.size(), h.cpus());
    render::Progress progress(frames.size(), render::Progress::styleFor(o.quiet));
    // Until now an interrupt ends the program at once: nothing is written yet.
    render::catchInterrupts();
    render::SequenceReport report;
    try {
        report = render::renderAll(setup, frames, o.continueOnError, progress);
    } catch (...) {
        // Closes the progress display before any message is printed. When the exception is
        // dropped, finish() runs again below, so it has to bear a second call.
        progress.finish();
        // Once a signal is recorded, whatever was thrown is taken as the result of the
        // interruption and reported below; otherwise it goes on to main.
        if (!render::interruption()) throw;
    }
    progress.finish();
    // Also reached when renderAll returned normally, so a signal that came during the last frame
    // still counts as an interruption.
    if (const int signal = render::interruption()) {
        const std::size_t written = progress.framesDone();
        std::fprintf(stderr, "torvane-render: interrupted after %zu frame%s\n", written, written == 1 ? "" : "s");
        sayWhatIsLeft(o.output, times, fill);
        // The shell's convention for a program ended by a signal: SIGINT is 2 and gives 130,
        // SIGTERM is 15 and gives 143.
        return 128 + signal;
    }
    // What the effect said while rendering was reported with its frame.
    for (const host::Message& m : h.messages())
        if (!m.inRender && render::worthSaying(m))
            std::fprintf(stderr, "torvane-render: the effect says: %s\n", m.text.c_str());
    // A frame that was rendered without accepted tracking is only a warning here; it changes the
    // exit status at the end, under --strict-tracking.
    if (!report.notTracked.empty())
        warn("tracking not accepted on " + std::to_string(report.notTracked.size()) + " of " +
             std::to_string(frames.size()) + " frames: " + render::framesText(report.notTracked) +
             "; see --set diagnostics=\"Show anchors and status\"" +
             (o.strictTracking ? " (--strict-tracking: exit status 1)" : ""));
    for (const std::string& m : coverage.missing) std::fprintf(stderr, "torvane-render: not rendered: %s\n", m.c_str());
    // Frames the source lacks count as failed. With 10 requested, 2 of them missing and 1 failing,
    // frames holds 8 and the message says 3 of 10.
    report.failed += coverage.left;
    if (report.failed) {
        std::fprintf(stderr, "torvane-render: %zu of %zu frames failed\n", report.failed,
                     frames.size() + coverage.left);
        return 1;
    }
    // Read as (strict and something not tracked) ? 1 : 0, since && binds tighter than the
    // conditional.
    return o.strictTracking && !report.notTracked.empty() ? 1 : 0;
}

std::string oneLine(std::string text) {
    // Keeps an error to one line of stderr, whatever line breaks its text holds.
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// Status 2: the command line cannot mean anything. A message that already
// says where to look gets no second pointer.
int usageFailure(const char* what) {
    const std::string text = oneLine(what);
    // Matches any "see --", so a message naming another switch such as --list-options also goes
    // without the pointer to --help.
    const bool pointed = text.find("see --") != std::string::npos;
    std::fprintf(stderr, "torvane-render: %s%s\n", text.c_str(), pointed ? "" : " (see --help)");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    render::Options o;
    CLI::App app{
        "torvane-render: renders an OpenFX image effect (by default the Torvane bundle built beside this program)\n"
        "to EXR or PNG frames, driving it as a compositing application does. Host time is in frames."};
    // Ties the options to the fields of o, so it must come before parse, which fills them in.
    render::addOptions(app, o);
    try {
        app.parse(argc, argv);
        // Runs after parse, inside the same try, so its UsageError ends with status 2 like a parse
        // error.
        render::refuseUnknownArguments(app);
    } catch (const CLI::CallForHelp&) {
        // Help arrives as an exception that is itself a kind of ParseError; its handler must stay
        // ahead of that one, or --help would be reported as a usage failure.
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        return usageFailure(e.what());
    } catch (const UsageError& e) {
        return usageFailure(e.what());
    }
    if (o.version) {
        std::cout << "torvane-render " << version::label << "\n";
        return 0;
    }
    if (o.listOptions) {
        std::cout << render::optionList(app);
        return 0;
    }
    // --list-frames implies --check, and run looks at check first, so it has to be set before the
    // call.
    o.check = o.check || o.listFrames;
    try {
        // The whole command line, program name included, goes to fillCommand up front, so the text
        // is ready if an interrupt has to be reported.
        return run(o, app, argv[0], render::fillCommand({argv, argv + argc}));
    } catch (const UsageError& e) {
        // Ends with 2 for a command that cannot be carried out as typed, while the handler below
        // gives 1 for a failure during the work.
        return usageFailure(e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "torvane-render: %s\n", oneLine(e.what()).c_str());
        return 1;
    }
}
