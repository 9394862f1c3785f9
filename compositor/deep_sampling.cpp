#include <algorithm>

#include "compositor/renderer.h"

namespace torvane {

namespace {

// One shot's ray added to the pixel's bins: its events dimmed by its glow,
// the glow, colour times `colour` and opacity times `coverage`.
void addRay(DepthBins& bins, const Pixel& pixel, const DeepRay& ray, const InstantRenderer& instant,
            const DepthRange& range, double colour, double coverage) {
    // An empty pixel (below the alpha cut-off) gives nothing at any depth.
    if (pixel == Pixel{}) return;
    if (!instant.spatial()) {
        // A shot in Legacy placement has no depth: it sits at the front.
        bins.add(range.front, range.front, colour * pixel.r, colour * pixel.g, colour * pixel.b, coverage * pixel.a);
        return;
    }
    const double dim = 1.0 - ray.glowAlpha;
    const double c = colour * dim, o = coverage * dim;
    for (const DepthEvent& e : ray) bins.add(e.front, e.back, c * e.r, c * e.g, c * e.b, o * e.a);
    if (ray.glowAlpha != 0.0 || ray.glow.r != 0.0 || ray.glow.g != 0.0 || ray.glow.b != 0.0)
        bins.add(ray.glowDepth, ray.glowDepth, colour * ray.glow.r, colour * ray.glow.g, colour * ray.glow.b,
                 coverage * ray.glowAlpha);
}

}  // namespace

std::size_t Renderer::mostShots() const {
    std::size_t most = 0;
    for (const Layer& layer : layers_) most = std::max(most, layer.instants.size());
    return most;
}

DepthRange Renderer::depthRange() const {
    DepthRange range;
    for (const Layer& layer : layers_)
        for (const InstantRenderer& instant : layer.instants) range.widen(instant.depthRange());
    return range;
}

// The pixel exactly as samplePixel forms it, and beside it the same sums of
// the same rays, by depth.
Pixel Renderer::samplePixel(double x, double y, double width, double height, MarchScratch& scratch, DeepScratch& deep,
                            DeepSample* samples, int most, int& count) const {
    count = 0;
    deep.pixel.clear();
    if (layers_.empty()) return {};
    const DepthRange& range = deep.range;
    const Pixel result = sumSubSamples(x, y, width, height, [&](double sx, double sy, double share) {
        Pixel total;
        for (const Layer& layer : layers_) {
            const double weight = layer.weight * layer.settings.opacity;
            // Newest first, so each shot's share of what shows is known when its
            // events are added: the alphas of the newer shots laid over it hide the rest.
            double shown = 1.0;
            const std::size_t count = layer.instants.size();
            for (std::size_t k = count; k-- > 0;) {
                const InstantRenderer& instant = layer.instants[k];
                Pixel& pixel = deep.stacked[k];
                pixel = instant.reaches(sx, sy) ? instant.sample(sx, sy, scratch, deep.ray) : Pixel{};
                const double coverage = share * weight * shown;
                addRay(deep.pixel, pixel, deep.ray, instant, range, coverage * exposureScale_, coverage);
                shown *= 1.0f - pixel.a;
            }
            // The pixel exactly as sample() stacks it, oldest first.
            Pixel stacked;
            for (std::size_t k = 0; k < count; ++k)
                if (layer.instants[k].reaches(sx, sy)) stacked = over(deep.stacked[k], stacked);
            addLayer(total, stacked, weight, exposureScale_);
        }
        total.a = std::clamp(total.a, 0.0f, 1.0f);
        return total;
    });
    count = deep.pixel.samples(samples, most);
    return result;
}

}  // namespace torvane
