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

// The failure status is tested first, so once one worker has failed the others stop without a host
// call. A host abort does not set the failure status.
bool stopped(FrameWork& work) {
    if (work.failure.load() != kOfxStatOK) return true;
    return effects->abort && effects->abort(work.effect) != 0;
}

// The source pixel behind the flash, transparent black outside the source.
Pixel plate(const FrameWork& work, const PixelBuffer& source, int32_t column, int32_t row) {
    if (work.source && work.source->contains(column, row)) return readPixel(source, column, row);
    return {};
}

// The plate warmed by the light spill at (cx, cy).
Pixel warmed(const FrameWork& work, Pixel back, double cx, double cy) {
    const double light = work.renderer.illumination(cx, cy);
    back.r *= static_cast<float>(1.0 + light);
    back.g *= static_cast<float>(1.0 + 0.55 * light);
    back.b *= static_cast<float>(1.0 + 0.16 * light);
    return back;
}

// The composite background: the source pixel warmed by the light spill.
Pixel background(const FrameWork& work, const PixelBuffer& source, int32_t column, int32_t row, double cx, double cy) {
    return warmed(work, plate(work, source, column, row), cx, cy);
}

// Everything one pixel gives when passes are asked for: the output as
// without them, and each pass.
struct PixelPasses {
    Pixel flash;
    PixelParts parts;
    Pixel spill;  // what the spill adds to the plate, behind the flash; alpha unused
};

Pixel colourPass(const PartColour& c, float alpha) { return {c.r, c.g, c.b, alpha}; }

// The value of one pass at a pixel.
Pixel passValue(Pass pass, const PixelPasses& p) {
    const float a = p.flash.a;
    switch (pass) {
        case Pass::Flame: return colourPass(p.parts.flame, a);
        case Pass::Glow: return colourPass(p.parts.glow, a);
        case Pass::Sparks: return colourPass(p.parts.sparks, a);
        case Pass::Smoke: return colourPass(p.parts.smoke, a);
        case Pass::Spill: return {p.spill.r, p.spill.g, p.spill.b, a};
        case Pass::Alpha: return {a, a, a, a};
        case Pass::Depth: {
            const double w = p.parts.depthWeight;
            const auto z = static_cast<float>(w > 0.0 ? p.parts.depthSum / w : 0.0);
            return {z, z, z, a};
        }
        default: return p.flash;
    }
}

