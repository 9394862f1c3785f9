// The lane functions against the scalar ones, bit for bit: special values,
// the edges of each fast range, and many random inputs over the ranges the
// renderer uses and beyond. Lanes are filled with mixed kinds of input so a
// rare lane sends its neighbours down the scalar path too.
#include "base/det_math_lanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/lanes.h"

namespace {

namespace m = torvane::math;
namespace l = torvane::lanes;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRandom = 20000;
#else
constexpr int kRandom = 400000;
#endif

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Special values and the edges of the lane paths: pi/4, 2^-27, 2^20 pi/2
// for sin and cos, 2^-54 and 512 for exp, and neighbours of each.
std::vector<double> specials() {
    std::vector<double> base{0.0,
                             1.0,
                             0.5,
                             0x1.921fb54442d18p-1,
                             0x1.921fb54442d18p+0,
                             0x1.921fb54442d18p+1,
                             0x1p-27,
                             0x1p20 * 0x1.921fb54442d18p+0,
                             0x1p-54,
                             512.0,
                             708.0,
                             745.2,
                             1e-310,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::max(),
                             1e22,
                             355.0,
                             103992.0,
                             inf,
                             nan};
    std::vector<double> out;
    for (double b : base) {
        for (double v : {b, std::nextafter(b, 0.0), std::nextafter(b, inf)}) {
            out.push_back(v);
            out.push_back(-v);
        }
    }
    return out;
}

// Renderer-like arguments: the smoke's swirl and billow phases, the puff
// exponents, and wide log-uniform magnitudes.
std::vector<double> randoms(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> phase(-60.0, 60.0);
    std::uniform_real_distribution<double> exponent(-13.5, 0.0);
    std::uniform_real_distribution<double> logMagnitude(-60.0, 40.0);
    std::vector<double> out;
    out.reserve(kRandom);
    for (int i = 0; i < kRandom; ++i) {
        switch (i % 4) {
            case 0: out.push_back(phase(rng)); break;
            case 1: out.push_back(exponent(rng)); break;
            case 2: out.push_back(std::exp2(logMagnitude(rng)) * ((rng() & 1) ? -1.0 : 1.0)); break;
            default: out.push_back(std::bit_cast<double>(rng())); break;  // any pattern, NaNs included
        }
    }
    return out;
}

template <class V, class Lane, class Scalar>
void expectSame(const std::vector<double>& inputs, Lane lane, Scalar scalar, const char* name) {
    constexpr int w = l::width<V>;
    int failures = 0;
    for (std::size_t start = 0; start + w <= inputs.size() && failures < 10; ++start) {
        V x;
        for (int i = 0; i < w; ++i) x[i] = inputs[start + i];
        V got;
        lane(x, got);
        for (int i = 0; i < w; ++i) {
            const double want = scalar(x[i], i);
            // NaNs agree as NaNs; every other result to the bit.
            if (std::isnan(want) && std::isnan(got[i])) continue;
            if (bits(got[i]) != bits(want)) {
                ADD_FAILURE() << name << " lane " << i << " of " << w << " at " << std::hexfloat << x[i] << ": got "
                              << got[i] << ", scalar " << want;
                ++failures;
            }
        }
    }
}

template <class V>
void checkAll(const std::vector<double>& inputs) {
    expectSame<V>(
        inputs, [](const V& x, V& r) { r = m::lanes::sin(x); }, [](double x, int) { return m::sin(x); }, "sin");
    expectSame<V>(
        inputs, [](const V& x, V& r) { r = m::lanes::cos(x); }, [](double x, int) { return m::cos(x); }, "cos");
    expectSame<V>(
        inputs, [](const V& x, V& r) { r = m::lanes::exp(x); }, [](double x, int) { return m::exp(x); }, "exp");
    // Alternating and mixed sin and cos lanes.
    for (std::uint32_t cosLanes : {0x5u, 0xAu, 0x3u, 0x6u}) {
        expectSame<V>(
            inputs, [cosLanes](const V& x, V& r) { r = m::lanes::sinOrCos(x, cosLanes); },
            [cosLanes](double x, int i) { return ((cosLanes >> i) & 1) ? m::cos(x) : m::sin(x); }, "sinOrCos");
    }
}

TEST(DetMathLanes, SpecialValuesMatchTheScalarFunctions) {
    const std::vector<double> s = specials();
    checkAll<l::Double2>(s);
}

TEST(DetMathLanes, RandomInputsMatchTheScalarFunctions) {
    const std::vector<double> r = randoms(11);
    checkAll<l::Double2>(r);
}

// Mostly arguments of the common ranges, so the lane paths themselves do the work.
TEST(DetMathLanes, CommonRangesMatchTheScalarFunctionsInLanes) {
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> phase(-30.0, 30.0);
    std::uniform_real_distribution<double> exponent(-13.5, -0x1p-40);
    std::vector<double> phases(kRandom), exponents(kRandom);
    for (double& p : phases) p = phase(rng);
    for (double& e : exponents) e = exponent(rng);
    checkAll<l::Double2>(phases);
    expectSame<l::Double2>(
        exponents, [](const l::Double2& x, l::Double2& r) { r = m::lanes::exp(x); },
        [](double x, int) { return m::exp(x); }, "exp");
}

}  // namespace
