// How torvane-render splits the CPUs between frame jobs, and how a run of
// frame jobs ends when one frame fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <thread>

#include "apps/render/frame_jobs.h"
#include "host/host.h"
#include "host/render_scope.h"
#include "host/suites.h"

namespace torvane::render {
namespace {

// Raises `most` to `now` if it is below, from any thread.
void raiseTo(std::atomic<unsigned>& most, unsigned now) {
    for (unsigned seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
}

TEST(FrameJobs, PlansSplitTheCpusBetweenFramesAndSpreadTheLastRound) {
    const auto times = [](std::size_t n, unsigned share) { return std::vector<unsigned>(n, share); };
    const auto join = [](std::vector<unsigned> a, const std::vector<unsigned>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<unsigned> round8of15{2, 2, 2, 2, 2, 2, 2, 1};
    struct Case {
        unsigned requested;
        std::size_t frames;
        unsigned cpus;
        unsigned jobs;
        std::vector<unsigned> shares;
    } cases[] = {
        {0, 20, 8, 8, join(times(16, 1), {2, 2, 2, 2})},  // automatic: one per CPU, the last four share all
        {0, 45, 15, 15, times(45, 1)},
        {0, 4, 15, 4, {4, 4, 4, 3}},  // fewer frames than CPUs share them
        {0, 1, 15, 1, {15}},
        {1, 3, 15, 1, {15, 15, 15}},
        {8, 17, 15, 8, join(join(round8of15, round8of15), {15})},
        {4, 6, 2, 4, {1, 1, 1, 1, 1, 1}},  // more jobs than CPUs: one CPU each
        {0, 0, 8, 1, {}},
        {0, 3, 0, 1, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        const JobPlan plan = planJobs(c.requested, c.frames, c.cpus);
        EXPECT_EQ(plan.jobs, c.jobs) << c.requested << " jobs, " << c.frames << " frames, " << c.cpus << " cpus";
        EXPECT_EQ(plan.shares, c.shares) << c.requested << " jobs, " << c.frames << " frames, " << c.cpus << " cpus";
    }
}

host::RenderResult rendered(double time) {
    host::RenderResult r;
    r.seconds = time;
    return r;
}

TEST(FrameJobs, EveryFrameRendersOnceOnItsShareAndTheFramesInFlightFitTheCpus) {
    std::vector<double> times;
    for (int t = 0; t < 40; ++t) times.push_back(t);
    for (unsigned requested : {0u, 6u, 20u}) {
        const JobPlan plan = planJobs(requested, times.size(), 12);
        std::mutex m;
        std::multiset<double> seen;
        std::set<std::thread::id> threads;
        std::atomic<unsigned> inFlight{0}, most{0};
        renderFrames(
            times, plan,
            [&](double t, unsigned cpus, host::SpareCpus*) {
                EXPECT_EQ(cpus, plan.shares[static_cast<std::size_t>(t)]);
                const unsigned now = inFlight += std::min(cpus, plan.cpus);
                raiseTo(most, now);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                inFlight -= std::min(cpus, plan.cpus);
                return rendered(t);
            },
            [&](FrameDone& f) {
                EXPECT_EQ(f.time, times[f.index]);
                EXPECT_EQ(f.result.seconds, f.time);
                std::lock_guard lock(m);
                seen.insert(f.time);
                threads.insert(std::this_thread::get_id());
            });
        EXPECT_EQ(seen, std::multiset<double>(times.begin(), times.end())) << requested;
        EXPECT_LE(most, plan.cpus) << requested << " jobs oversubscribed the CPUs";
        EXPECT_FALSE(threads.count(std::this_thread::get_id())) << "several jobs render off the calling thread";
    }
}

TEST(FrameJobs, OneJobRendersInOrderOnTheCallingThread) {
    const std::vector<double> times{3, 1, 2};
    std::vector<double> order;
    const auto caller = std::this_thread::get_id();
    renderFrames(
        times, planJobs(1, times.size(), 8), [](double t, unsigned, host::SpareCpus*) { return rendered(t); },
        [&](FrameDone& f) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            order.push_back(f.time);
        });
    EXPECT_EQ(order, times);
}

// Row workers as the effect starts them: one multithread call of as many
// threads as the suite reports CPUs, inside each frame's render.
struct RowWorkers {
    std::atomic<unsigned> running{0}, most{0};
    std::atomic<unsigned> longFrameRunning{0}, longFrameMost{0};
    std::mutex m;
    std::map<double, std::multiset<unsigned>> indices;  // of each frame
};

struct WorkerCall {
    RowWorkers* workers;
    double time;
};

void rowWorker(unsigned index, unsigned, void* arg) {
    auto& call = *static_cast<WorkerCall*>(arg);
    RowWorkers& w = *call.workers;
    const unsigned now = ++w.running;
    raiseTo(w.most, now);
    {
        std::lock_guard lock(w.m);
        w.indices[call.time].insert(index);
    }
    if (call.time == 0) {
        // The long frame: its workers wait for each other (a few seconds at
        // most), which they only meet on CPUs the short frames gave back.
        ++w.longFrameRunning;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        unsigned together = 0;
        while ((together = w.longFrameRunning) < 4 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        raiseTo(w.longFrameMost, together);
        // Leaves only once all four met (or gave up), so none sees fewer than it should.
        while (w.longFrameMost < 4 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --w.longFrameRunning;
    }
    --w.running;
}

TEST(FrameJobs, FramesStillRenderingBorrowTheCpusFinishedFramesGiveBack) {
    const std::vector<double> times{0, 1, 2, 3};
    const JobPlan plan = planJobs(0, times.size(), 4);
    ASSERT_EQ(plan.shares, (std::vector<unsigned>{1, 1, 1, 1}));
    RowWorkers workers;
    std::atomic<unsigned> reported{0};
    renderFrames(
        times, plan,
        [&](double t, unsigned cpus, host::SpareCpus* spare) {
            host::RenderScope scope;
            scope.cpus = cpus;
            scope.spare = spare;
            host::BoundScope bind(&scope);
            const OfxMultiThreadSuiteV1* suite = host::multiThreadSuite();
            unsigned n = 0;
            EXPECT_EQ(suite->multiThreadNumCPUs(&n), kOfxStatOK);
            reported = n;
            WorkerCall call{&workers, t};
            EXPECT_EQ(suite->multiThread(rowWorker, n, &call), kOfxStatOK);
            return rendered(t);
        },
        [](FrameDone&) {});
    EXPECT_EQ(reported, 4u) << "a frame that may borrow reports the CPUs it may use";
    for (double t : times) EXPECT_EQ(workers.indices[t], (std::multiset<unsigned>{0, 1, 2, 3})) << "frame " << t;
    EXPECT_EQ(workers.longFrameMost, 4u) << "the long frame never got the CPUs the short ones gave back";
    EXPECT_LE(workers.most, 4u) << "row workers oversubscribed the CPUs";
}

TEST(FrameJobs, AFailureStopsNewFramesAndTheEarliestFailureIsReported) {
    std::vector<double> times;
    for (int t = 0; t < 200; ++t) times.push_back(t);
    for (unsigned jobs : {1u, 4u}) {
        std::atomic<int> started{0};
        try {
            renderFrames(
                times, planJobs(jobs, times.size(), 4),
                [&](double t, unsigned, host::SpareCpus*) {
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
        // One job stops at the failing frame; with several, frames already
        // handed out when it fails still render, so only one job is exact.
        if (jobs == 1) {
            EXPECT_EQ(started, 8) << "frames started after the failure";
        }
    }
}

}  // namespace
}  // namespace torvane::render
