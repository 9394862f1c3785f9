#pragma once
// Progress of a render on standard error: a bar on a terminal, one line
// per finished frame otherwise (a farm log), nothing when quiet. Frames may
// finish on several threads in any order.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "apps/render/time_left.h"

namespace torvane::render {

class Progress {
public:
    enum class Style { Bar, Lines, Quiet };

    // Bar when standard error is a terminal, else Lines; Quiet when asked.
    static Style styleFor(bool quiet);

    Progress(std::size_t total, Style style);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // A frame begins rendering: the time left counts the part of it done.
    void frameStarted(const std::string& frame);
    // `details` (the --stats line) is printed even when quiet, if not empty.
    void frameDone(const std::string& frame, double seconds, const std::string& details = "");
    void frameFailed(const std::string& frame, const std::string& why);
    // "torvane-render: warning: TEXT", even when quiet.
    void warning(const std::string& text);
    std::size_t framesDone();
    // Ends the bar's line.
    void finish();
    // Frames reported so far, written or failed.
    std::size_t finished();

private:
    void drawBar();  // with the lock held
    void clearBar();
    WorkDone work() const;  // with the lock held

    const std::size_t total_;
    const Style style_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::size_t done_ = 0, failed_ = 0;
    std::map<std::string, std::chrono::steady_clock::time_point> running_;  // frames in flight, since when
    std::vector<double> durations_;                                         // of the frames written
    bool barShown_ = false;
};

// "01:02:03"
std::string clockText(double seconds);

}  // namespace torvane::render
