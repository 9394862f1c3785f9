// How torvane-render splits the CPUs between frame jobs, and how a run of
// frame jobs ends when one frame fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <thread>

#include "host/cli/frame_jobs.h"

namespace torvane::render {
namespace {

TEST(FrameJobs, PlansSplitTheCpusWithoutOversubscribing) {
  struct Case {
    unsigned requested;
    std::size_t frames;
    unsigned cpus;
    std::vector<unsigned> shares;
  } cases[] = {
      {0, 48, 15, std::vector<unsigned>(15, 1)},  // automatic: one job per CPU
      {0, 4, 15, {4, 4, 4, 3}},                   // fewer frames share the CPUs left
      {0, 1, 15, {15}},
      {1, 48, 15, {15}},
      {8, 48, 15, {2, 2, 2, 2, 2, 2, 2, 1}},
      {8, 3, 16, {6, 5, 5}},
      {4, 10, 2, {1, 1, 1, 1}},  // more jobs asked for than CPUs: one CPU each
      {0, 0, 8, {8}},
      {0, 12, 0, {1}},
  };
  for (const Case& c : cases) {
    const JobPlan plan = planJobs(c.requested, c.frames, c.cpus);
    EXPECT_EQ(plan.cpus, c.shares) << c.requested << " jobs, " << c.frames << " frames, " << c.cpus << " cpus";
  }
}

host::RenderResult rendered(double time) {
  host::RenderResult r;
  r.seconds = time;
  return r;
}

TEST(FrameJobs, EveryFrameIsRenderedOnceOnItsJobsShare) {
  std::vector<double> times;
  for (int t = 0; t < 40; ++t) times.push_back(t);
  const JobPlan plan = planJobs(6, times.size(), 12);
  std::mutex m;
  std::multiset<double> seen;
  std::set<std::thread::id> threads;
  renderFrames(
      times, plan,
      [&](double t, unsigned cpus) {
        EXPECT_EQ(cpus, 2u);
        return rendered(t);
      },
      [&](FrameDone& f) {
        EXPECT_EQ(f.time, times[f.index]);
        EXPECT_EQ(f.result.seconds, f.time);
        std::lock_guard lock(m);
        seen.insert(f.time);
        threads.insert(std::this_thread::get_id());
      });
  EXPECT_EQ(seen, std::multiset<double>(times.begin(), times.end()));
  EXPECT_FALSE(threads.count(std::this_thread::get_id())) << "several jobs render off the calling thread";
}

TEST(FrameJobs, OneJobRendersInOrderOnTheCallingThread) {
  const std::vector<double> times{3, 1, 2};
  std::vector<double> order;
  const auto caller = std::this_thread::get_id();
  renderFrames(times, planJobs(1, times.size(), 8), [](double t, unsigned) { return rendered(t); },
               [&](FrameDone& f) {
                 EXPECT_EQ(std::this_thread::get_id(), caller);
                 order.push_back(f.time);
               });
  EXPECT_EQ(order, times);
}

TEST(FrameJobs, AFailureStopsNewFramesAndTheEarliestFailureIsReported) {
  std::vector<double> times;
  for (int t = 0; t < 200; ++t) times.push_back(t);
  for (unsigned jobs : {1u, 4u}) {
    std::atomic<int> started{0};
    try {
      renderFrames(
          times, planJobs(jobs, times.size(), 4),
          [&](double t, unsigned) {
            ++started;
            if (t == 7 || t == 9) throw std::runtime_error("frame " + std::to_string(static_cast<int>(t)));
            return rendered(t);
          },
          [](FrameDone&) {});
      ADD_FAILURE() << "no failure reported";
    } catch (const std::runtime_error& e) {
      // Frame 9 may fail first, but frame 7 was handed out before it and
      // finishes (failing) before the run ends.
      EXPECT_STREQ(e.what(), "frame 7") << jobs << " jobs";
    }
    EXPECT_LT(started, 20) << jobs << " jobs kept starting frames after a failure";
  }
}

}  // namespace
}  // namespace torvane::render
