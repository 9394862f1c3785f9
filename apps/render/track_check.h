#pragma once
// torvane-render --track-check: the built-in tracking of a frame range at
// full resolution, which is what a render's tracking accepts, without the
// flash: each frame renders one pixel, so only the tracking does any work.
// Prints per frame what the tracker accepted, or why not.

#include <optional>
#include <string>
#include <vector>

#include "apps/render/frame_jobs.h"
#include "host/library.h"

namespace CLI {
class App;
}

namespace torvane::render {

struct Options;

// Declares --track-check on `app`, writing into `on`.
void addTrackCheckOption(CLI::App& app, bool& on);

// The options that do nothing with --track-check, with the reason.
std::vector<std::string> trackCheckIdleOptions(const CLI::App& app, const Options& o);

// What one frame's tracking came to.
struct TrackVerdict {
    double time = 0.0;
    bool accepted = false;  // the correction was applied, or the frame is the reference itself
    std::string text;       // "accepted: muzzle and rear anchor", "not accepted: <why>", ...
};

// Tracks every frame of `times` on `instance` (its Source connected, its
// settings applied), several at once as `plan` says, and answers one verdict
// per frame, in order. `clipFrames` is the source's frame range, into which
// the effect clamps the reference frame. Throws UsageError when no frame
// has built-in tracking on.
std::vector<TrackVerdict> trackFrames(host::Instance& instance, const std::vector<double>& times, const JobPlan& plan,
                                      std::optional<OfxRangeD> clipFrames);

// Prints the verdicts, one line a frame, and a summary to stdout; answers
// the exit status: 0 when every frame was accepted, 1 otherwise.
int reportTrackCheck(const std::vector<TrackVerdict>& verdicts, double seconds);

}  // namespace torvane::render
