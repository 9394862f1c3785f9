#pragma once
// Rendering the frames of a command: each frame rendered, checked and
// written on its own, so a failed frame never takes the written ones along.

#include <string>
#include <vector>

#include "host/cli/output_files.h"
#include "host/cli/progress.h"
#include "host/instance.h"

namespace torvane::render {

struct FrameSetup {
  host::Instance* instance = nullptr;
  OfxPointD scale{1.0, 1.0};
  std::string output;  // pattern
  OutputFormat format;
  bool stats = false;  // the per-frame details line
};

// Renders and writes the frame at `time` and reports it to `progress`.
// Throws HostError naming the frame when the effect fails, a source frame
// cannot be read or the file cannot be written.
void renderFrame(const FrameSetup& setup, double time, Progress& progress);

// Every frame in order. A failure stops the render unless `keepGoing`,
// which reports it and goes on; returns the number of frames that failed.
std::size_t renderFrames(const FrameSetup& setup, const std::vector<double>& times, bool keepGoing, Progress& progress);

}  // namespace torvane::render
