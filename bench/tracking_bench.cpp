#include "tracking/gray.h"
#include "tracking/tracker.h"

#include "tests/tracking/synthetic.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace torvane {
namespace {

// A 1920 x 1080 frame of smooth texture and the same frame moved by (23.4, -11.7).
const GrayImage& frame(bool moved) {
    static const GrayImage still =
        testing::makeImage(1920, 1080, [](double x, double y) { return testing::texture(x, y); });
    static const GrayImage shifted =
        testing::makeImage(1920, 1080, [](double x, double y) { return testing::texture(x - 23.4, y + 11.7); });
    return moved ? shifted : still;
}

// The default radii: patch 10, search 80 (161 x 161 displacements of an 11 x 11 lattice).
void BM_TrackDefaultRadii(benchmark::State& state) {
    const GrayImage& reference = frame(false);
    const GrayImage& current = frame(true);
    const Point at{960.0, 540.0};
    for (auto _ : state) {
        TrackResult r = track(reference, current, at, at, 10, 80, 0.7, [] { return false; });
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_TrackDefaultRadii)->Unit(benchmark::kMillisecond);

// The largest window: patch 40, search 256.
void BM_TrackLargestRadii(benchmark::State& state) {
    const GrayImage& reference = frame(false);
    const GrayImage& current = frame(true);
    const Point at{960.0, 540.0};
    for (auto _ : state) {
        TrackResult r = track(reference, current, at, at, 40, 256, 0.7);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_TrackLargestRadii)->Unit(benchmark::kMillisecond);

// Grey conversion of a 1920 x 1080 float RGBA frame.
void BM_GrayFloatFrame(benchmark::State& state) {
    std::vector<float> rgba(1920 * 1080 * 4, 0.5f);
    const PixelBuffer buffer{rgba.data(), 0, 0, 1920, 1080, 1920 * 16, 4, 4, false, false};
    for (auto _ : state) {
        GrayImage g = gray(buffer, [] { return false; });
        benchmark::DoNotOptimize(g);
    }
}
BENCHMARK(BM_GrayFloatFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torvane
