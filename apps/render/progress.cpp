/*
 * Counts the frames of a render and reports them on standard error. The public reporting methods
 * take mutex_ and then call clearBar, work and drawBar, which take no lock themselves. In Bar
 * style each finished frame, failure or warning erases the bar, prints its text if it has any and
 * draws the bar again below, so messages scroll above it. Failures and warnings print in every
 * style.
 */
#include "apps/render/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace torvane::render {

// Rounds to the nearest second and shows a negative time as zero. Hours do not wrap into days:
// 3723.6 gives 01:02:04 and 90000 gives 25:00:00.
std::string clockText(double seconds) {
    const long s = static_cast<long>(std::lround(std::max(0.0, seconds)));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return buffer;
}

Progress::Style Progress::styleFor(bool quiet) {
    if (quiet) return Style::Quiet;
    return isatty(STDERR_FILENO) ? Style::Bar : Style::Lines;
}

Progress::Progress(std::size_t total, Style style) : total_(total), style_(style) {
    std::lock_guard lock(mutex_);
    if (style_ == Style::Bar) drawBar();
}

void Progress::clearBar() {
    if (barShown_) std::fprintf(stderr, "\r\033[K");
    barShown_ = false;
}

WorkDone Progress::work() const {
    // One clock reading serves both elapsed and the ages of the running frames, so they agree.
    const auto now = std::chrono::steady_clock::now();
    WorkDone w;
    w.total = total_;
    w.finished = done_ + failed_;
    w.durations = durations_;
    for (const auto& [frame, since] : running_) w.running.push_back(std::chrono::duration<double>(now - since).count());
    w.elapsed = std::chrono::duration<double>(now - start_).count();
    return w;
}

void Progress::drawBar() {
    const std::size_t finished = done_ + failed_;
    const int width = 30;
    // Integer division rounds down: 7 of 20 frames fill 210 / 20 = 10 of the 30 cells. A total of
    // zero is divided as 1.
    const int filled = static_cast<int>(width * finished / std::max<std::size_t>(total_, 1));
    std::string timing = "";
    const WorkDone w = work();
    if (const std::optional<double> each = secondsPerFrame(w)) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, ", %.2f s/frame, %s left", *each, clockText(*secondsLeft(w)).c_str());
        timing = buffer;
    }
    std::fprintf(stderr, "\r\033[K[%s%s] %zu/%zu frames%s", std::string(filled, '#').c_str(),
                 std::string(width - filled, '.').c_str(), finished, total_, timing.c_str());
    std::fflush(stderr);
    barShown_ = true;
}

void Progress::frameStarted(const std::string& frame) {
    std::lock_guard lock(mutex_);
    running_[frame] = std::chrono::steady_clock::now();
}

void Progress::frameDone(const std::string& frame, double seconds, const std::string& details) {
    std::lock_guard lock(mutex_);
    ++done_;
    // The estimate uses the time since frameStarted, which also covers checking and writing the
    // frame. `seconds` enters it only for a frame that was never announced.
    if (const auto it = running_.find(frame); it != running_.end()) {
        durations_.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - it->second).count());
        running_.erase(it);
    } else {
        durations_.push_back(seconds);
    }
    clearBar();
    if (!details.empty()) std::fprintf(stderr, "%s\n", details.c_str());
    const std::size_t finished = done_ + failed_;
    if (style_ == Style::Lines)
        std::fprintf(stderr, "frame %s done in %.2f s (%zu/%zu, %s left)\n", frame.c_str(), seconds, finished, total_,
                     clockText(secondsLeft(work()).value_or(0.0)).c_str());
    if (style_ == Style::Bar) drawBar();
    std::fflush(stderr);
}

void Progress::frameFailed(const std::string& frame, const std::string& why) {
    std::lock_guard lock(mutex_);
    ++failed_;
    // No duration is stored, so a failed frame moves the count forward but does not enter
    // durations_.
    running_.erase(frame);
    clearBar();
    std::fprintf(stderr, "torvane-render: frame %s failed: %s\n", frame.c_str(), why.c_str());
    if (style_ == Style::Bar) drawBar();
    std::fflush(stderr);
}

void Progress::warning(const std::string& text) {
    std::lock_guard lock(mutex_);
    clearBar();
    std::fprintf(stderr, "torvane-render: warning: %s\n", text.c_str());
    if (style_ == Style::Bar) drawBar();
    std::fflush(stderr);
}

std::size_t Progress::framesDone() {
    std::lock_guard lock(mutex_);
    return done_;
}

void Progress::finish() {
    std::lock_guard lock(mutex_);
    if (barShown_) std::fprintf(stderr, "\n");
    barShown_ = false;
    std::fflush(stderr);
}

std::size_t Progress::finished() {
    std::lock_guard lock(mutex_);
    return done_ + failed_;
}

}  // namespace torvane::render
