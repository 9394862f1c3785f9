#pragma once
// What a program asks of one render (scale, window, threads, abort, passes)
// and what it gets back: the image, its passes, and what the effect did.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_log.h"
#include "host/image_buffer.h"
#include "ofx/api/ofx_core.h"

namespace torvane::host {

class SpareCpus;

struct RenderOptions {
    OfxPointD scale{1.0, 1.0};
    std::optional<OfxRectI> window;  // pixels; none = the whole output image
    RowLayout layout;                // of the output image
    unsigned cpus = 0;               // the multithread suite's CPU count for this render; 0 = the host's
    SpareCpus* spare = nullptr;      // CPUs of the sequence this render may borrow once they are free
    std::function<bool()> abort;     // this render's abort answer, asked beside the host's from any of
                                     // its threads; may be empty
    bool draft = false;
    int tiles = 0;  // render calls the window is cut into, as HostOptions::tiles; 0 = the host's
    // After each render call that succeeded, with the rows of its strip, on
    // the rendering thread: how far the frame has come. May be empty.
    std::function<void(int rows)> rowsRendered;
    // Passes filled by the same render, beside the output image, by their
    // names in ofx/api/torvane_passes.h: float RGBA images of the output's
    // bounds, handed to an effect that knows the extension.
    std::vector<std::string> passes;
};

// One pass of a render, by its name.
struct PassImage {
    std::string name;
    std::shared_ptr<ImageBuffer> image;
};

struct RenderResult {
    OfxStatus status = kOfxStatOK;
    std::string failedAction;  // the action that answered a failure
    std::shared_ptr<ImageBuffer> image;
    std::vector<PassImage> passes;  // as RenderOptions::passes asked, in its order
    OfxRectD regionOfDefinition{0.0, 0.0, 0.0, 0.0};
    long imagesFetched = 0;
    long imagesReleased = 0;
    long imagesLeaked = 0;  // fetched by the effect and never released
    double seconds = 0.0;
    std::vector<ActionRecord> actions;  // this render's actions and their statuses, in order
    std::vector<Message> messages;      // posted by the effect during this render, in order
};

}  // namespace torvane::host
