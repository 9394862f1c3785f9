/*
 * Checks how a renderer turns its layers into pixel values, from one weighted addition up to a
 * whole region drawn by several threads. The first tests call addLayer directly; the rest build a
 * Renderer from settings and a frame time and compare sample, samplePixel and illumination with
 * values worked out by hand. Where exact equality is asserted, the order and precision of the
 * arithmetic are part of what is tested.
 */
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "compositor/renderer.h"
#include "tests/render/shots.h"

namespace torvane {
namespace {

// Weight and exposure scale both multiply colour, but alpha takes the weight alone, so a longer
// exposure brightens without covering more. At scale 2, red is 2.0 x 0.25 x 2 = 1.0 while alpha
// stays 1.0 x 0.25.
TEST(PixelSampling, LayerAddsWeightedColourScaledByExposureAndAlphaUnscaled) {
    const Pixel shot{2.0f, 1.0f, 0.4f, 1.0f};
    const struct {
        double exposureScale;
        Pixel expected;
    } cases[] = {{1.0, {0.5f, 0.25f, 0.1f, 0.25f}}, {2.0, {1.0f, 0.5f, 0.2f, 0.25f}}};
    for (const auto& c : cases) {
        Pixel total;
        addLayer(total, shot, 0.25, c.exposureScale);
        EXPECT_EQ(total, c.expected) << "exposure scale " << c.exposureScale;
    }
}

TEST(PixelSampling, ProductsInDoubleSumsInSingle) {
    // 1/3 x 0.6f rounds to a different float when the product is formed in float.
    Pixel product;
    addLayer(product, Pixel{0.6f, 0.0f, 0.0f, 0.6f}, 1.0 / 3.0, 1.0);
    EXPECT_EQ(product.r, static_cast<float>(1.0 / 3.0 * static_cast<double>(0.6f)));
    EXPECT_NE(product.r, static_cast<float>(1.0 / 3.0) * 0.6f);
    EXPECT_EQ(product.a, product.r);

    // Each addition rounds to single precision: two units on 2^24 are both lost.
    Pixel total{16777216.0f, 0.0f, 0.0f, 0.0f};
    // A running total kept in double would reach 16777218. In single precision each 2^24 + 1 falls
    // back to 2^24 before the next addition.
    addLayer(total, Pixel{1.0f, 0.0f, 0.0f, 0.0f}, 1.0, 1.0);
    addLayer(total, Pixel{1.0f, 0.0f, 0.0f, 0.0f}, 1.0, 1.0);
    EXPECT_EQ(total.r, 16777216.0f);
}

// The assertion on a.a is the fixture's guard: above 0.4, three times the opacity would give more
// than 1.2, so the clamp must act. Red more than doubling shows that colour is not limited along
// with alpha.
TEST(PixelSampling, AlphaIsClampedToOneWhileColourStillAdds) {
    Settings s = legacySettings();
    s.shutterAngle = 0.0;
    const Renderer once(s, 0.0);
    s.opacity = 3.0;
    const Renderer thrice(s, 0.0);
    const Pixel a = once.sample(1000.0, 540.0);
    const Pixel b = thrice.sample(1000.0, 540.0);
    ASSERT_GT(a.a, 0.4f);
    EXPECT_EQ(b.a, 1.0f);
    EXPECT_GT(b.r, 2.0f * a.r);
}

// Edge quality 0 must ignore the pixel size, so the odd 7 x 3 footprint may not change a single
// bit.
TEST(PixelSampling, OneSamplePerPixelIsThePointSample) {
    const Renderer renderer(legacySettings(), 0.0);
    ASSERT_EQ(renderer.edgeQuality(), 0);
    for (double x : {900.5, 1000.5, 1100.5})
        EXPECT_EQ(renderer.samplePixel(x, 540.5, 7.0, 3.0), renderer.sample(x, 540.5));
}

// Edge quality q takes (q + 1) x (q + 1) samples at offsets (i + 0.5) / (q + 1) - 0.5, so q = 1
// gives -0.25 and 0.25. Width and height differ here so that swapping the axes would show.
TEST(PixelSampling, SubSamplesAreTheCentresOfAnEvenGrid) {
    const struct {
        int32_t edgeQuality;
        std::vector<double> offsets;  // in units of the pixel size, along each axis
    } cases[] = {{1, {-0.25, 0.25}}, {2, {-1.0 / 3.0, 0.0, 1.0 / 3.0}}};
    const double w = 12.0, h = 9.0;
    for (const auto& c : cases) {
        Settings s = legacySettings();
        s.edgeQuality = c.edgeQuality;
        const Renderer renderer(s, 0.0);
        for (const double x : {980.0, 1050.0, 1150.0}) {
            const double share = 1.0 / static_cast<double>(c.offsets.size() * c.offsets.size());
            double r = 0.0, a = 0.0;
            for (double dy : c.offsets) {
                for (double dx : c.offsets) {
                    const Pixel p = renderer.sample(x + dx * w, 540.0 + dy * h);
                    r += p.r * share;
                    a += p.a * share;
                }
            }
            const Pixel got = renderer.samplePixel(x, 540.0, w, h);
            EXPECT_NEAR(got.r, r, 1e-5 * std::abs(r) + 1e-7) << "edge quality " << c.edgeQuality << " at x " << x;
            EXPECT_NEAR(got.a, a, 1e-5) << "edge quality " << c.edgeQuality << " at x " << x;
            // Guards the fixture: where the image is flat, the average would equal the point
            // sample and the grid would go untested.
            EXPECT_NE(got, renderer.sample(x, 540.0));
        }
    }
}

// The falloff is exp(-12 d^2 / r^2), full strength at the centre and exp(-12) one radius away,
// probed once along each axis. The intensity is 2 x 1 x 1 x 1 x 1.5 x 0.5 = 1.5.
TEST(PixelSampling, IlluminationAtAndOneRadiusFromTheLightCentre) {
    Settings s = legacySettings();
    s.lightWrap = 1.0;
    s.exposure = 1.0;
    s.intensity = 1.5;
    s.opacity = 0.5;
    s.shutterAngle = 0.0;
    s.shutterExposure = 1;  // no effect at a zero shutter angle
    s.center = {700.0, 300.0};
    const Renderer renderer(s, 0.0);
    ASSERT_EQ(renderer.layers().size(), 1u);
    const Renderer::Layer& layer = renderer.layers()[0];
    EXPECT_EQ(layer.lightCenter, (Point{700.0, 300.0}));
    EXPECT_EQ(layer.lightRadius, 240.0);
    EXPECT_EQ(layer.lightIntensity, 1.5);  // 2^exposure x weight x flash x lightWrap x intensity x opacity
    EXPECT_EQ(renderer.illumination(700.0, 300.0), 1.5);
    EXPECT_DOUBLE_EQ(renderer.illumination(940.0, 300.0), 1.5 * std::exp(-12.0));
    EXPECT_DOUBLE_EQ(renderer.illumination(700.0, 60.0), 1.5 * std::exp(-12.0));
}

TEST(PixelSampling, IlluminationIsScaledByExposureAndSummedOverLayers) {
    Settings s = legacySettings();
    s.lightWrap = 1.0;
    s.shutterExposure = 1;
    s.shutterAngle = 360.0;
    s.velocityX = 100.0;  // keeps the six layers apart
    const Renderer renderer(s, 0.0);
    ASSERT_EQ(renderer.layers().size(), 6u);
    EXPECT_DOUBLE_EQ(renderer.exposureScale(), 2.0);
    double expected = 0.0;
    for (const Renderer::Layer& layer : renderer.layers()) {
        // The probe shares the layers' y of 540, so the distance is dx alone. The layer's own
        // intensity leaves out the exposure scale, hence the factor 2.0 here.
        const double dx = 960.0 - layer.lightCenter.x;
        expected += std::exp(-12.0 * dx * dx / (240.0 * 240.0)) * layer.lightIntensity * 2.0;
    }
    EXPECT_DOUBLE_EQ(renderer.illumination(960.0, 540.0), expected);
}

// Rows interleaved over `threads` workers, as the render workers split a frame.
std::vector<Pixel> renderRegion(const Renderer& renderer, int threads) {
    constexpr int width = 48, height = 27, x0 = 930, y0 = 470;
    std::vector<Pixel> out(width * height);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while workers run. Each worker writes
        // only rows equal to t modulo threads, so no two touch the same element of out and no lock
        // is needed.
        pool.emplace_back([&, t] {
            for (int j = t; j < height; j += threads) {
                for (int i = 0; i < width; ++i) {
                    out[j * width + i] = renderer.samplePixel(x0 + 5.0 * i + 2.5, y0 + 5.0 * j + 2.5, 5.0, 5.0);
                }
            }
        });
    }
    for (std::thread& th : pool) th.join();
    return out;
}

// The bytes are compared, which is stricter than ==: even 0 against -0 would fail. The result may
// therefore depend neither on which worker draws a row nor on state left in the renderer by
// earlier samples.
TEST(PixelSampling, SameFrameIsBitIdenticalOnAnyNumberOfThreads) {
    Settings s = legacySettings();
    s.edgeQuality = 1;
    s.temporalQuality = 0;
    s.velocityY = 150.0;  // two layers apart
    const Renderer renderer(s, 12.0);
    ASSERT_EQ(renderer.layers().size(), 2u);
    const std::vector<Pixel> one = renderRegion(renderer, 1);
    for (const int threads : {3, 8}) {
        const std::vector<Pixel> many = renderRegion(renderer, threads);
        EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(Pixel)), 0) << threads << " threads";
    }
    const Renderer rebuilt(s, 12.0);
    const std::vector<Pixel> again = renderRegion(rebuilt, 5);
    EXPECT_EQ(std::memcmp(one.data(), again.data(), one.size() * sizeof(Pixel)), 0)
        << "a second renderer of the same frame";
}

}  // namespace
}  // namespace torvane
