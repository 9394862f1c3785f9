#pragma once
// How long a sequence still takes, from the work done so far. Frames render
// several at once, so when the first one finishes the others in flight are
// most of the way too: each counts the part of a frame's average time it
// has been rendering, so the early figure neither ignores them nor counts
// them twice.

#include <cstddef>
#include <optional>
#include <vector>

namespace torvane::render {

struct WorkDone {
    std::size_t total = 0;          // frames of the sequence
    std::size_t finished = 0;       // written or failed
    std::vector<double> durations;  // seconds of each frame written, start to finish
    std::vector<double> running;    // seconds each frame in flight has been rendering
    double elapsed = 0.0;           // since the sequence started
};

// Frames' worth of work done: the finished ones, and the in-flight ones in
// part (at most nine tenths each, as none is done before it finishes).
double framesOfWork(const WorkDone& work);

// Seconds left at the rate work was done; none until a frame was written,
// before which there is nothing to go by.
std::optional<double> secondsLeft(const WorkDone& work);

// Elapsed seconds per frame's worth of work (frames in flight counted in
// part); none until a frame was written.
std::optional<double> secondsPerFrame(const WorkDone& work);

}  // namespace torvane::render
