#include <algorithm>

#include "compositor/renderer.h"

namespace torvane {

namespace {

// One shot's ray added to the stack of its layer, over the shots before it.
void addRay(DepthBins& layer, const Pixel& pixel, const DeepRay& ray, const InstantRenderer& instant,
            const DepthRange& range) {
    // An empty pixel (below the alpha cut-off) gives nothing at any depth.
    if (pixel == Pixel{}) return;
    if (!instant.spatial()) {
        // A shot in Legacy placement has no depth: it sits at the front.
        layer.add(range.front, range.front, pixel.r, pixel.g, pixel.b, pixel.a);
        return;
    }
    const double dim = 1.0 - ray.glowAlpha;
    for (const DepthEvent& e : ray) layer.add(e.front, e.back, dim * e.r, dim * e.g, dim * e.b, dim * e.a);
    if (ray.glowAlpha != 0.0 || ray.glow.r != 0.0 || ray.glow.g != 0.0 || ray.glow.b != 0.0)
        layer.add(ray.glowDepth, ray.glowDepth, ray.glow.r, ray.glow.g, ray.glow.b, ray.glowAlpha);
}

}  // namespace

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
    const int n = subSamplesAcross();
    const double share = 1.0 / (n * n);
    Pixel result;
    for (int i = 0; i < n; ++i) {
        const double sy = y + ((i + 0.5) / n - 0.5) * height;
        for (int j = 0; j < n; ++j) {
            const double sx = x + ((j + 0.5) / n - 0.5) * width;
            Pixel total;
            for (const Layer& layer : layers_) {
                Pixel stacked;
                deep.layer.clear();
                for (const InstantRenderer& instant : layer.instants) {
                    if (!instant.reaches(sx, sy)) continue;
                    const Pixel pixel = instant.sample(sx, sy, scratch, deep.ray);
                    // The newest shot lies on top, hiding the older ones by its alpha.
                    deep.layer.scale(1.0f - pixel.a);
                    addRay(deep.layer, pixel, deep.ray, instant, range);
                    stacked = over(pixel, stacked);
                }
                const double weight = layer.weight * layer.settings.opacity;
                addLayer(total, stacked, weight, exposureScale_);
                deep.pixel.accumulate(deep.layer, share * exposureScale_ * weight, share * weight);
            }
            total.a = std::clamp(total.a, 0.0f, 1.0f);
            addShare(result, total, share);
        }
    }
    count = deep.pixel.samples(samples, most);
    return result;
}

}  // namespace torvane
