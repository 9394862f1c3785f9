/*
 * Divides the CPUs among frames and renders the frames on threads. planJobs fixes the number of
 * jobs and a CPU share for each frame; renderFrames starts the jobs, and each one claims the next
 * index, takes that frame's share, renders, hands the result to `done` and gives the share back.
 * The claim counter and the failure record are shared under one mutex.
 */
#include "apps/render/frame_jobs.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace torvane::render {

namespace {

// n frames sharing `cpus` as evenly as whole CPUs allow, at least one each.
void share(std::vector<unsigned>& shares, std::size_t n, unsigned cpus) {
    const auto count = static_cast<unsigned>(n);
    // The remainder goes to the first frames: 8 CPUs over 3 frames give 3, 3, 2. With n of 0 the
    // loop never runs, so nothing is divided by zero.
    for (unsigned k = 0; k < count; ++k) shares.push_back(std::max(1u, cpus / count + (k < cpus % count ? 1u : 0u)));
}

}  // namespace

JobPlan planJobs(unsigned requested, std::size_t frames, unsigned cpus) {
    JobPlan plan;
    plan.cpus = std::max(1u, cpus);
    const std::size_t wanted = requested == 0 ? plan.cpus : requested;
    // At least one job even without frames, since the next line divides by it. Ten frames, 4 jobs
    // and 8 CPUs make two rounds of shares of 2, then 4 and 4 for the last two frames.
    plan.jobs = static_cast<unsigned>(std::max<std::size_t>(1, std::min(wanted, frames)));
    const std::size_t rounds = frames / plan.jobs, rest = frames % plan.jobs;
    for (std::size_t r = 0; r < rounds; ++r) share(plan.shares, plan.jobs, plan.cpus);
    share(plan.shares, rest, plan.cpus);
    return plan;
}

void renderFrames(const std::vector<double>& times, const JobPlan& plan,
                  const std::function<host::RenderResult(double time, unsigned cpus, host::SpareCpus* spare)>& render,
                  const std::function<void(FrameDone&)>& done) {
    host::SpareCpus cpus(plan.cpus);
    // One job has all the CPUs from the start: nothing to lend.
    host::SpareCpus* lender = plan.jobs > 1 ? &cpus : nullptr;
    // Guards next, stop, failedIndex and failure while jobs run.
    std::mutex m;
    std::size_t next = 0;
    bool stop = false;
    std::size_t failedIndex = std::numeric_limits<std::size_t>::max();
    std::exception_ptr failure;

    auto job = [&] {
        for (;;) {
            std::size_t i;
            {
                std::lock_guard lock(m);
                if (stop || next >= times.size()) return;
                i = next++;
                if (next == times.size()) cpus.lastFrameStarted();
            }
            const unsigned share = i < plan.shares.size() ? plan.shares[i] : 1u;
            cpus.take(share);
            try {
                FrameDone frame{i, times[i], render(times[i], share, lender)};
                done(frame);
            } catch (...) {
                std::lock_guard lock(m);
                stop = true;
                // Frames can fail out of order: if 5 fails and then 3, the error of 3 replaces
                // that of 5.
                if (i < failedIndex) {
                    failedIndex = i;
                    failure = std::current_exception();
                }
            }
            // Reached after a failure too, because the catch lets nothing out, so the share
            // returns to jobs still waiting for CPUs.
            cpus.give(share);
        }
    };

    if (plan.jobs <= 1) {
        job();
    } else {
        std::vector<std::thread> threads;
        for (unsigned j = 0; j < plan.jobs; ++j) {
            try {
                threads.emplace_back(job);
            } catch (const std::system_error&) {
                break;  // fewer jobs than planned still render every frame
            }
        }
        if (threads.empty()) job();
        // The threads use this function's locals by reference, so all must end before the failure
        // is rethrown.
        for (std::thread& t : threads) t.join();
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace torvane::render
