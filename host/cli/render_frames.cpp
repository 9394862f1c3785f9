/*
 * Renders frames one after another on a single instance, writes each to its file and tells the
 * progress display. renderFrame does one frame and throws HostError when the effect or the source
 * failed; renderFrames decides whether that ends the sequence or is only counted. The source
 * failures are kept outside the instance, so they are emptied before each render and read right
 * after it.
 */
#include "host/cli/render_frames.h"

#include <cstdio>
#include <cstring>

#include "host/cli/frame_metadata.h"
#include "host/cli/frame_pattern.h"
#include "host/cli/source_files.h"
#include "host/host.h"
#include "host/host_error.h"

namespace torvane::render {

using host::HostError;

namespace {

// "RegionOfDefinition OK, Render OK, ..." for the actions sent since `from`.
std::string actionSummary(const std::vector<host::ActionRecord>& actions, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < actions.size(); ++i) {
    std::string name = actions[i].action;
    // The longest prefix has to come first, or Get would stay in the name.
    // OfxImageEffectActionGetRegionOfDefinition with kOfxStatOK becomes "RegionOfDefinition OK".
    for (const char* prefix : {"OfxImageEffectActionGet", "OfxImageEffectAction", "OfxAction"})
      if (name.rfind(prefix, 0) == 0) {
        name = name.substr(std::strlen(prefix));
        break;
      }
    std::string status = host::statusName(actions[i].status);
    if (status.rfind("kOfxStat", 0) == 0) status = status.substr(8);
    out += (out.empty() ? "" : ", ") + name + " " + status;
  }
  return out;
}

}  // namespace

void renderFrame(const FrameSetup& setup, double time, Progress& progress) {
  host::Instance& instance = *setup.instance;
  host::RenderOptions options;
  options.scale = setup.scale;
  // The log's length before rendering marks where this frame's actions begin, for the summary
  // below.
  const std::size_t logged = instance.host().actions().size();
  // Discards failures left from earlier reads, so that those taken after the render belong to this
  // frame.
  SourceFiles::takeFailures();
  const host::RenderResult r = instance.render(time, options);
  const std::vector<std::string> failures = SourceFiles::takeFailures();
  // A source frame that could not be read fails the frame even when the
  // effect carried on without it: the picture would be missing its plate.
  if (r.status != kOfxStatOK || !failures.empty()) {
    std::string why = r.status != kOfxStatOK
                          ? "the effect answered " + host::statusName(r.status) + " to " + r.failedAction
                          : "the source could not be read";
    if (!failures.empty()) why += " (" + failures.front() + ")";
    throw HostError(why);
  }
  // Reached only by a good render, so a failed one leaves any existing file untouched.
  const std::string path = framePath(setup.output, time);
  writeFrame(*r.image, path, setup.format, frameMetadata(instance, time));
  std::string details;
  if (setup.stats) {
    char buffer[160];
    // snprintf cuts the text to the buffer's size; the action summary and path are added to the
    // string afterwards, so their length is not limited by it.
    std::snprintf(buffer, sizeof buffer, "frame %s: %.3f s, %ld image(s) fetched, %ld released", framePath("#", time).c_str(),
                  r.seconds, r.imagesFetched, r.imagesReleased);
    details = buffer;
    if (r.imagesLeaked) details += ", " + std::to_string(r.imagesLeaked) + " never released";
    details += "; " + actionSummary(instance.host().actions(), logged) + " -> " + path;
  }
  progress.frameDone(framePath("#", time), r.seconds, details);
}

std::size_t renderFrames(const FrameSetup& setup, const std::vector<double>& times, bool keepGoing, Progress& progress) {
  std::size_t failed = 0;
  for (double t : times) {
    try {
      renderFrame(setup, t, progress);
    } catch (const HostError& e) {
      // Rethrown with the frame's number added and the original status kept. Exceptions of types
      // outside HostError end the sequence even when keepGoing is set.
      if (!keepGoing) throw HostError("frame " + framePath("#", t) + " failed: " + e.what(), e.status());
      progress.frameFailed(framePath("#", t), e.what());
      ++failed;
    }
  }
  return failed;
}

}  // namespace torvane::render
