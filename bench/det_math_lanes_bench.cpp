// The lane functions against as many scalar calls. Two kinds of argument:
// scattered ones, whose quadrants and ranges a branch cannot predict, and
// ones creeping along as a ray march's do, which it predicts every time.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <random>

#include "base/det_math.h"
#include "base/det_math_lanes.h"
#include "base/lanes.h"

namespace {

namespace m = torvane::math;
namespace l = torvane::lanes;
using l::Double2;

// Must stay even: the loops read a[i] and a[i + 1] and advance by 2, so the last pair is 1022 and
// 1023.
constexpr std::size_t count = 1024;

std::array<double, count> scattered(double lo, double hi) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> d(lo, hi);
    std::array<double, count> a{};
    for (double& v : a) v = d(rng);
    return a;
}

// Even steps from lo, with hi left out. For -30 to 30 the step is 60 / 1024, about 0.059, so some
// 27 neighbouring values share a quadrant of the sine before it changes.
std::array<double, count> alongARay(double lo, double hi) {
    std::array<double, count> a{};
    for (std::size_t i = 0; i < count; ++i) a[i] = lo + (hi - lo) * static_cast<double>(i) / count;
    return a;
}

// Makes two calls per iteration, so its time compares directly with one iteration of lanePairs,
// which also yields two results.
template <double (*F)(double)>
void scalarPairs(benchmark::State& state, const std::array<double, count>& a) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(a[i]));
        benchmark::DoNotOptimize(F(a[i + 1]));
        i = (i + 2) % count;
    }
}

template <Double2 (*F)(Double2)>
void lanePairs(benchmark::State& state, const std::array<double, count>& a) {
    std::size_t i = 0;
    for (auto _ : state) {
        // Packing the two doubles is part of the measured time.
        Double2 r = F(Double2{a[i], a[i + 1]});
        benchmark::DoNotOptimize(r);
        i = (i + 2) % count;
    }
}

// Plain functions from Double2 to Double2, in the form lanePairs takes as its template argument.
Double2 sinLanes(Double2 x) { return m::lanes::sin(x); }
Double2 expLanes(Double2 x) { return m::lanes::exp(x); }

// The array is a temporary built before the call, so generating it is not timed, and it lives
// until the benchmark returns.
void BM_SinPairScattered(benchmark::State& s) { scalarPairs<m::sin>(s, scattered(-30.0, 30.0)); }
void BM_SinLanesScattered(benchmark::State& s) { lanePairs<sinLanes>(s, scattered(-30.0, 30.0)); }
void BM_SinPairAlongARay(benchmark::State& s) { scalarPairs<m::sin>(s, alongARay(-30.0, 30.0)); }
void BM_SinLanesAlongARay(benchmark::State& s) { lanePairs<sinLanes>(s, alongARay(-30.0, 30.0)); }
// Negative arguments only, giving results from about 1.4e-6 to 0.99.
void BM_ExpPairScattered(benchmark::State& s) { scalarPairs<m::exp>(s, scattered(-13.5, -0.01)); }
void BM_ExpLanesScattered(benchmark::State& s) { lanePairs<expLanes>(s, scattered(-13.5, -0.01)); }
BENCHMARK(BM_SinPairScattered);
BENCHMARK(BM_SinLanesScattered);
BENCHMARK(BM_SinPairAlongARay);
BENCHMARK(BM_SinLanesAlongARay);
BENCHMARK(BM_ExpPairScattered);
BENCHMARK(BM_ExpLanesScattered);

}  // namespace
