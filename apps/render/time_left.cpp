/*
 * Estimates the remaining time from the elapsed time per frame's worth of work, with framesOfWork
 * supplying the count to both other functions.
 */
#include "apps/render/time_left.h"

#include <algorithm>
#include <numeric>

namespace torvane::render {

double framesOfWork(const WorkDone& work) {
    double done = static_cast<double>(work.finished);
    if (work.durations.empty()) return done;
    const double mean =
        std::accumulate(work.durations.begin(), work.durations.end(), 0.0) / static_cast<double>(work.durations.size());
    // With a mean of 10 s, frames running for 4 s and 12 s add 0.4 and 0.9. A mean of zero adds
    // 0.9 for each, avoiding a division by zero.
    for (double r : work.running) done += mean > 0.0 ? std::min(0.9, r / mean) : 0.9;
    return std::min(done, static_cast<double>(work.total));
}

std::optional<double> secondsPerFrame(const WorkDone& work) {
    if (work.durations.empty()) return std::nullopt;
    const double done = framesOfWork(work);
    return done > 0.0 ? std::optional<double>(work.elapsed / done) : std::nullopt;
}

std::optional<double> secondsLeft(const WorkDone& work) {
    const std::optional<double> each = secondsPerFrame(work);
    if (!each) return std::nullopt;
    return *each * std::max(0.0, static_cast<double>(work.total) - framesOfWork(work));
}

}  // namespace torvane::render
