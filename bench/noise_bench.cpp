#include "base/noise.h"

#include <benchmark/benchmark.h>

namespace torvane {
namespace {

// Walks a diagonal so calls cross cell borders as a ray march does.
void BM_Noise(benchmark::State& state) {
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(noise(t * 0.37, 1.0 - t * 0.21, t * 0.13 + 5.0, 42u));
        t += 0.01;
    }
}
BENCHMARK(BM_Noise);

void BM_Fbm(benchmark::State& state) {
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fbm(t * 0.37, 1.0 - t * 0.21, t * 0.13 + 5.0, 42u));
        t += 0.01;
    }
}
BENCHMARK(BM_Fbm);

void BM_UnitHash(benchmark::State& state) {
    std::uint32_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(unitHash(n++));
    }
}
BENCHMARK(BM_UnitHash);

}  // namespace
}  // namespace torvane
