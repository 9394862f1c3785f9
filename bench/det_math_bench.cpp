/*
 * Compares the functions of torvane::math with their standard library counterparts, one call per
 * iteration. Each pair runs through the same unary or binary loop with the same ranges and seeds,
 * so both sides see identical arguments. The arguments are generated before the timed loop, and
 * DoNotOptimize keeps each result from being discarded.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <random>

#include "base/det_math.h"

namespace {

namespace m = torvane::math;

constexpr std::size_t count = 1024;

// Fixed pseudo-random arguments in [lo, hi), cycled through so neither
// branch prediction nor constant folding flatters either side.
std::array<double, count> arguments(double lo, double hi, unsigned seed) {
    // A fixed seed repeats the same sequence in each run, which keeps timings comparable.
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    std::array<double, count> a{};
    for (double& v : a) v = d(rng);
    return a;
}

// The function is a template argument, so the compiler knows the callee and may inline it; a
// run-time pointer could add an indirect call to the timing.
template <double (*F)(double)>
void unary(benchmark::State& state, double lo, double hi) {
    const auto a = arguments(lo, hi, 1);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(a[i]));
        i = (i + 1) % count;
    }
}

template <double (*F)(double, double)>
void binary(benchmark::State& state, double lo1, double hi1, double lo2, double hi2) {
    const auto a = arguments(lo1, hi1, 2);
    // A different seed from a's matters: with equal seeds and equal ranges, b would repeat a, and
    // atan2 would see y == x each time.
    const auto b = arguments(lo2, hi2, 3);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(a[i], b[i]));
        i = (i + 1) % count;
    }
}

// The std names are overloaded; these wrappers give each one a single double signature to pass as
// a template argument.
double stdExp(double x) { return std::exp(x); }
double stdExp2(double x) { return std::exp2(x); }
double stdExpm1(double x) { return std::expm1(x); }
double stdSin(double x) { return std::sin(x); }
double stdCos(double x) { return std::cos(x); }
double stdPow(double x, double y) { return std::pow(x, y); }
double stdAtan2(double y, double x) { return std::atan2(y, x); }
double stdHypot(double x, double y) { return std::hypot(x, y); }

// Falloff-style arguments for exp, as the renderer uses it.
void BM_MathExp(benchmark::State& s) { unary<m::exp>(s, -20.0, 5.0); }
void BM_StdExp(benchmark::State& s) { unary<stdExp>(s, -20.0, 5.0); }
void BM_MathExp2(benchmark::State& s) { unary<m::exp2>(s, -20.0, 5.0); }
void BM_StdExp2(benchmark::State& s) { unary<stdExp2>(s, -20.0, 5.0); }
// The range surrounds zero, where exp(x) - 1 would lose digits and expm1 must not.
void BM_MathExpm1(benchmark::State& s) { unary<m::expm1>(s, -2.0, 2.0); }
void BM_StdExpm1(benchmark::State& s) { unary<stdExpm1>(s, -2.0, 2.0); }
void BM_MathSin(benchmark::State& s) { unary<m::sin>(s, -10.0, 10.0); }
void BM_StdSin(benchmark::State& s) { unary<stdSin>(s, -10.0, 10.0); }
void BM_MathCos(benchmark::State& s) { unary<m::cos>(s, -10.0, 10.0); }
void BM_StdCos(benchmark::State& s) { unary<stdCos>(s, -10.0, 10.0); }
// Huge arguments exercise the reduction by multiples of pi/2. The draw is uniform, so about nine
// in ten values lie above 1e21.
void BM_MathSinHuge(benchmark::State& s) { unary<m::sin>(s, 1e7, 1e22); }
void BM_StdSinHuge(benchmark::State& s) { unary<stdSin>(s, 1e7, 1e22); }
// Bases stay positive because a negative base with a fractional exponent gives NaN.
void BM_MathPow(benchmark::State& s) { binary<m::pow>(s, 0.01, 10.0, -4.0, 4.0); }
void BM_StdPow(benchmark::State& s) { binary<stdPow>(s, 0.01, 10.0, -4.0, 4.0); }
// Both signs on both arguments cover all four quadrants.
void BM_MathAtan2(benchmark::State& s) { binary<m::atan2>(s, -3.0, 3.0, -3.0, 3.0); }
void BM_StdAtan2(benchmark::State& s) { binary<stdAtan2>(s, -3.0, 3.0, -3.0, 3.0); }
void BM_MathHypot(benchmark::State& s) { binary<m::hypot>(s, -3.0, 3.0, -3.0, 3.0); }
void BM_StdHypot(benchmark::State& s) { binary<stdHypot>(s, -3.0, 3.0, -3.0, 3.0); }
BENCHMARK(BM_MathExp);
BENCHMARK(BM_StdExp);
BENCHMARK(BM_MathExp2);
BENCHMARK(BM_StdExp2);
BENCHMARK(BM_MathExpm1);
BENCHMARK(BM_StdExpm1);
BENCHMARK(BM_MathSin);
BENCHMARK(BM_StdSin);
BENCHMARK(BM_MathCos);
BENCHMARK(BM_StdCos);
BENCHMARK(BM_MathSinHuge);
BENCHMARK(BM_StdSinHuge);
BENCHMARK(BM_MathPow);
BENCHMARK(BM_StdPow);
BENCHMARK(BM_MathAtan2);
BENCHMARK(BM_StdAtan2);
BENCHMARK(BM_MathHypot);
BENCHMARK(BM_StdHypot);

}  // namespace
