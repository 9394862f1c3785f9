#include <benchmark/benchmark.h>

#include "base/pixel.h"
#include "model/event.h"
#include "model/settings.h"
#include "model/timing.h"
#include "render/instant_renderer.h"

namespace torvane {
namespace {

Settings legacyPlacement() {
    Settings s;
    s.projection = 0;
    return s;
}

// One shot instance of the lit preview, sampled at a fixed canonical point.
void sampleAt(benchmark::State& state, double dx, double dy) {
    const Settings s = legacyPlacement();
    const InstantRenderer shot(s, event(s, 0.0));
    const double x = s.center.x + dx;
    const double y = s.center.y + dy;
    for (auto _ : state) {
        benchmark::DoNotOptimize(shot.sample(x, y));
    }
}

// Inside the flame, where every depth sample evaluates noise, tongues and jets.
void BM_LegacySampleNearCore(benchmark::State& state) { sampleAt(state, 20.0, 3.0); }
BENCHMARK(BM_LegacySampleNearCore);

// Far from the flash: bound tests, the glow and the spark rejection only.
void BM_LegacySampleFarAway(benchmark::State& state) { sampleAt(state, -700.0, 400.0); }
BENCHMARK(BM_LegacySampleFarAway);

// Per-shot construction: sparks, puffs, and in 3D the SpatialData block.
void BM_InstantRendererConstruct(benchmark::State& state) {
    Settings s;
    s.projection = static_cast<std::int32_t>(state.range(0));
    const Event e = event(s, 0.0);
    for (auto _ : state) {
        InstantRenderer shot(s, e);
        benchmark::DoNotOptimize(&shot);
    }
}
BENCHMARK(BM_InstantRendererConstruct)->Arg(0)->Arg(2);

}  // namespace
}  // namespace torvane
