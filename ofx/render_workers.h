#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "base/pixel.h"
#include "ofx/api/ofx.h"
#include "ofx/guides.h"
#include "ofx/image.h"

namespace torvane {

class LightConversion;
class Renderer;
struct Settings;
enum class Pass : std::int32_t;

// A pass image the host handed over for this render, and the pass it takes.
struct PassTarget {
    Pass pass;
    const Image* image;  // float RGBA
};

// A deep image the host handed over: one sample slot's colour or depths.
struct DeepTarget {
    int slot;
    bool depths;
    const Image* image;  // float RGBA
};

// Everything the row workers of one frame read, held by the render action for
// the whole dispatch. Only `failure` (by atomic exchange) and `spansTaken`
// (the shared queue of row spans) are written.
struct FrameWork {
    OfxRectI window{0, 0, 0, 0};
    const Image& output;
    std::atomic<int32_t> failure{kOfxStatOK};
    std::atomic<int64_t> spansTaken{0};
    OfxImageEffectHandle effect = nullptr;  // for the abort query
    double pixelAspect = 1.0;
    double renderScaleX = 1.0;
    double renderScaleY = 1.0;
    const Renderer& renderer;
    const Settings& settings;
    const Image* source = nullptr;  // none when the source is missing or unconnected
    const Guides& guides;
    std::vector<PassTarget> passes{};  // filled beside the output image, in the same render
    std::vector<DeepTarget> deep{};    // or these, for deep data of `deepSlots` samples a pixel
    int deepSlots = 0;
    // Into the space the host delivers; none: the flash as linear Rec.709 light.
    const LightConversion* colour = nullptr;
};

// Columns [columnBegin, columnEnd) of one row: the unit of work a worker takes.
struct RowSpan {
    int32_t row = 0;
    int32_t columnBegin = 0;
    int32_t columnEnd = 0;
};

// Pixels per span: a multiple of the 16-pixel abort cadence, so the checks
// fall where they always have, and short enough that the last spans of a
// frame, whose cost no one knows ahead, keep every worker busy to the end.
inline constexpr int32_t kSpanWidth = 64;

// The next span of `area` (its columns x1..x2 and rows y1..y2) that no worker
// has taken yet: rows bottom up, each left to right in kSpanWidth pieces, or
// none once all are taken. Spans go to whichever worker is free: the costly
// pixels of a frame often lie together, and dealing rows out in a fixed
// pattern leaves the workers that drew cheap ones idle. `taken` counts the
// calls; each worker stops at its first empty answer, so it cannot overflow.
std::optional<RowSpan> takeSpan(std::atomic<int64_t>& taken, const OfxRectI& area);

// Renders the part of the render window inside the output image, taking
// spans from the frame's queue until none is left. Stops at the next check
// (each row, each span and every 16 pixels) once the failure status is set or
// the host asks to abort. The thread index does not choose the pixels; a
// thread count of 0 renders nothing.
void renderRows(FrameWork& work, uint32_t threadIndex, uint32_t threadCount);

// What the host's multithread suite passes to threadEntry.
struct WorkerCall {
    const std::function<void(uint32_t, uint32_t)>& worker;
    std::atomic<int32_t>& failure;
};

// The function handed to the multithread suite: runs the worker for one
// thread and turns any exception into the failure status, so none reaches
// the host.
void threadEntry(unsigned int threadIndex, unsigned int threadCount, void* call);

// Threads for one frame: the integer part of cpuWorkers when it is above 0,
// else 8, never more than the host's CPUs, at least 1.
uint32_t workerCount(double cpuWorkers, uint32_t cpus);

// Runs the row workers: on the calling thread when the host has no usable
// multithread suite, when the render already runs on one of the host's pool
// threads or when one worker is wanted; otherwise on the host's threads.
// Returns the failure status; a failing multithread call raises its status.
OfxStatus runWorkers(FrameWork& work);

// One output component in the depth of T: float as it is; 16 and 8 bits
// clamped to [0, 1] (non-finite values to 0) and rounded, halves away from 0.
template <class T>
T storedComponent(float c) {
    if constexpr (std::is_same_v<T, float>) {
        return c;
    } else {
        const double v = std::isfinite(c) ? std::clamp(static_cast<double>(c), 0.0, 1.0) : 0.0;
        return static_cast<T>(std::round(v * std::numeric_limits<T>::max()));
    }
}

}  // namespace torvane
