/*
 * Runs one render at a time on a background thread while other threads start, cancel and poll it.
 * Starting copies the inputs into that thread, which makes its own instance, restores the
 * parameters and renders. The flags and row counters are atomics, so the render can use them
 * without the lock; the mutex guards the error, output and start time that status reads.
 */
#include "apps/designer/batch_render.h"

#include <cmath>

#include "apps/designer/request_error.h"
#include "apps/render/frame_jobs.h"
#include "apps/render/progress.h"
#include "apps/render/render_frames.h"

namespace torvane::designer {

BatchRender::~BatchRender() {
    // Cancelling first shortens the join, which must finish before the members the thread uses are
    // destroyed.
    cancel();
    if (thread_.joinable()) thread_.join();
}

void BatchRender::start(const ParamStates& params, const std::vector<double>& times, const std::string& pattern) {
    std::lock_guard lock(mutex_);
    if (running_) throw RequestError("a render is running; cancel it or wait for it", 409);
    // A finished thread stays joinable, and assigning over it would terminate the program. Joining
    // under the lock can't deadlock, because the worker turns running_ false only in its last
    // locked block.
    if (thread_.joinable()) thread_.join();
    running_ = true;
    cancelled_ = false;
    progress_ = std::make_shared<render::Progress>(times.size(), render::Progress::Style::Quiet);
    total_ = times.size();
    rowsDone_ = 0;
    rowsTotal_ = 0;
    started_ = std::chrono::steady_clock::now();
    error_.clear();
    output_ = pattern;
    thread_ = std::thread([this, params, times, pattern, progress = progress_] {
        std::string error;
        try {
            run(params, times, pattern, *progress);
        } catch (const std::exception& e) {
            error = cancelled_ ? "cancelled" : e.what();
        }
        std::lock_guard done(mutex_);
        // Both change under one lock, so status never shows a finished batch without its error.
        error_ = error;
        running_ = false;
    });
}

void BatchRender::cancel() { cancelled_ = true; }

nlohmann::ordered_json BatchRender::status() {
    std::lock_guard lock(mutex_);
    const std::size_t rows = rowsDone_, rowsTotal = rowsTotal_;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    nlohmann::ordered_json left = nullptr;
    // With 400 of 2000 rows done after 10 seconds, 10 * 1600 / 400 gives 40 seconds left. The min
    // keeps the unsigned subtraction from wrapping.
    if (running_ && rows > 0 && rows * 20 >= rowsTotal && seconds >= 1.0)
        left = std::round(seconds * static_cast<double>(rowsTotal - std::min(rows, rowsTotal)) /
                          static_cast<double>(rows));
    return {{"running", running_.load()},
            {"done", progress_ ? progress_->finished() : 0},
            {"total", total_},
            {"rowsDone", rows},
            {"rowsTotal", rowsTotal},
            {"secondsLeft", left},
            {"cancelled", cancelled_.load()},
            {"error", error_},
            {"output", output_}};
}

void BatchRender::run(const ParamStates& params, const std::vector<double>& times, const std::string& pattern,
                      render::Progress& progress) {
    std::unique_ptr<host::Instance> instance = make_();
    restoreParams(*instance, params);
    render::FrameSetup setup;
    setup.instance = instance.get();
    setup.output = pattern;
    setup.jobs = render::planJobs(0, times.size(), instance->host().cpus());
    setup.abort = [this] { return cancelled_.load(); };
    setup.tiles = kBands;
    setup.rowsRendered = [this](int rows) { rowsDone_ += static_cast<std::size_t>(rows); };
    // Set before rendering begins, so rows are never counted against an old total; 48 frames with
    // a y2 of 1080 make 51840.
    rowsTotal_ = times.size() * static_cast<std::size_t>(instance->outputBounds({1.0, 1.0}).y2);
    render::renderAll(setup, times, false, progress);
}

}  // namespace torvane::designer
