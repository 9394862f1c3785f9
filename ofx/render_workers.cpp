#include "ofx/render_workers.h"

#include <cstring>
#include <memory>
#include <new>

#include "base/pixel_buffer.h"
#include "compositor/renderer.h"
#include "model/choices.h"
#include "model/settings.h"
#include "ofx/delivered_colour.h"
#include "ofx/host_suites.h"
#include "ofx/status.h"

namespace torvane {

namespace {

bool stopped(FrameWork& work) {
    if (work.failure.load() != kOfxStatOK) return true;
    return effects->abort && effects->abort(work.effect) != 0;
}

// The composite background: the source pixel warmed by the light spill.
Pixel background(const FrameWork& work, const PixelBuffer& source, int32_t column, int32_t row, double cx, double cy) {
    Pixel back;
    if (work.source && work.source->contains(column, row)) back = readPixel(source, column, row);
    const double light = work.renderer.illumination(cx, cy);
    back.r *= static_cast<float>(1.0 + light);
    back.g *= static_cast<float>(1.0 + 0.55 * light);
    back.b *= static_cast<float>(1.0 + 0.16 * light);
    return back;
}

// The composite in a space other than linear Rec.709: made in linear light
// of that space, the source warmed by the spill as Rec.709 light would be.
// Where the effect adds no light, the plate comes back as it went in, even
// through a curve.
Pixel composite(const FrameWork& work, const LightConversion& colour, const Pixel& flash, const PixelBuffer& source,
                int32_t column, int32_t row, double cx, double cy) {
    Pixel plate;
    if (work.source && work.source->contains(column, row)) plate = readPixel(source, column, row);
    const double spill = work.renderer.illumination(cx, cy);
    if (spill == 0.0 && flash == Pixel{}) return plate;
    return colour.encoded(over(colour.light(flash), colour.spilled(colour.linear(plate), spill)));
}

// One pixel of the output mode, in the host's space: the coverage view is
// coverage, not light, and stays as it is.
Pixel outputPixel(const FrameWork& work, Output mode, const Pixel& flash, const PixelBuffer& source, int32_t column,
                  int32_t row, double cx, double cy) {
    const LightConversion* colour = work.colour;
    if (mode == Output::Composite)
        return colour ? composite(work, *colour, flash, source, column, row, cx, cy)
                      : over(flash, background(work, source, column, row, cx, cy));
    if (mode == Output::Element) return colour ? colour->encoded(colour->light(flash)) : flash;
    return Pixel{flash.a, flash.a, flash.a, 1.0f};
}

template <class T>
void store(unsigned char* address, const Pixel& pixel) {
    const T stored[4] = {storedComponent<T>(pixel.r), storedComponent<T>(pixel.g), storedComponent<T>(pixel.b),
                         storedComponent<T>(pixel.a)};
    std::memcpy(address, stored, sizeof stored);
}

template <class T>
void renderRowsAs(FrameWork& work) {
    const OfxRectI& bounds = work.output.bounds;
    const OfxRectI area{std::max(work.window.x1, bounds.x1), std::max(work.window.y1, bounds.y1),
                        std::min(work.window.x2, bounds.x2), std::min(work.window.y2, bounds.y2)};
    const PixelBuffer source = work.source ? work.source->buffer() : PixelBuffer{};
    const double pixelWidth = work.pixelAspect / work.renderScaleX;
    const double pixelHeight = 1.0 / work.renderScaleY;
    const bool unpremultiply = work.output.unpremultiplied;
    const Output mode = outputOf(work.settings);
    // This worker's working memory of the volume march, kept for all its rows.
    const auto scratch = std::make_unique_for_overwrite<MarchScratch>();

    while (const std::optional<RowSpan> span = takeSpan(work.spansTaken, area)) {
        const int32_t row = span->row;
        if (stopped(work)) return;
        const double cy = (row + 0.5) / work.renderScaleY;
        for (int32_t column = span->columnBegin; column < span->columnEnd; ++column) {
            if (column != span->columnBegin && (column - area.x1) % 16 == 0 && stopped(work)) return;
            const double cx = (column + 0.5) * work.pixelAspect / work.renderScaleX;
            const Pixel flash = work.renderer.samplePixel(cx, cy, pixelWidth, pixelHeight, *scratch);
            Pixel out = outputPixel(work, mode, flash, source, column, row, cx, cy);
            drawGuides(work.guides, out, cx, cy, column, row, work.renderScaleX, work.renderScaleY, work.pixelAspect);
            if (unpremultiply) {
                if (out.a > 1e-6f) {
                    out.r /= out.a;
                    out.g /= out.a;
                    out.b /= out.a;
                } else {
                    out.r = out.g = out.b = 0.0f;
                }
            }
            store<T>(work.output.address(column, row), out);
        }
    }
}

}  // namespace

std::optional<RowSpan> takeSpan(std::atomic<int64_t>& taken, const OfxRectI& area) {
    const int64_t width = int64_t{area.x2} - area.x1, height = int64_t{area.y2} - area.y1;
    if (width <= 0 || height <= 0) return std::nullopt;
    const int64_t perRow = (width + kSpanWidth - 1) / kSpanWidth;
    // Relaxed: the counter only splits the work; the pixels written are
    // published to the host by the end of the dispatch.
    const int64_t index = taken.fetch_add(1, std::memory_order_relaxed);
    if (index >= perRow * height) return std::nullopt;
    const int64_t columnBegin = area.x1 + index % perRow * kSpanWidth;
    return RowSpan{static_cast<int32_t>(area.y1 + index / perRow), static_cast<int32_t>(columnBegin),
                   static_cast<int32_t>(std::min<int64_t>(columnBegin + kSpanWidth, area.x2))};
}

void renderRows(FrameWork& work, uint32_t, uint32_t threadCount) {
    if (threadCount == 0) return;
    switch (work.output.bytesPerComponent) {
        case 1: return renderRowsAs<uint8_t>(work);
        case 2: return renderRowsAs<uint16_t>(work);
        default: return renderRowsAs<float>(work);
    }
}

void threadEntry(unsigned int threadIndex, unsigned int threadCount, void* call) {
    if (!call) return;
    auto& work = *static_cast<WorkerCall*>(call);
    try {
        work.worker(threadIndex, threadCount);
    } catch (const std::bad_alloc&) {
        work.failure.exchange(kOfxStatErrMemory);
    } catch (...) {
        work.failure.exchange(kOfxStatFailed);
    }
}

uint32_t workerCount(double cpuWorkers, uint32_t cpus) {
    // cpuWorkers is clamped to [0, 16] by the settings reader; the cap keeps
    // the conversion defined for any other caller.
    const uint32_t wanted = cpuWorkers > 0.0 ? static_cast<uint32_t>(std::min(cpuWorkers, 1024.0)) : 8u;
    return std::max(std::min(wanted, cpus), 1u);
}

OfxStatus runWorkers(FrameWork& work) {
    const std::function<void(uint32_t, uint32_t)> worker = [&work](uint32_t index, uint32_t count) {
        renderRows(work, index, count);
    };
    uint32_t count = 1;
    if (threading && threading->multiThread && threading->multiThreadNumCPUs &&
        !(threading->multiThreadIsSpawnedThread && threading->multiThreadIsSpawnedThread())) {
        unsigned int cpus = 1;
        if (threading->multiThreadNumCPUs(&cpus) != kOfxStatOK) cpus = 1;
        count = workerCount(work.settings.cpuWorkers, cpus);
    }
    if (count == 1) {
        worker(0, 1);
    } else {
        WorkerCall call{worker, work.failure};
        const OfxStatus status = threading->multiThread(threadEntry, count, &call);
        // A host that cannot start threads after all: the calling thread
        // takes whatever rows are left in the queue.
        if (unanswered(status))
            worker(0, 1);
        else
            require(status);
    }
    return work.failure.load();
}

}  // namespace torvane
