#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/pixel.h"
#include "base/point.h"
#include "compositor/depth_bins.h"
#include "model/choices.h"
#include "model/settings.h"
#include "render/instant_renderer.h"

namespace torvane {

// The frame compositor: every shot instance that can be visible during the
// virtual shutter of one frame, grouped into one layer per shutter sample.
// All the work happens in the constructor; afterwards the object is
// immutable and its sampling operations may be called from any number of
// threads at once.
class Renderer {
public:
    // The live shots of one shutter sample (or of several merged samples of an
    // unanimated preview) and the sample's share of the exposure.
    struct Layer {
        std::vector<InstantRenderer> instants;  // oldest shot first
        Settings settings;                      // the settings of this sample
        double weight = 0.0;
        double flashSum = 0.0;
        Point lightCenter;
        double lightRadius = 1.0;
        double lightIntensity = 0.0;
        bool lightVisible = true;
    };

    // Settings re-read at another host time; may be empty. Used only while
    // the constructor runs and never kept.
    using SettingsAt = std::function<Settings(double)>;

    Renderer(const Settings& settings, double time, const SettingsAt& settingsAt = {});

    Renderer(Renderer&&) = default;
    Renderer& operator=(Renderer&&) = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Shutter-averaged flash at the canonical point (x, y); the volume march
    // works in the caller's scratch, one per thread.
    Pixel sample(double x, double y, MarchScratch& scratch) const;
    // Antialiased value of the output pixel centred on (x, y) with canonical
    // size width x height: 1, 4 or 9 sub-samples by edgeQuality.
    Pixel samplePixel(double x, double y, double width, double height, MarchScratch& scratch) const;
    // The same pixel, bit for bit, and beside it its light by source and its
    // depth, stacked, averaged and antialiased the way the pixel is.
    Pixel samplePixel(double x, double y, double width, double height, MarchScratch& scratch, PassScratch& passes,
                      PixelParts& parts) const;
    // The same pixel, bit for bit, and beside it the pixel as deep data: at
    // most `most` samples into `samples`, front to back, whose composite is
    // the pixel; `deep` must have been reset to depthRange(). Returns the
    // pixel and sets `count`.
    Pixel samplePixel(double x, double y, double width, double height, MarchScratch& scratch, DeepScratch& deep,
                      DeepSample* samples, int most, int& count) const;
    // The camera depths where any shot of the frame can give anything, and
    // the most shots of one layer: what a DeepScratch is reset to.
    DepthRange depthRange() const;
    std::size_t mostShots() const;
    // The same two with a scratch of their own, for single queries.
    Pixel sample(double x, double y) const;
    Pixel samplePixel(double x, double y, double width, double height) const;
    // Light spill at the canonical point (x, y); 0 where there is none.
    double illumination(double x, double y) const;

    const std::vector<Layer>& layers() const { return layers_; }
    double exposureScale() const { return exposureScale_; }
    int32_t edgeQuality() const { return static_cast<int32_t>(edgeQuality_); }

private:
    template <bool kPasses>
    Pixel sampleAs(double x, double y, MarchScratch& scratch, PassScratch* passes, PixelParts* parts) const;
    template <bool kPasses>
    Pixel samplePixelAs(double x, double y, double width, double height, MarchScratch& scratch, PassScratch* passes,
                        PixelParts* parts) const;

    // Sub-samples along each side of a pixel: 1, 2 or 3 by edgeQuality.
    int subSamplesAcross() const {
        return edgeQuality_ == EdgeQuality::OneSample ? 1 : edgeQuality_ == EdgeQuality::FourSamples ? 2 : 3;
    }

    // The pixel of width x height around (x, y) as the sum of its sub-samples'
    // shares: `at(sx, sy, share)` is the point at the centre of each of its
    // n x n cells, row by row from the bottom. Plain, pass and deep pixels
    // are all made of the same points.
    template <typename At>
    Pixel sumSubSamples(double x, double y, double width, double height, At&& at) const {
        const int n = subSamplesAcross();
        const double share = 1.0 / (n * n);
        Pixel result;
        for (int i = 0; i < n; ++i) {
            const double sy = y + ((i + 0.5) / n - 0.5) * height;
            for (int j = 0; j < n; ++j) addShare(result, at(x + ((j + 0.5) / n - 0.5) * width, sy, share), share);
        }
        return result;
    }

    std::vector<Layer> layers_;
    double exposureScale_ = 1.0;
    EdgeQuality edgeQuality_ = EdgeQuality::OneSample;
};

// Adds one layer's stacked shots to the running total: colour scaled by the
// exposure, alpha never. Products in double precision, sums in single.
inline void addLayer(Pixel& total, const Pixel& stacked, double weight, double exposureScale) {
    const double colour = exposureScale * weight;
    total.r += static_cast<float>(colour * stacked.r);
    total.g += static_cast<float>(colour * stacked.g);
    total.b += static_cast<float>(colour * stacked.b);
    total.a += static_cast<float>(weight * stacked.a);
}

// Adds one sub-sample's share of a pixel: products in double precision, sums in single.
inline void addShare(Pixel& result, const Pixel& point, double share) {
    result.r += static_cast<float>(point.r * share);
    result.g += static_cast<float>(point.g * share);
    result.b += static_cast<float>(point.b * share);
    result.a += static_cast<float>(point.a * share);
}

}  // namespace torvane
