#include "apps/render/render_frames.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "apps/render/frame_metadata.h"
#include "apps/render/frame_pattern.h"
#include "apps/render/interrupts.h"
#include "apps/render/source_files.h"
#include "host/library.h"

namespace torvane::render {

using host::HostError;

namespace {

// "RegionOfDefinition OK, Render OK, ..." for a render's actions.
std::string actionSummary(const std::vector<host::ActionRecord>& actions) {
    std::string out;
    for (const host::ActionRecord& action : actions) {
        std::string name = action.action;
        for (const char* prefix : {"OfxImageEffectActionGet", "OfxImageEffectAction", "OfxAction"})
            if (name.rfind(prefix, 0) == 0) {
                name = name.substr(std::strlen(prefix));
                break;
            }
        std::string status = host::statusName(action.status);
        if (status.rfind("kOfxStat", 0) == 0) status = status.substr(8);
        out += (out.empty() ? "" : ", ") + name + " " + status;
    }
    return out;
}

// The picture with the passes it asked for; Legacy placement has no depth,
// so its frames carry no Z.
void writeFlatFrame(const FrameSetup& setup, double time, const host::RenderResult& r, const std::string& path) {
    std::vector<host::PassImage> passes = r.passes;
    if (!passes.empty() && setup.instance->param("projection").valueAt(time).at(0) == 0.0)
        std::erase_if(passes, [](const host::PassImage& p) { return p.name == kTorvanePassDepth; });
    writeFrame(*r.image, path, setup.format, frameMetadata(*setup.instance, time, setup.draft), passes);
}

// Checks and writes one rendered frame, on the thread that rendered it, so
// the source failures it collects are those of this frame. Answers whether
// the effect said its tracking was not accepted on it.
bool finishFrame(const FrameSetup& setup, FrameDone& frame, Progress& progress) {
    // The render may have been aborted part way: its picture is not whole.
    if (interruption()) throw Interrupted();
    const host::RenderResult& r = frame.result;
    bool notTracked = false;
    for (const host::Message& m : r.messages) {
        if (!worthSaying(m)) continue;
        progress.warning("frame " + framePath("#", frame.time) + ": the effect says: " + m.text);
        notTracked = notTracked || m.id == kTrackingMessageId;
    }
    const std::vector<std::string> failures = SourceFiles::takeFailures();
    if (setup.abort && setup.abort()) throw HostError("cancelled");
    // A source frame that could not be read fails the frame even when the
    // effect carried on without it: the picture would be missing its plate.
    if (r.status != kOfxStatOK || !failures.empty()) {
        std::string why = r.status != kOfxStatOK
                              ? "the effect answered " + host::statusName(r.status) + " to " + r.failedAction
                              : "the source could not be read";
        if (!failures.empty()) why += " (" + failures.front() + ")";
        throw HostError(why);
    }
    const std::string path = framePath(setup.output, frame.time);
    if (setup.deep) {
        writeDeepFrame(r.passes, path, frameMetadata(*setup.instance, frame.time, setup.draft));
    } else {
        writeFlatFrame(setup, frame.time, r, path);
    }
    std::string details;
    if (setup.stats) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "frame %s: %.3f s, %ld image(s) fetched, %ld released",
                      framePath("#", frame.time).c_str(), r.seconds, r.imagesFetched, r.imagesReleased);
        details = buffer;
        if (r.imagesLeaked) details += ", " + std::to_string(r.imagesLeaked) + " never released";
        details += "; " + actionSummary(r.actions) + " -> " + path;
    }
    progress.frameDone(framePath("#", frame.time), r.seconds, details);
    return notTracked;
}

}  // namespace

bool worthSaying(const host::Message& m) {
    return m.type == kOfxMessageError || m.type == kOfxMessageFatal || m.type == kOfxMessageWarning;
}

SequenceReport renderAll(const FrameSetup& setup, const std::vector<double>& times, bool keepGoing,
                         Progress& progress) {
    std::mutex reportMutex;
    SequenceReport report;
    auto render = [&](double time, unsigned cpus, host::SpareCpus* spare) {
        host::RenderOptions options;
        options.scale = setup.scale;
        options.draft = setup.draft;
        options.passes = setup.passes;
        options.window = setup.window;
        options.cpus = cpus;
        options.spare = spare;
        options.tiles = setup.tiles;
        options.rowsRendered = setup.rowsRendered;
        options.abort = [&setup] { return interruption() != 0 || (setup.abort && setup.abort()); };
        if (interruption()) throw Interrupted();
        SourceFiles::takeFailures();
        progress.frameStarted(framePath("#", time));
        return setup.instance->render(time, options);
    };
    auto done = [&](FrameDone& frame) {
        try {
            if (finishFrame(setup, frame, progress)) {
                std::lock_guard lock(reportMutex);
                report.notTracked.push_back(frame.time);
            }
        } catch (const HostError& e) {
            if (!keepGoing) throw HostError("frame " + framePath("#", frame.time) + " failed: " + e.what(), e.status());
            progress.frameFailed(framePath("#", frame.time), e.what());
            std::lock_guard lock(reportMutex);
            ++report.failed;
        }
    };
    renderFrames(times, setup.jobs, render, done);
    return report;
}

}  // namespace torvane::render
