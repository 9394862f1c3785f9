#pragma once
// Rendering the frames of a command: each frame rendered, checked and
// written on its own, so a failed frame never takes the written ones along.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/render/frame_jobs.h"
#include "apps/render/output_files.h"
#include "apps/render/progress.h"
#include "host/library.h"

namespace torvane::render {

struct FrameSetup {
    host::Instance* instance = nullptr;
    OfxPointD scale{1.0, 1.0};
    bool draft = false;              // every frame asks the effect for a draft
    std::optional<OfxRectI> window;  // the pixels rendered; none = the whole frame
    std::string output;              // pattern
    OutputFormat format;
    bool stats = false;  // the per-frame details line
    JobPlan jobs;        // frames in flight and the CPUs of each
    // Passes each render fills beside the picture, written as its layers;
    // the depth only where the frame is in a 3D mode.
    std::vector<std::string> passes;
    bool deep = false;  // the passes are deep sample slots: the file is deep data from them
    // Asked beside the host's abort by every render; a frame rendered while
    // it answers yes is cut short, so it fails instead of being written.
    std::function<bool()> abort;
    int tiles = 0;  // render calls per frame; 0 = the host's
    // The rows of each render call that succeeded, from the frame's thread.
    std::function<void(int rows)> rowsRendered;
};

// A warning, error or fatal message of the effect, which a user must see.
bool worthSaying(const host::Message& m);

// What a sequence left to say at its end.
struct SequenceReport {
    std::size_t failed = 0;          // frames not written
    std::vector<double> notTracked;  // frames written whose tracking the effect did not accept
};

// Every frame, several at once as `setup.jobs` plans, each reported to
// `progress` as it is written, with a warning line for each warning or
// error the effect posted while rendering it. A failure (the effect fails,
// a source frame cannot be read, the file cannot be written) stops the
// render once the frames in flight are done and throws HostError naming
// the frame, unless `keepGoing`, which reports it and goes on. After an
// interruption (interrupts.h) no frame starts, the renders in flight are
// aborted, nothing more is written, and Interrupted is thrown.
SequenceReport renderAll(const FrameSetup& setup, const std::vector<double>& times, bool keepGoing, Progress& progress);

// The id of Torvane's warning for a frame whose track it did not accept.
inline constexpr char kTrackingMessageId[] = "torvane.trackingNotAccepted";

}  // namespace torvane::render
