#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include "base/pixel.h"
#include "compositor/renderer.h"
#include "model/event.h"
#include "model/settings.h"
#include "model/timing.h"
#include "render/instant_renderer.h"
#include "tests/render/shots.h"

namespace torvane {
namespace {

// The default shot: the lit preview of the default settings.
Event litShot() { return previewEvent(Settings{}); }

void BM_TurbulentFlame(benchmark::State& state) {
    const InstantRenderer shot(Settings{}, litShot());
    double x = 0.05;
    for (auto _ : state) {
        benchmark::DoNotOptimize(shot.spatial()->detailedFlame.turbulentFlame(x, 0.01, -0.005));
        x = x < 0.6 ? x + 0.0137 : 0.05;  // along the plume, inside its envelope
    }
}
BENCHMARK(BM_TurbulentFlame);

void BM_Sample3DInsideFlame(benchmark::State& state) {
    Settings settings;
    settings.renderStyle = static_cast<std::int32_t>(state.range(0));
    const InstantRenderer shot(settings, litShot());
    for (auto _ : state) {
        benchmark::DoNotOptimize(shot.sample(1010.0, 545.0));
    }
}
BENCHMARK(BM_Sample3DInsideFlame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The smoke density of a billowing burst late in its life (the third shot of
// "Repeated shots" at frame 9), along a line through the plume, where most
// points lie inside some puff's reach and pay for the swirl and billow.
void BM_SmokeFieldBillow(benchmark::State& state) {
    Settings settings;
    settings.timing = 2;
    settings.smokeBillow = 0.65;
    const std::vector<Event> live = events(settings, 9.0);
    const InstantRenderer shot(settings, live.front(), settings);
    double x = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(shot.smoke().field.density(x, 0.02, -0.01));
        x = x < 0.6 ? x + 0.0071 : 0.0;
    }
}
BENCHMARK(BM_SmokeFieldBillow);

// The compositor at a point off every shot of a burst: every instance of
// every shutter sample is skipped by its screen reach.
void BM_RendererSampleOffTheShots(benchmark::State& state) {
    Settings settings;
    settings.timing = 2;
    settings.sparks = 0.8;
    settings.smoke = 0.8;
    const Renderer renderer(settings, 2.5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.sample(200.0, 900.0));
    }
}
BENCHMARK(BM_RendererSampleOffTheShots)->Unit(benchmark::kMicrosecond);

// A whole 1920 x 1080 frame of the default settings through the frame
// compositor (Fine quality, Fine shutter, preview timing), one sample per
// pixel, rows interleaved over the threads.
void BM_DefaultFrame(benchmark::State& state) {
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0))
                                           : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    constexpr int width = 1920;
    constexpr int height = 1080;
    const Renderer renderer(Settings{}, 0.0);
    std::vector<Pixel> frame(static_cast<std::size_t>(width) * height);
    const auto rows = [&](int first) {
        for (int j = first; j < height; j += threads) {
            Pixel* row = frame.data() + static_cast<std::size_t>(j) * width;
            for (int i = 0; i < width; ++i) row[i] = renderer.samplePixel(i + 0.5, j + 0.5, 1.0, 1.0);
        }
    };
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t) workers.emplace_back(rows, t);
        rows(0);
        for (std::thread& w : workers) w.join();
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
}
// 1 = one thread, 0 = every core.
BENCHMARK(BM_DefaultFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace torvane
