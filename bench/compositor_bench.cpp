/*
 * Times the construction of a Renderer and the sampling of a full frame through samplePixel, on
 * one thread and on every core. The frame benchmark builds its Renderer and output buffer once,
 * outside the timed loop, and all workers share them.
 */
#include <algorithm>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "compositor/renderer.h"

namespace torvane {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

Settings legacyFrame() {
    Settings s;
    s.projection = 0;
    return s;
}

// Rows interleaved over the workers, one full-resolution pixel each.
void renderFrame(const Renderer& renderer, std::vector<Pixel>& out, int threads) {
    // With 4 threads, worker 1 takes rows 1, 5, 9 and so on. No row belongs to two workers, so the
    // writes need no lock.
    auto rows = [&](int first) {
        for (int j = first; j < kHeight; j += threads) {
            Pixel* row = out.data() + static_cast<size_t>(j) * kWidth;
            // Adding 0.5 samples at the pixel centre.
            for (int i = 0; i < kWidth; ++i) row[i] = renderer.samplePixel(i + 0.5, j + 0.5, 1.0, 1.0);
        }
    };
    if (threads == 1) {
        rows(0);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (int t = 0; t < threads; ++t) pool.emplace_back(rows, t);
    // The workers hold references to this call's locals, so they must all finish before it
    // returns.
    for (std::thread& th : pool) th.join();
}

void BM_RendererConstructLegacy(benchmark::State& state) {
    const Settings s = legacyFrame();
    for (auto _ : state) {
        Renderer renderer(s, 0.0);
        benchmark::DoNotOptimize(renderer.layers().data());
    }
}
BENCHMARK(BM_RendererConstructLegacy)->Unit(benchmark::kMicrosecond);

void BM_LegacyFrame(benchmark::State& state) {
    // hardware_concurrency may return 0 when the count is unknown; max keeps the row stride at
    // least 1.
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0))
                                           : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const Renderer renderer(legacyFrame(), 0.0);
    std::vector<Pixel> out(static_cast<size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        renderFrame(renderer, out, threads);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
// 1 = one thread, 0 = every core.
BENCHMARK(BM_LegacyFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace torvane