// Premultiplied colour in the image's own convention; depth is no colour and
// is never divided.
void unpremultiplyColour(Pixel& out, bool colour) {
    if (!colour) return;
    if (out.a > 1e-6f) {
        out.r /= out.a;
        out.g /= out.a;
        out.b /= out.a;
    } else {
        out.r = out.g = out.b = 0.0f;
    }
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

// A light of the pixel as linear light of the delivered space, alpha kept.
PartColour converted(const LightConversion& colour, const PartColour& c) {
    const Pixel p = colour.light(Pixel{c.r, c.g, c.b, 0.0f});
    return {p.r, p.g, p.b};
}

// The passes of light in the delivered space: each light by the same matrix
// as the element's, so they add up to it there; the spill what it adds to
// the source's linear light behind the element. Alpha and depth are no colour.
void convertPasses(const FrameWork& work, const LightConversion& colour, const PixelBuffer& source, int32_t column,
                   int32_t row, double cx, double cy, PixelPasses& passes) {
    passes.parts.flame = converted(colour, passes.parts.flame);
    passes.parts.glow = converted(colour, passes.parts.glow);
    passes.parts.sparks = converted(colour, passes.parts.sparks);
    passes.parts.smoke = converted(colour, passes.parts.smoke);
    passes.spill = Pixel{};
    const double spill = work.renderer.illumination(cx, cy);
    if (!work.source || spill == 0.0) return;
    const Pixel back = colour.linear(plate(work, source, column, row));
    const Pixel tinted = colour.spilled(back, spill);
    const float k = 1.0f - passes.flash.a;
    passes.spill = {k * tinted.r - k * back.r, k * tinted.g - k * back.g, k * tinted.b - k * back.b, 0.0f};
}

// Copying bytes from a local array means the address need not be aligned for T.
template <class T>
void store(unsigned char* address, const Pixel& pixel) {
    const T stored[4] = {storedComponent<T>(pixel.r), storedComponent<T>(pixel.g), storedComponent<T>(pixel.b),
                         storedComponent<T>(pixel.a)};
    std::memcpy(address, stored, sizeof stored);
}

// What a worker fills beside the output image.
enum class Fill { Output, Passes, Deep };

// A deep pixel's samples into the host's slot images; slots past the pixel's samples get zeros.
void storeDeep(const FrameWork& work, int32_t column, int32_t row, const DeepSample* samples, int count) {
    for (const DeepTarget& target : work.deep) {
        if (!target.image->contains(column, row)) continue;
        Pixel value;
        if (target.slot < count) {
            const DeepSample& s = samples[target.slot];
            value = target.depths ? Pixel{s.front, s.back, 1.0f, 0.0f} : Pixel{s.r, s.g, s.b, s.a};
            // Light by depth in the delivered space, as the element it flattens to.
            if (!target.depths && work.colour) value = work.colour->light(value);
        }
        store<float>(target.image->address(column, row), value);
    }
}

template <class T, Fill kFill>
void renderRowsAs(FrameWork& work) {
    constexpr bool kPasses = kFill == Fill::Passes;
    const OfxRectI& bounds = work.output.bounds;
    const OfxRectI area{std::max(work.window.x1, bounds.x1), std::max(work.window.y1, bounds.y1),
                        std::min(work.window.x2, bounds.x2), std::min(work.window.y2, bounds.y2)};
    const PixelBuffer source = work.source ? work.source->buffer() : PixelBuffer{};
    const double pixelWidth = work.pixelAspect / work.renderScaleX;
    const double pixelHeight = 1.0 / work.renderScaleY;
    const bool unpremultiply = work.output.unpremultiplied;
    const Output mode = outputOf(work.settings);
    const Pass outputPass = passOf(work.settings);
    // This worker's working memory of the volume march, kept for all its rows.
    const auto scratch = std::make_unique_for_overwrite<MarchScratch>();
    const std::unique_ptr<PassScratch> passScratch = kPasses ? std::make_unique<PassScratch>() : nullptr;
    const std::unique_ptr<DeepScratch> deepScratch = kFill == Fill::Deep ? std::make_unique<DeepScratch>() : nullptr;
    std::vector<DeepSample> samples(kFill == Fill::Deep ? static_cast<std::size_t>(work.deepSlots) : 0);
    if constexpr (kFill == Fill::Deep) deepScratch->reset(work.renderer.depthRange(), work.renderer.mostShots());

    while (const std::optional<RowSpan> span = takeSpan(work.spansTaken, area)) {
        const int32_t row = span->row;
        if (stopped(work)) return;
        const double cy = (row + 0.5) / work.renderScaleY;
        for (int32_t column = span->columnBegin; column < span->columnEnd; ++column) {
            if (column != span->columnBegin && (column - area.x1) % 16 == 0 && stopped(work)) return;
            const double cx = (column + 0.5) * work.pixelAspect / work.renderScaleX;
            Pixel out;
            [[maybe_unused]] PixelPasses passes;
            if constexpr (kPasses) {
                passes.flash =
                    work.renderer.samplePixel(cx, cy, pixelWidth, pixelHeight, *scratch, *passScratch, passes.parts);
                const Pixel& flash = passes.flash;
                if (const LightConversion* colour = work.colour) {
                    out = outputPixel(work, mode, flash, source, column, row, cx, cy);
                    convertPasses(work, *colour, source, column, row, cx, cy, passes);
                    if (outputPass != Pass::Output) out = passValue(outputPass, passes);
                } else {
                    const Pixel back = plate(work, source, column, row);
                    // Without a source the spill has nothing to warm, unless the composite needs its own bits.
                    const Pixel tinted = work.source || mode == Output::Composite ? warmed(work, back, cx, cy) : back;
                    if (mode == Output::Composite)
                        out = over(flash, tinted);
                    else if (mode == Output::Element)
                        out = flash;
                    else
                        out = Pixel{flash.a, flash.a, flash.a, 1.0f};
                    const float k = 1.0f - flash.a;
                    passes.spill = {k * tinted.r - k * back.r, k * tinted.g - k * back.g, k * tinted.b - k * back.b,
                                    0.0f};
                    if (outputPass != Pass::Output) out = passValue(outputPass, passes);
                }
            } else {
                int count = 0;
                const Pixel flash = kFill == Fill::Deep
                                        ? work.renderer.samplePixel(cx, cy, pixelWidth, pixelHeight, *scratch,
                                                                    *deepScratch, samples.data(), work.deepSlots, count)
                                        : work.renderer.samplePixel(cx, cy, pixelWidth, pixelHeight, *scratch);
                if constexpr (kFill == Fill::Deep) storeDeep(work, column, row, samples.data(), count);
                out = outputPixel(work, mode, flash, source, column, row, cx, cy);
            }
            drawGuides(work.guides, out, cx, cy, column, row, work.renderScaleX, work.renderScaleY, work.pixelAspect);
            if (unpremultiply) unpremultiplyColour(out, !(kPasses && outputPass == Pass::Depth));
            store<T>(work.output.address(column, row), out);
            if constexpr (kPasses) {
                // Where there is nothing at all (most of a frame) every pass is 0.
                const bool nothing = passes.flash == Pixel{} && passes.spill == Pixel{};
                for (const PassTarget& target : work.passes) {
                    if (!target.image->contains(column, row)) continue;
                    Pixel value;
                    if (!nothing) {
                        value = passValue(target.pass, passes);
                        if (target.image->unpremultiplied) unpremultiplyColour(value, target.pass != Pass::Depth);
                    }
                    store<float>(target.image->address(column, row), value);
                }
            }
        }
    }
}

}  // namespace

