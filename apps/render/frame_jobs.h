#pragma once
// Several frames in flight on one instance: each frame job renders on its
// own thread with its own share of the CPUs for the effect's row workers,
// so frame jobs and row workers together use the machine without
// oversubscribing it.

#include <cstddef>
#include <functional>
#include <vector>

#include "host/library.h"

namespace torvane::render {

// How many frames render at once, and the CPUs each frame's render reports
// to the effect. Frames of full rounds share the CPUs between the jobs; the
// frames of a last, partial round share them among themselves, so the
// sequence does not end on a few frames of one CPU each while the others
// idle. A frame starts only when its share is free, so the shares of the
// frames in flight never add up to more than the CPUs.
struct JobPlan {
    unsigned jobs = 1;
    unsigned cpus = 1;
    std::vector<unsigned> shares;  // one per frame, in order
};

// `requested` 0 is automatic: one job per CPU, each frame on one row
// worker; fewer jobs when there are fewer frames.
JobPlan planJobs(unsigned requested, std::size_t frames, unsigned cpus);

// A rendered frame, handed to `done` on the thread of the job that rendered it.
struct FrameDone {
    std::size_t index;  // in `times`
    double time;
    host::RenderResult result;
};

// Renders every time with `render(time, cpus, spare)` and passes each frame to
// `done` as it completes, in any order and from several threads at once.
// After the first failure (an exception from either callable) no new frame
// starts; once the frames in flight are finished, the failure of the
// earliest frame is rethrown. With one job everything runs on the calling
// thread, in order. With several, `spare` lends each frame's extra row
// workers the CPUs that finished frames give back once the last frame has
// started (null with one job).
void renderFrames(const std::vector<double>& times, const JobPlan& plan,
                  const std::function<host::RenderResult(double time, unsigned cpus, host::SpareCpus* spare)>& render,
                  const std::function<void(FrameDone&)>& done);

}  // namespace torvane::render
