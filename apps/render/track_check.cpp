/*
 * Runs the effect on a tiny window of each frame and turns the result into a verdict. trackFrames
 * gives renderFrames two callbacks: one renders, the other has verdictOf judge the result and
 * stores the verdict at the frame's index. Source read failures are kept per thread, so both
 * callbacks of a frame must run on the same thread for verdictOf to see them. reportTrackCheck
 * then prints the verdicts and derives the exit status.
 */
#include "apps/render/track_check.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "apps/render/frame_list.h"
#include "apps/render/frame_pattern.h"
#include "apps/render/options.h"
#include "apps/render/render_frames.h"
#include "apps/render/source_files.h"
#include "host/library.h"

namespace torvane::render {

namespace {

// The effect's warning reads "tracking not accepted on frame F: WHY; the
// flash keeps its untracked placement"; the check says WHY.
std::string reason(const std::string& message) {
    // Cuts from the first ": " to the last "; the flash keeps", so "tracking not accepted on frame
    // 12: too dark; the flash keeps its untracked placement" gives "too dark". A message of
    // another shape is returned whole.
    const std::size_t from = message.find(": "), to = message.rfind("; the flash keeps");
    if (from == std::string::npos || to == std::string::npos || to <= from) return message;
    return message.substr(from + 2, to - from - 2);
}

double valueAt(host::Instance& instance, const char* name, double time) {
    return instance.param(name).valueAt(time).at(0);
}

TrackVerdict verdictOf(host::Instance& instance, double time, const host::RenderResult& r,
                       std::optional<OfxRangeD> clipFrames) {
    // The order of the tests matters: an unreadable source or a failed render says nothing about
    // tracking, so both are ruled out before the messages are searched. What passes all three
    // counts as accepted.
    TrackVerdict v{time, false, ""};
    const std::vector<std::string> failures = SourceFiles::takeFailures();
    if (!failures.empty()) {
        v.text = "not checked: the source could not be read (" + failures.front() + ")";
        return v;
    }
    if (r.status != kOfxStatOK) {
        v.text = "not checked: the effect answered " + host::statusName(r.status) + " to " + r.failedAction;
        return v;
    }
    for (const host::Message& m : r.messages)
        if (m.id == kTrackingMessageId) {
            v.text = "not accepted: " + reason(m.text);
            return v;
        }
    const double mode = valueAt(instance, "tracking", time);
    double reference = valueAt(instance, "referenceFrame", time);
    // With a source of 1001 to 1024 a reference of 990 becomes 1001, and frame 1001 is then
    // reported as the reference frame.
    if (clipFrames) reference = std::clamp(reference, clipFrames->min, clipFrames->max);
    v.accepted = true;
    // A frame with tracking off still counts as accepted, which matters when the mode is keyed and
    // off for part of the range.
    if (mode == 0.0)
        v.text = "tracking off: placement as keyed";
    else if (std::abs(reference - time) < 1e-6)
        v.text = "reference frame: placement as keyed";
    else
        v.text = mode == 2 ? "accepted: muzzle and rear anchor" : "accepted: muzzle";
    return v;
}

}  // namespace

void addTrackCheckOption(CLI::App& app, bool& on) {
    // CLI11 looks up the excluded names at once, so --list-params and --check must already be
    // declared on `app`.
    app.add_flag("--track-check", on,
                 "Run only the built-in tracking of the frames, at full resolution as the render tracks, and print "
                 "per frame what was accepted; renders no flash, writes nothing (exit 1 when a frame was not "
                 "accepted)")
        ->excludes("--list-params")
        ->excludes("--check");
}

std::vector<std::string> trackCheckIdleOptions(const CLI::App& app, const Options& o) {
    std::vector<std::string> idle;
    if (!o.trackCheck) return idle;
    const struct {
        const char *option, *why;
    } rows[] = {
        {"--output", "--track-check writes nothing"},
        {"--render-scale", "--track-check tracks at full resolution, as the final render does"},
        {"--draft-render", "--track-check renders no flash"},
        {"--strict-tracking", "--track-check exits 1 when a frame was not accepted"},
    };
    // Counts what was typed, so defaults cause no notice. CLI11's count throws for an undeclared
    // name, so every row must name an option declared on `app`.
    for (const auto& r : rows)
        if (app.count(r.option) > 0) idle.push_back(std::string(r.option) + " does nothing here: " + r.why);
    return idle;
}

std::vector<TrackVerdict> trackFrames(host::Instance& instance, const std::vector<double>& times, const JobPlan& plan,
                                      std::optional<OfxRangeD> clipFrames) {
    // The mode can be keyed, so it is read at each time and one frame with tracking on is enough.
    // An empty list of times ends here too.
    if (std::none_of(times.begin(), times.end(), [&](double t) { return valueAt(instance, "tracking", t) != 0.0; }))
        throw UsageError(
            "--track-check: \"Tracking\" is \"Manual / host tracking\" on every frame; set tracking to "
            "a built-in mode");
    // Sized up front so that frames finishing in any order can be stored by index.
    std::vector<TrackVerdict> verdicts(times.size());
    std::mutex mutex;
    auto render = [&](double time, unsigned cpus, host::SpareCpus*) {
        // One pixel: the tracking reads the whole source frames all the same.
        host::RenderOptions options;
        options.window = OfxRectI{0, 0, 1, 1};
        options.cpus = cpus;
        // Drops failures left on this thread by earlier work, which would otherwise be blamed on
        // this frame.
        SourceFiles::takeFailures();
        return instance.render(time, options);
    };
    auto done = [&](FrameDone& frame) {
        TrackVerdict v = verdictOf(instance, frame.time, frame.result, clipFrames);
        std::lock_guard lock(mutex);
        verdicts[frame.index] = std::move(v);
    };
    renderFrames(times, plan, render, done);
    return verdicts;
}

int reportTrackCheck(const std::vector<TrackVerdict>& verdicts, double seconds) {
    std::vector<double> rejected;
    for (const TrackVerdict& v : verdicts) {
        std::printf("frame %s: %s\n", framePath("#", v.time).c_str(), v.text.c_str());
        // Frames that could not be checked land here as well, so they also make the exit status 1.
        if (!v.accepted) rejected.push_back(v.time);
    }
    const std::size_t n = verdicts.size();
    std::printf("torvane-render: tracking accepted on %zu of %zu %s at full resolution", n - rejected.size(), n,
                n == 1 ? "frame" : "frames");
    if (!rejected.empty()) std::printf("; not accepted: %s", framesText(rejected).c_str());
    std::printf(" (checked in %.1f s)\n", seconds);
    return rejected.empty() ? 0 : 1;
}

}  // namespace torvane::render
