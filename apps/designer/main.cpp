// torvane-designer: the look designer. Serves one page on 127.0.0.1 that
// shows the effect's frames and controls, as our host drives the effect.

#include <signal.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

#include "apps/designer/access_token.h"
#include "apps/designer/designer_options.h"
#include "apps/designer/http_api.h"
#include "apps/render/colour_options.h"
#include "apps/render/default_bundle.h"
#include "apps/render/frame_list.h"
#include "apps/render/host_switches.h"
#include "apps/render/source_colour.h"
#include "apps/render/source_files.h"
#include "apps/render/usage_error.h"
#include "apps/render/user_edits.h"
#include "host/library.h"
#include "torvane/version.h"

namespace fs = std::filesystem;
using namespace torvane;
using render::usage;
using render::UsageError;

namespace {

void warn(const std::string& text) { std::fprintf(stderr, "torvane-designer: warning: %s\n", text.c_str()); }

// The command lines on the page name the same source, size and bundle.
designer::CommandContext commandContext(const designer::DesignerOptions& o, const host::Project& project,
                                        const fs::path& folder) {
    // Paths are made absolute on the way in, since the commands may be pasted into a shell
    // standing in another folder.
    designer::CommandContext c;
    // Passed to the file system calls so that they report through it instead of throwing: a path
    // that can't be examined simply counts as absent, and a fallback is used.
    std::error_code ec;
    const fs::path render = folder / "torvane-render";
    // Without a program beside us the bare name is given, which a shell looks up in PATH.
    c.renderProgram = fs::exists(render, ec) ? render.string() : "torvane-render";
    // Installed, the farm script sits beside us as torvane-farm; in a build
    // folder it is the tree's scripts/farm.
    c.farmScript = "scripts/farm";
    // The first one found wins, so an installed torvane-farm goes before the tree's script; if
    // neither exists the relative path above stays.
    for (const fs::path& farm : {folder / "torvane-farm", folder.parent_path() / "scripts" / "farm"})
        if (fs::exists(farm, ec)) {
            c.farmScript = farm.string();
            break;
        }
    if (!o.bundle.empty()) c.options.insert(c.options.end(), {"--bundle", fs::absolute(o.bundle, ec).string()});
    if (!o.source.empty()) c.options.insert(c.options.end(), {"--source", fs::absolute(o.source, ec).string()});
    if (o.plate) c.options.push_back("--plate");
    c.options.insert(c.options.end(),
                     {"--width", std::to_string(project.width), "--height", std::to_string(project.height)});
    // A stream writes 25 as "25" where std::to_string would give "25.000000".
    std::ostringstream fps;
    fps << project.fps;
    if (project.fps != 24.0) c.options.insert(c.options.end(), {"--fps", fps.str()});
    // The colour options as typed, the config named by its whole path ($OCIO
    // too: a farm node's environment need not have it).
    if (!o.colour.colorspace.empty()) c.options.insert(c.options.end(), {"--colorspace", project.colourspace});
    const char* environment = std::getenv("OCIO");
    // The option typed goes before the environment variable; with neither, --ocio is left out.
    const std::string ocio = !o.colour.ocio.empty() ? o.colour.ocio : environment ? environment : "";
    if (!ocio.empty()) c.options.insert(c.options.end(), {"--ocio", fs::absolute(ocio, ec).string()});
    // Compared with a default-made ColourOptions, so the option shows up only when it differs from
    // the default, wherever that default is set.
    if (o.colour.colorManagement != render::ColourOptions{}.colorManagement)
        c.options.insert(c.options.end(), {"--color-management", o.colour.colorManagement});
    return c;
}

// The locals are declared in the order they depend on each other and are destroyed in reverse: the
// server goes before the batch and session, those before the instance, and the instance before the
// bundle and host it came from.
int run(const designer::DesignerOptions& o, const char* argv0) {
    designer::checkOptions(o);
    // Ctrl+C and a polite kill end the server, taken by one thread of ours:
    // every thread started from here on (render workers, the server's) has
    // them blocked. Renders in flight are cut short, files half-written are
    // never left behind.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const std::shared_ptr<render::SourceFiles> source = render::openSource(o.source);
    const render::ColourSetup colour = render::taggedColourSetup(
        o.colour, source.get(),
        [&](const render::ColourOptions& c) { return render::colourSetup(c, render::programDir(argv0)); },
        [](const std::string& line) { std::fprintf(stderr, "torvane-designer: %s\n", line.c_str()); }, warn);
    host::Project project;
    render::sizeProject(project, o.width, o.height, std::nullopt, source.get());
    project.fps = o.fps;
    project.colourspace = colour.colourspace;
    // The frame range comes from --frames if given, else from the source if it knows its own, else
    // it is 1 to 48.
    if (!o.frames.empty()) {
        const std::vector<double> times = usage([&] { return render::parseFrames(o.frames); });
        // Starts as the first time alone and is widened by each one after it: times 10, 3, 5 go
        // from 10-10 to 3-10 and stay there. The list must not be empty, as front() is taken
        // unchecked.
        project.frames = {times.front(), times.front()};
        for (double t : times) project.frames = {std::min(project.frames.min, t), std::max(project.frames.max, t)};
    } else if (source && source->frames()) {
        project.frames = *source->frames();
    } else {
        project.frames = {1.0, 48.0};
    }
    if (source) source->useProject(project.width, project.height, project.pixelAspect);

    render::HostSwitches switches;
    switches.threads = o.threads;
    host::HostOptions options = usage([&] { return render::hostOptions(switches); });
    options.colourStyle = colour.style;
    options.colourConfig = colour.config;
    options.keepLog = false;  // each render answers its own actions and messages
    host::Host h(options);
    host::Bundle bundle(h, o.bundle.empty() ? render::defaultBundle(argv0) : o.bundle);
    // The session's instance and every batch render's are made alike.
    auto makeInstance = [&]() {
        auto instance = std::make_unique<host::Instance>(bundle.plugin(0), "OfxImageEffectContextGeneral", project);
        instance->setOutputDepth(host::Depth::Float);
        host::InputFormat format;
        if (source) {
            format.premult = source->hasAlpha() ? host::Premult::PreMultiplied : host::Premult::Opaque;
            format.frames = source->frames();
            instance->connect(
                kOfxImageEffectSimpleSourceClipName, [source](double t, OfxPointD s) { return source->frame(t, s); },
                format);
        } else if (o.plate) {
            format.premult = host::Premult::Opaque;
            instance->connect(
                kOfxImageEffectSimpleSourceClipName,
                [project](double, OfxPointD s) { return render::plate(project, s); }, format);
        }
        return instance;
    };
    std::unique_ptr<host::Instance> instance = makeInstance();
    // A missing clip is the user's mistake in choosing options, so it is thrown as a UsageError,
    // for which main() returns 2.
    if ((source || o.plate) && instance->effect().findClip(kOfxImageEffectSimpleSourceClipName) == nullptr)
        throw UsageError("the effect has no Source clip for --source or --plate");

    render::EditPlan plan;
    plan.preset = o.preset;
    // The project's edits go into the plan first and those from the command line are appended, so
    // for a control named in both, the command line's edit comes later.
    if (!o.project.empty()) plan.edits = render::projectEdits(*instance, o.project);
    for (render::Edit& edit : render::commandEdits(*instance, o.sets, o.keys)) plan.edits.push_back(std::move(edit));
    render::applyEdits(*instance, plan, project.frames.min, warn);

    designer::Session session(*instance, project.frames);
    const designer::OutputFolder folder(o.outputFolder, source ? source->files() : std::vector<fs::path>{});
    designer::BatchRender batch(makeInstance);
    designer::ServerSetup setup;
    setup.session = &session;
    setup.batch = &batch;
    setup.folder = &folder;
    setup.commands = commandContext(o, project, render::programDir(argv0));
    setup.token = designer::newAccessToken();
    setup.port = o.port;
    // HttpApi copies setup, so each field has to be filled in before this line; later changes
    // would not reach it.
    designer::HttpApi api(setup);
    // Done before the thread below is started: if the port is taken this throws, and a std::thread
    // destroyed while still joinable would end the program instead of letting main() report the
    // error.
    api.bind();

    std::thread stopper([&] {
        int signal = 0;
        // The signals are blocked, so they stay pending until sigwait takes one. The work then
        // happens in an ordinary thread, where locks and allocation are allowed, unlike in a
        // signal handler.
        sigwait(&stopSignals, &signal);
        if (signal == 0) return;
        session.close();
        batch.cancel();
        // Last of the three: this is what makes serve() return on the main thread.
        api.stop();
    });
    // Printed only after bind(), as a port of 0 is replaced by the real one there. The flush
    // matters when stdout is a pipe: it is buffered then, and a program waiting for the address
    // would not get it.
    std::printf("%s\n", api.address().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "torvane-designer: open the address above in a browser on this machine; Ctrl+C stops it\n");
    api.serve();
    // However serving ended, the signal thread is released.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    // Once more after the join: a render request answered between the thread's cancel() and the
    // server's stop could have started a new batch.
    batch.cancel();
    return 0;
}

}  // namespace

// Returns 0 after help, the version or a normal stop, 2 when the command line is at fault, and 1
// for any other failure.
int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);  // a tab closed mid-answer is not a reason to stop
    designer::DesignerOptions o;
    CLI::App app{
        "torvane-designer: the look designer. Serves a page on 127.0.0.1 that shows the effect's frames and\n"
        "controls; prints its address, with the access token every request needs."};
    designer::addOptions(app, o);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "torvane-designer: %s (see --help)\n", e.what());
        return 2;
    }
    // Looked at before run(), so asking for the version loads no plug-in and opens no port.
    if (o.version) {
        std::cout << "torvane-designer " << version::label << "\n";
        return 0;
    }
    try {
        return run(o, argv[0]);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "torvane-designer: %s (see --help)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "torvane-designer: %s\n", e.what());
        return 1;
    }
}
