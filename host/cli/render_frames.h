#pragma once
// Rendering the frames of a command: each frame rendered, checked and
// written on its own, so a failed frame never takes the written ones along.

#include <functional>
#include <string>
#include <vector>

#include "host/cli/frame_jobs.h"
#include "host/cli/output_files.h"
#include "host/cli/progress.h"
#include "host/instance.h"

namespace torvane::render {

struct FrameSetup {
    host::Instance* instance = nullptr;
    OfxPointD scale{1.0, 1.0};
    bool draft = false;  // every frame asks the effect for a draft
    std::string output;  // pattern
    OutputFormat format;
    bool stats = false;  // the per-frame details line
    JobPlan jobs;        // frames in flight and the CPUs of each
    // Asked beside the host's abort by every render; a frame rendered while
    // it answers yes is cut short, so it fails instead of being written.
    std::function<bool()> abort;
};

// Every frame, several at once as `setup.jobs` plans, each reported to
// `progress` as it is written. A failure (the effect fails, a source frame
// cannot be read, the file cannot be written) stops the render once the
// frames in flight are done and throws HostError naming the frame, unless
// `keepGoing`, which reports it and goes on. Returns the frames that failed.
std::size_t renderAll(const FrameSetup& setup, const std::vector<double>& times, bool keepGoing, Progress& progress);

}  // namespace torvane::render
