/*
 * Evaluates a built Renderer at single points and over whole pixels, with or without a split into
 * parts. The public overloads forward to two templates, so both kinds of pixel run through the
 * same arithmetic. For a pixel, sumSubSamples calls sampleAs at each sub-sample centre; sampleAs
 * stacks a layer's shots, then adds the weighted layer to a total. Light spill takes a separate
 * route, from the light fields the constructor stored in each layer.
 */
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "base/det_math.h"
#include "compositor/renderer.h"
#include "render/exp_or_zero.h"

namespace torvane {

namespace {

// What the plain path carries beside its pixels.
struct Nothing {};

}  // namespace

// With kPasses false both pointers are null and no code touches them; with it true both must be
// valid, and `parts` is overwritten.
template <bool kPasses>
Pixel Renderer::sampleAs(double x, double y, MarchScratch& scratch, PassScratch* passes, PixelParts* parts) const {
    Pixel total;
    if constexpr (kPasses) *parts = PixelParts{};
    for (const Layer& layer : layers_) {
        // The newest shot lies on top of the older ones.
        Pixel stacked;
        [[maybe_unused]] std::conditional_t<kPasses, PixelParts, Nothing> stackedParts;
        for (const InstantRenderer& instant : layer.instants) {
            // Over a stack that is never -0, an empty Pixel changes no bit.
            if (!instant.reaches(x, y)) continue;
            if constexpr (kPasses) {
                PixelParts top;
                const Pixel pixel = instant.sample(x, y, scratch, *passes, top);
                // The newer shot hides part of what is already stacked: at alpha 0.75 the older
                // parts keep 0.25.
                stackUnder(stackedParts, top, 1.0f - pixel.a);
                stacked = over(pixel, stacked);
            } else {
                stacked = over(instant.sample(x, y, scratch), stacked);
            }
        }
        // With weight 0.25, opacity 0.5 and exposure 2, colour is scaled by 0.25 and alpha by
        // 0.125.
        const double weight = layer.weight * layer.settings.opacity;
        addLayer(total, stacked, weight, exposureScale_);
        if constexpr (kPasses) addScaled(*parts, stackedParts, exposureScale_ * weight, weight);
    }
    // Only alpha is limited, and per point, before averaging; colour may exceed 1.
    total.a = std::clamp(total.a, 0.0f, 1.0f);
    return total;
}

Pixel Renderer::sample(double x, double y, MarchScratch& scratch) const {
    return sampleAs<false>(x, y, scratch, nullptr, nullptr);
}

Pixel Renderer::sample(double x, double y) const {
    MarchScratch scratch;
    return sample(x, y, scratch);
}

Pixel Renderer::samplePixel(double x, double y, double width, double height) const {
    MarchScratch scratch;
    return samplePixel(x, y, width, height, scratch);
}

Pixel Renderer::samplePixel(double x, double y, double width, double height, MarchScratch& scratch) const {
    return samplePixelAs<false>(x, y, width, height, scratch, nullptr, nullptr);
}

Pixel Renderer::samplePixel(double x, double y, double width, double height, MarchScratch& scratch, PassScratch& passes,
                            PixelParts& parts) const {
    return samplePixelAs<true>(x, y, width, height, scratch, &passes, &parts);
}

template <bool kPasses>
Pixel Renderer::samplePixelAs(double x, double y, double width, double height, MarchScratch& scratch,
                              PassScratch* passes, PixelParts* parts) const {
    // Cleared before the early return, so a frame without layers still gives empty parts, and
    // because the sub-samples below accumulate into it.
    if constexpr (kPasses) *parts = PixelParts{};
    if (layers_.empty()) return {};
    return sumSubSamples(x, y, width, height, [&](double sx, double sy, double share) {
        [[maybe_unused]] std::conditional_t<kPasses, PixelParts, Nothing> pointParts;
        PixelParts* sink = nullptr;
        if constexpr (kPasses) sink = &pointParts;
        const Pixel p = sampleAs<kPasses>(sx, sy, scratch, passes, sink);
        // Exposure and layer weight are already in pointParts, so only the share is applied, 0.25
        // each for four sub-samples.
        if constexpr (kPasses) addScaled(*parts, pointParts, share, share);
        return p;
    });
}

double Renderer::illumination(double x, double y) const {
    double light = 0.0;
    for (const Layer& layer : layers_) {
        // A layer without spill adds +0 (a finite exponential times 0), unless the exposure is not finite.
        if (!layer.lightVisible || (layer.lightIntensity == 0.0 && std::isfinite(exposureScale_))) continue;
        const double dx = x - layer.lightCenter.x;
        const double dy = y - layer.lightCenter.y;
        // Falls to about 0.05 at half the radius and 0.000006 at the full radius. The layer's
        // weight is already inside lightIntensity; placeLightSpill keeps the radius from being
        // zero.
        light += expOrZero(-12.0 * (dx * dx + dy * dy) / (layer.lightRadius * layer.lightRadius)) *
                 layer.lightIntensity * exposureScale_;
    }
    return light;
}

}  // namespace torvane
