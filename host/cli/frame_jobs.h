#pragma once
// Several frames in flight on one instance: each frame job renders on its
// own thread with its own share of the CPUs for the effect's row workers,
// so frame jobs and row workers together use the machine without
// oversubscribing it.

#include <cstddef>
#include <functional>
#include <vector>

#include "host/instance.h"

namespace torvane::render {

// How many frames render at once and the CPUs each job slot reports to
// the effect. The shares add up to the CPUs whenever there are at least as
// many CPUs as jobs; every job gets at least one.
struct JobPlan {
  std::vector<unsigned> cpus;  // one entry per job
  unsigned jobs() const { return static_cast<unsigned>(cpus.size()); }
};

// `requested` 0 is automatic: one job per CPU (a single row worker each),
// fewer when there are fewer frames, whose jobs then share the CPUs left.
JobPlan planJobs(unsigned requested, std::size_t frames, unsigned cpus);

// A rendered frame, handed to `done` on the thread of the job that rendered it.
struct FrameDone {
  std::size_t index;  // in `times`
  double time;
  host::RenderResult result;
};

// Renders every time with `render(time, cpus)` and passes each frame to
// `done` as it completes, in any order and from several threads at once.
// After the first failure (an exception from either callable) no new frame
// starts; once the frames in flight are finished, the failure of the
// earliest frame is rethrown. With one job everything runs on the calling
// thread, in order.
void renderFrames(const std::vector<double>& times, const JobPlan& plan,
                  const std::function<host::RenderResult(double time, unsigned cpus)>& render,
                  const std::function<void(FrameDone&)>& done);

}  // namespace torvane::render
