/*
 * Shares the CPUs out among frame jobs and runs those jobs over one list of times. planJobs fixes
 * the number of jobs and the share of each; renderFrames starts a thread per share, and the jobs
 * draw indices from a common counter until the list ends or a failure sets the stop flag.
 */
#include "host/cli/frame_jobs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace torvane::render {

JobPlan planJobs(unsigned requested, std::size_t frames, unsigned cpus) {
  cpus = std::max(1u, cpus);
  const std::size_t wanted = requested == 0 ? cpus : requested;
  const auto jobs = static_cast<unsigned>(std::max<std::size_t>(1, std::min(wanted, frames)));
  JobPlan plan;
  // The remainder goes to the first jobs: 8 CPUs over 3 jobs give 3, 3 and 2, while 2 CPUs over 4
  // jobs give 1 each.
  for (unsigned j = 0; j < jobs; ++j) plan.cpus.push_back(std::max(1u, cpus / jobs + (j < cpus % jobs ? 1u : 0u)));
  return plan;
}

void renderFrames(const std::vector<double>& times, const JobPlan& plan,
                  const std::function<host::RenderResult(double time, unsigned cpus)>& render,
                  const std::function<void(FrameDone&)>& done) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex failureMutex;
  std::size_t failedIndex = std::numeric_limits<std::size_t>::max();
  std::exception_ptr failure;

  auto job = [&](unsigned cpus) {
    while (!stop) {
      // The atomic increment hands each index to one job only.
      const std::size_t i = next++;
      if (i >= times.size()) return;
      try {
        FrameDone frame{i, times[i], render(times[i], cpus)};
        done(frame);
      } catch (...) {
        stop = true;
        std::lock_guard lock(failureMutex);
        // Jobs may fail in any order, so the lowest index decides which exception is kept.
        if (i < failedIndex) {
          failedIndex = i;
          failure = std::current_exception();
        }
      }
    }
  };

  if (plan.jobs() <= 1) {
    job(plan.cpus.empty() ? 0u : plan.cpus.front());
  } else {
    std::vector<std::thread> threads;
    for (unsigned cpus : plan.cpus) {
      try {
        threads.emplace_back(job, cpus);
      } catch (const std::system_error&) {
        break;  // fewer jobs than planned still render every frame
      }
    }
    // When not even one thread could start, the calling thread renders everything.
    if (threads.empty()) job(plan.cpus.front());
    for (std::thread& t : threads) t.join();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace torvane::render
