#pragma once
// The Render button: a frame range rendered to EXR in the output folder on
// an instance of its own, with the values and keys of the moment it was
// started, so edits go on meanwhile. One batch at a time; it can be
// cancelled, and a cancelled or failed frame is never written. Each frame
// renders as bands of rows, so its progress shows while frames render side
// by side: rows done over rows to do.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/designer/param_state.h"
#include "apps/render/progress.h"
#include "host/library.h"

namespace torvane::designer {

// Makes an instance with the designer's project and source connected.
using InstanceMaker = std::function<std::unique_ptr<host::Instance>()>;

class BatchRender {
public:
    explicit BatchRender(InstanceMaker make) : make_(std::move(make)) {}
    ~BatchRender();
    BatchRender(const BatchRender&) = delete;
    BatchRender& operator=(const BatchRender&) = delete;

    // Starts rendering `times` to `pattern` (a path inside the output
    // folder, checked by the caller). Throws RequestError while another
    // batch runs.
    void start(const ParamStates& params, const std::vector<double>& times, const std::string& pattern);
    void cancel();
    // {"running", "done", "total", "rowsDone", "rowsTotal", "secondsLeft",
    // "cancelled", "error", "output"}: frames written, rows rendered and
    // the time left at that pace (null until a twentieth of the rows and a
    // second have gone by).
    nlohmann::ordered_json status();

    // Bands per frame: enough for the bar to move within a frame, few enough
    // that the effect's set-up per band costs little.
    static constexpr int kBands = 8;

private:
    void run(const ParamStates& params, const std::vector<double>& times, const std::string& pattern,
             render::Progress& progress);

    InstanceMaker make_;
    std::mutex mutex_;
    std::thread thread_;
    std::atomic<bool> running_{false}, cancelled_{false};
    std::shared_ptr<render::Progress> progress_;  // of the latest batch
    std::size_t total_ = 0;
    std::atomic<std::size_t> rowsDone_{0}, rowsTotal_{0};
    std::chrono::steady_clock::time_point started_;
    std::string error_, output_;
};

}  // namespace torvane::designer
