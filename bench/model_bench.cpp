/*
 * Times finding the live shots at a moment and splitting a frame's exposure into weighted samples,
 * the two steps the renderer's constructor takes before drawing. Each is measured with default
 * settings and with repeated shots, whose cases share one settings helper and move the time
 * between iterations so that no single moment decides the result.
 */
#include <benchmark/benchmark.h>

#include "model/shutter.h"
#include "model/timing.h"

namespace {

using torvane::Settings;

Settings repeatedShots() {
    Settings s;
    s.timing = 2;
    s.intervalMs = 30.0;  // several live shots with overlapping smoke
    s.historyLayers = 12.0;
    return s;
}

void BM_EventsPreview(benchmark::State& state) {
    const Settings s;
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(torvane::events(s, t));
        t += 0.25;
    }
}
BENCHMARK(BM_EventsPreview);

void BM_EventsRepeatedShots(benchmark::State& state) {
    const Settings s = repeatedShots();
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(torvane::events(s, 5.0 + t));
        // Wraps so that the time stays between about 5 and 15 however many iterations run.
        t = t < 10.0 ? t + 0.01 : 0.0;
    }
}
BENCHMARK(BM_EventsRepeatedShots);

void BM_ExposureSamplesDefaults(benchmark::State& state) {
    const Settings s;
    for (auto _ : state) benchmark::DoNotOptimize(torvane::exposureSamples(s, 10.0));
}
BENCHMARK(BM_ExposureSamplesDefaults);

void BM_ExposureSamplesRepeatedShots(benchmark::State& state) {
    Settings s = repeatedShots();
    s.temporalQuality = 2;
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(torvane::exposureSamples(s, 5.0 + t));
        t = t < 10.0 ? t + 0.01 : 0.0;
    }
}
BENCHMARK(BM_ExposureSamplesRepeatedShots);

}  // namespace
