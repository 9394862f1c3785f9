#pragma once
// The designer's one shared state: the effect instance every tab edits,
// its undo history, a version that counts the changes, and the frames
// rendered for a version. Edits wait for the renders in flight, which an
// edit cuts short through the host's abort; a frame is answered only for
// the version it was rendered for.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/designer/param_state.h"
#include "host/library.h"

namespace torvane::designer {

using json = nlohmann::ordered_json;

// What the page asks of a frame: its time, the render scale, a draft or
// the exact frame, and the rows of one horizontal band of it, so a slow
// frame arrives a band at a time and a small draft comes at once.
struct FrameAsk {
    double time = 0.0;
    bool draft = false;
    double scale = 1.0;  // in (0, 1]
    int band = 0;        // of `bands`, top first
    int bands = 1;
    bool half = false;
    // The viewer's own count of its requests, when it sends one: a request
    // that reaches the server after a newer one of the same viewer is
    // refused rather than taken as the newest.
    long order = 0;
};

// A rendered frame, or one band of it, as the page draws it: float or half
// float RGBA, premultiplied, scene-linear, the top row first.
struct FrameImage {
    long version = 0;
    int width = 0, height = 0;   // of the whole picture at this scale
    int rowFrom = 0, rowTo = 0;  // the rows `pixels` holds, top first, rowTo excluded
    double scale = 1.0;
    bool draft = false;
    bool half = false;
    double seconds = 0.0;  // the render's own time
    std::string pixels;
};

// A warning the effect left on the instance while it rendered a frame (as
// Torvane does where its tracking was not accepted), for the frame slider.
struct FrameWarning {
    long version = 0;  // of the settings it was rendered with
    std::string text;
};

class Session {
public:
    static constexpr double kDraftScale = 0.5;
    static constexpr std::size_t kUndoSteps = 500;  // the oldest go beyond it

    Session(host::Instance& instance, OfxRangeD frames);

    long version() const { return version_; }
    OfxRangeD frames() const { return frames_; }

    // Controls with their values at `time`, undo and redo, the frame range,
    // and the frames whose latest render left a warning on the instance.
    json state(double time);
    // One edit as the page sends it (set, key, press, undo, redo, load);
    // answers the warnings it gave. Throws RequestError, with nothing
    // changed, for an unknown control, a wrong type or a value out of range.
    std::vector<std::string> edit(const json& body);

    // The frame at `time` for the current version: a draft at kDraftScale,
    // or the full frame; in half floats when asked. None when the settings
    // changed, or the same viewer asked for a newer frame, before it was
    // done. Throws RequestError when the effect fails.
    std::optional<FrameImage> frame(double time, bool draft, bool half, const std::string& viewer);
    // The same for any scale and band. Throws RequestError for a scale
    // outside (0, 1], one that leaves no pixel, or a band that is not one.
    std::optional<FrameImage> frame(const FrameAsk& ask, const std::string& viewer);

    // Waits until the version passes `since` or the timeout ends; answers it.
    long waitForChange(long since, std::chrono::milliseconds timeout);
    // The server is stopping: waits end and renders in flight are cut short.
    void close();

    // The values and keys, as `torvane-render --project` reads them.
    json project();
    ParamStates params();

private:
    class EditTurn;
    struct Step {
        std::string label;
        std::string gesture;  // edits of one drag share it and make one step
        ParamStates before, after;
    };

    std::string applyEdit(const std::string& op, const json& body, std::vector<std::string>& warnings);
    void restore(const ParamStates& states, double time);
    void bumpVersion();
    struct Viewer {
        std::atomic<long> ticket{0};  // of the latest frame asked
        long order = 0;               // the highest order asked, under viewersMutex_
    };
    std::shared_ptr<Viewer> viewerOf(const std::string& viewer);
    json frameWarningsJson();
    void noteWarnings(double time, long version, const std::vector<host::Message>& messages);

    host::Instance& instance_;
    OfxRangeD frames_;

    // Renders share the parameters; an edit has them alone. An edit first
    // takes the turnstile, so no render starts while it waits.
    std::shared_mutex paramsMutex_;
    std::mutex turnstile_;
    std::atomic<int> editsWaiting_{0};

    std::atomic<long> version_{1};
    std::atomic<bool> closed_{false};
    std::mutex versionMutex_;
    std::condition_variable versionChanged_;

    std::vector<Step> undo_, redo_;  // under paramsMutex_, held alone

    std::mutex viewersMutex_;
    std::map<std::string, std::shared_ptr<Viewer>> viewers_;
    std::atomic<long> tickets_{0};

    std::mutex warningsMutex_;
    std::map<double, FrameWarning> frameWarnings_;  // by frame, the latest render's
};

}  // namespace torvane::designer