std::optional<RowSpan> takeSpan(std::atomic<int64_t>& taken, const OfxRectI& area) {
    // Widened before subtracting, so bounds far apart cannot overflow 32 bits.
    const int64_t width = int64_t{area.x2} - area.x1, height = int64_t{area.y2} - area.y1;
    if (width <= 0 || height <= 0) return std::nullopt;
    const int64_t perRow = (width + kSpanWidth - 1) / kSpanWidth;
    // Relaxed: the counter only splits the work; the pixels written are
    // published to the host by the end of the dispatch.
    const int64_t index = taken.fetch_add(1, std::memory_order_relaxed);
    if (index >= perRow * height) return std::nullopt;
    // With a width of 150, perRow is (150 + 63) / 64 = 3. Index 5 is then in row y1 + 1, starts at
    // x1 + 2 * 64 = x1 + 128 and is cut at x2, leaving 22 columns.
    const int64_t columnBegin = area.x1 + index % perRow * kSpanWidth;
    return RowSpan{static_cast<int32_t>(area.y1 + index / perRow), static_cast<int32_t>(columnBegin),
                   static_cast<int32_t>(std::min<int64_t>(columnBegin + kSpanWidth, area.x2))};
}

template <Fill kFill>
void renderRowsWith(FrameWork& work) {
    switch (work.output.bytesPerComponent) {
        case 1: return renderRowsAs<uint8_t, kFill>(work);
        case 2: return renderRowsAs<uint16_t, kFill>(work);
        default: return renderRowsAs<float, kFill>(work);
    }
}

void renderRows(FrameWork& work, uint32_t, uint32_t threadCount) {
    if (threadCount == 0) return;
    // The parts are carried only when something reads them.
    // A deep render fills the output image with the output chosen; the Pass choice is for flat renders.
    if (!work.deep.empty()) return renderRowsWith<Fill::Deep>(work);
    if (passOf(work.settings) != Pass::Output || !work.passes.empty()) return renderRowsWith<Fill::Passes>(work);
    return renderRowsWith<Fill::Output>(work);
}

void threadEntry(unsigned int threadIndex, unsigned int threadCount, void* call) {
    if (!call) return;
    auto& work = *static_cast<WorkerCall*>(call);
    try {
        work.worker(threadIndex, threadCount);
    } catch (const std::bad_alloc&) {
        // A later failure replaces an earlier one, so the frame reports the last one recorded. A
        // thrown Status ends in the catch-all below and loses its own code.
        work.failure.exchange(kOfxStatErrMemory);
    } catch (...) {
        work.failure.exchange(kOfxStatFailed);
    }
}

uint32_t workerCount(double cpuWorkers, uint32_t cpus) {
    // cpuWorkers is clamped to [0, 16] by the settings reader; the cap keeps
    // the conversion defined for any other caller.
    const uint32_t wanted = cpuWorkers > 0.0 ? static_cast<uint32_t>(std::min(cpuWorkers, 1024.0)) : 8u;
    // With 12 CPUs, a setting of 0 gives 8 threads and 2.7 gives 2. A setting of 0.5 truncates to
    // 0 and is raised to 1, as is a CPU count of 0.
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
    // A direct call bypasses threadEntry, so an exception from the worker reaches the caller with
    // its own type instead of becoming a failure status.
    if (count == 1) {
        worker(0, 1);
    } else {
        // Holds references to locals of this call, which works because multiThread returns only
        // after its threads have finished.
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
