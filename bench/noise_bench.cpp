#include "base/noise.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace torvane {
namespace {

// Walks a diagonal so calls cross cell borders as a ray march does.
template <double (*Field)(double, double, double, std::uint32_t)>
void walkDiagonal(benchmark::State& state) {
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Field(t * 0.37, 1.0 - t * 0.21, t * 0.13 + 5.0, 42u));
        t += 0.01;
    }
}

void BM_Noise(benchmark::State& state) { walkDiagonal<noise>(state); }
BENCHMARK(BM_Noise);

void BM_Fbm(benchmark::State& state) { walkDiagonal<fbm>(state); }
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
