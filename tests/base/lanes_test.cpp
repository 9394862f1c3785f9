// The lane kernels against the scalar functions, bit for bit, on every
// compiled target: edge values of every branch of the scalar code and
// arguments recorded from real renders, each in every lane position.
#include "base/lanes/arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "base/det_math.h"
#include "base/lanes/target.h"
#include "base/noise.h"
#include "tests/support/recorded_lane_arguments.h"

namespace {

namespace lanes = torvane::lanes;
using lanes::Target;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double tiny = std::numeric_limits<double>::denorm_min();

// Wider than any target, so every argument visits every lane position.
constexpr std::size_t widest = 8;

class Lanes : public testing::TestWithParam<Target> {
protected:
    void SetUp() override {
        if (!lanes::forceTarget(GetParam())) GTEST_SKIP() << "this CPU cannot run " << lanes::targetName(GetParam());
    }
    void TearDown() override { lanes::forceTarget(before); }
    const Target before = lanes::activeTarget();
};

// Runs `lane` over the arguments from each offset 0..widest-1 (so each lands
// in every lane position and the array ends in every tail length) and
// compares each result's bits with `scalar` of the same argument index.
void expectScalarBits(const char* name, std::size_t n,
                      const std::function<void(std::size_t, std::size_t, double*)>& lane,
                      const std::function<double(std::size_t)>& scalar,
                      const std::function<std::string(std::size_t)>& shown) {
    std::vector<double> want(n);
    for (std::size_t i = 0; i < n; ++i) want[i] = scalar(i);
    int failures = 0;
    for (std::size_t offset = 0; offset < widest && offset < n; ++offset) {
        std::vector<double> got(n - offset);
        lane(offset, n - offset, got.data());
        for (std::size_t i = 0; i < got.size() && failures < 10; ++i) {
            const double w = want[offset + i];
            if (std::bit_cast<std::uint64_t>(got[i]) != std::bit_cast<std::uint64_t>(w)) {
                ADD_FAILURE() << name << "(" << shown(offset + i) << ") at offset " << offset << ": lanes "
                              << std::hexfloat << got[i] << ", scalar " << w;
                ++failures;
            }
        }
    }
}

std::string hex(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

// Coordinates across every branch of the lattice index and blend weight:
// cell borders, negatives, the ends of the 32-bit range, beyond them, and
// the values that cannot be floored.
std::vector<double> noiseCoordinates() {
    std::vector<double> c{0.0,           -0.0,          0.5,          1.0,          -0.25,        -1.0,
                          -1.5,          0.999999999,   1e-300,       -tiny,        tiny,         7.25,
                          -123.75,       2147483646.5,  2147483647.0, 2147483647.5, 2147483648.0, -2147483647.5,
                          -2147483648.0, -2147483649.0, 1e300,        -1e300,       inf,          -inf,
                          nan,           0x1p52 + 0.5,  -0x1p31 + 0.5};
    for (double v : {0.5, 1.0, -1.0, 2147483647.0, -2147483648.0}) {
        c.push_back(std::nextafter(v, inf));
        c.push_back(std::nextafter(v, -inf));
    }
    return c;
}

struct Point3 {
    double x, y, z;
};

// Every pairing of the edge coordinates on one axis with plain values on the others.
std::vector<Point3> noiseEdgePoints() {
    std::vector<Point3> p;
    for (double c : noiseCoordinates()) {
        p.push_back({c, 0.3, -2.6});
        p.push_back({1.7, c, 0.4});
        p.push_back({-0.2, 5.5, c});
        p.push_back({c, c, c});
    }
    return p;
}

void expectNoiseBits(const std::vector<Point3>& points, std::uint32_t seed) {
    std::vector<double> x, y, z;
    for (const Point3& p : points) {
        x.push_back(p.x);
        y.push_back(p.y);
        z.push_back(p.z);
    }
    const auto shown = [&](std::size_t i) { return hex(x[i]) + ", " + hex(y[i]) + ", " + hex(z[i]); };
    expectScalarBits(
        "noise", x.size(),
        [&](std::size_t o, std::size_t n, double* out) { lanes::noise(&x[o], &y[o], &z[o], seed, out, n); },
        [&](std::size_t i) { return torvane::noise(x[i], y[i], z[i], seed); }, shown);
    expectScalarBits(
        "fbm", x.size(),
        [&](std::size_t o, std::size_t n, double* out) { lanes::fbm(&x[o], &y[o], &z[o], seed, out, n); },
        [&](std::size_t i) { return torvane::fbm(x[i], y[i], z[i], seed); }, shown);
}

// The recorded noise and fbm calls, grouped by seed (the array entry points
// take one seed, as a field's call site does).
template <std::size_t N>
void expectRecordedNoiseBits(const torvane::recorded::NoiseArguments (&recorded)[N]) {
    std::vector<std::uint32_t> seeds;
    for (const auto& r : recorded)
        if (std::find(seeds.begin(), seeds.end(), r.seed) == seeds.end()) seeds.push_back(r.seed);
    for (std::uint32_t seed : seeds) {
        std::vector<Point3> points;
        for (const auto& r : recorded)
            if (r.seed == seed) points.push_back({r.x, r.y, r.z});
        expectNoiseBits(points, seed);
    }
}

// Each value with both signs and its two neighbours.
std::vector<double> aroundEach(std::initializer_list<double> values) {
    std::vector<double> out;
    for (double b : values)
        for (double v : {b, std::nextafter(b, 0.0), std::nextafter(b, inf)}) {
            out.push_back(v);
            out.push_back(-v);
        }
    return out;
}

// sin and cos: the ends of the unreduced range (2^-27, pi/4), of the
// first-part reduction (2^20 pi/2), the doubles nearest multiples of pi/2
// (which take the further parts), huge and special values, and runs of
// arguments in one quadrant.
std::vector<double> trigArguments() {
    std::vector<double> a = aroundEach({0.0,
                                        tiny,
                                        1e-310,
                                        0x1p-1022,
                                        0x1p-27,
                                        0.5,
                                        0x1.921fb54442d18p-1,
                                        0x1.921fb54442d18p+0,
                                        0x1.921fb54442d18p+1,
                                        0x1.2d97c7f3321d2p+2,
                                        1.0,
                                        10.0,
                                        355.0,
                                        103992.0,
                                        0x1p20 * 0x1.921fb54442d18p+0,
                                        1e6,
                                        1e22,
                                        1e300,
                                        std::numeric_limits<double>::max(),
                                        inf});
    a.push_back(nan);
    a.push_back(-nan);
    for (int k = -40; k <= 40; ++k) a.push_back(k * 0x1.921fb54442d18p-1);
    // Runs within one quadrant, so whole vectors need only one kernel.
    for (double start : {0.1, 1.2, 2.6, -1.2})
        for (int i = 0; i < 16; ++i) a.push_back(start + 0.02 * i);
    return a;
}

// exp: 2^-54, the ends of the table reduction (512, 1024), the overflow
// (709.78) and underflow thresholds (-708.4 normal, -745.13 subnormal), and
// the arguments the renderer's falloffs reach.
std::vector<double> expArguments() {
    std::vector<double> a = aroundEach({0.0,
                                        tiny,
                                        0x1p-54,
                                        0x1p-30,
                                        0.5,
                                        1.0,
                                        0x1.62e42fefa39efp-1,
                                        13.5,
                                        100.0,
                                        511.9,
                                        512.0,
                                        700.0,
                                        0x1.62e42fefa39efp+9,
                                        709.79,
                                        708.39,
                                        745.13,
                                        745.14,
                                        746.0,
                                        1000.0,
                                        1024.0,
                                        1e300,
                                        inf});
    // A run through the range towards underflow that the lanes take themselves.
    for (int i = 0; i <= 2048; ++i) a.push_back(-512.0 - 0.2497 * i);
    a.push_back(nan);
    a.push_back(-nan);
    return a;
}

struct PowCase {
    double x, y;
};

// pow: every branch of the scalar code (zero, one, NaN and infinite bases
// and exponents, negative bases with odd, even and non-integer exponents,
// subnormal bases), results that overflow or underflow, and the ordinary
// profile and density arguments.
std::vector<PowCase> powArguments() {
    const std::vector<double> bases{0.0,  -0.0, tiny,     -tiny, 1e-310, 0x1p-1022, 1e-5,
                                    0.25, 0.5,  0.999999, 1.0,   -1.0,   1.0000001, 1.5,
                                    2.0,  -2.0, -0.5,     10.0,  1e10,   1e300,     std::numeric_limits<double>::max(),
                                    inf,  -inf, nan};
    const std::vector<double> exponents{0.0,    -0.0,   0.65, 0.8,  0.85,   1.1,     1.4, 1.5,   1.7,
                                        1.0,    2.0,    3.0,  -1.0, -1.5,   -3.0,    0.5, 1e-20, 2e9,
                                        0x1p53, 0x1p60, -1e5, 1e5,  1100.0, -1100.0, inf, -inf,  nan};
    std::vector<PowCase> c;
    for (double x : bases)
        for (double y : exponents) c.push_back({x, y});
    return c;
}

void expectUnaryBits(const char* name, const std::vector<double>& a, void (*lane)(const double*, double*, std::size_t),
                     double (*scalar)(double)) {
    expectScalarBits(
        name, a.size(), [&](std::size_t o, std::size_t n, double* out) { lane(&a[o], out, n); },
        [&](std::size_t i) { return scalar(a[i]); }, [&](std::size_t i) { return hex(a[i]); });
}

void expectUnitHashBits(const std::vector<std::uint32_t>& n) {
    expectScalarBits(
        "unitHash", n.size(),
        [&](std::size_t o, std::size_t count, double* out) { lanes::unitHash(&n[o], out, count); },
        [&](std::size_t i) { return torvane::unitHash(n[i]); }, [&](std::size_t i) { return std::to_string(n[i]); });
}

void expectPowBits(const std::vector<PowCase>& c) {
    std::vector<double> x, y;
    for (const PowCase& p : c) {
        x.push_back(p.x);
        y.push_back(p.y);
    }
    expectScalarBits(
        "pow", x.size(), [&](std::size_t o, std::size_t n, double* out) { lanes::pow(&x[o], &y[o], out, n); },
        [&](std::size_t i) { return torvane::math::pow(x[i], y[i]); },
        [&](std::size_t i) { return hex(x[i]) + ", " + hex(y[i]); });
}

// sinOrCos with the lanes taking cos in several patterns (alternating,
// pairs, every third), so each lane position meets both kinds of neighbour.
void expectSinOrCosBits(const std::vector<double>& x) {
    for (std::size_t period : {2u, 3u, 4u}) {
        std::vector<double> takeCos(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) takeCos[i] = (i % period == 0) ? 1.0 : 0.0;
        expectScalarBits(
            "sinOrCos", x.size(),
            [&](std::size_t o, std::size_t n, double* out) { lanes::sinOrCos(&x[o], &takeCos[o], out, n); },
            [&](std::size_t i) { return takeCos[i] != 0.0 ? torvane::math::cos(x[i]) : torvane::math::sin(x[i]); },
            [&](std::size_t i) { return hex(x[i]) + (takeCos[i] != 0.0 ? " (cos)" : " (sin)"); });
    }
}

TEST_P(Lanes, SinAndCosGiveTheScalarBitsAtEdgeArguments) {
    expectUnaryBits("sin", trigArguments(), lanes::sin, torvane::math::sin);
    expectUnaryBits("cos", trigArguments(), lanes::cos, torvane::math::cos);
    expectSinOrCosBits(trigArguments());
}

TEST_P(Lanes, ExpGivesTheScalarBitsAtEdgeArguments) {
    expectUnaryBits("exp", expArguments(), lanes::exp, torvane::math::exp);
}

TEST_P(Lanes, PowGivesTheScalarBitsInEveryBranch) { expectPowBits(powArguments()); }

TEST_P(Lanes, UnitHashGivesTheScalarBits) {
    std::vector<std::uint32_t> n{0u, 1u, 42u, 89u, 0xFFFFFFu, 0x1000000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (std::uint32_t i = 0; i < 4000; ++i) n.push_back(i * 2654435761u);
    expectUnitHashBits(n);
}

TEST_P(Lanes, NoiseAndFbmGiveTheScalarBitsAtEdgeCoordinates) {
    for (std::uint32_t seed : {0u, 7u, 0xFFFFFFF0u}) expectNoiseBits(noiseEdgePoints(), seed);
}

TEST_P(Lanes, EveryKernelGivesTheScalarBitsOnRecordedArguments) {
    namespace r = torvane::recorded;
    const auto values = [](const auto& a) { return std::vector<double>(std::begin(a), std::end(a)); };
    expectUnaryBits("sin", values(r::sinArguments), lanes::sin, torvane::math::sin);
    expectUnaryBits("cos", values(r::cosArguments), lanes::cos, torvane::math::cos);
    expectSinOrCosBits(values(r::sinArguments));
    expectUnaryBits("exp", values(r::expArguments), lanes::exp, torvane::math::exp);
    std::vector<PowCase> pow;
    for (const auto& p : r::powArguments) pow.push_back({p.x, p.y});
    expectPowBits(pow);
    expectRecordedNoiseBits(r::noiseArguments);
    expectRecordedNoiseBits(r::fbmArguments);
    const std::vector<std::uint32_t> n(std::begin(r::unitHashArguments), std::end(r::unitHashArguments));
    expectUnitHashBits(n);
}

std::string targetParamName(const testing::TestParamInfo<Target>& info) {
    return std::string(lanes::targetName(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryTarget, Lanes,
                         testing::Values(Target::scalar, Target::sse4, Target::avx2, Target::avx512), targetParamName);

TEST(LaneTargets, NamesRoundTripAndTheScalarTargetAlwaysRuns) {
    for (Target t : {Target::scalar, Target::sse4, Target::avx2, Target::avx512})
        EXPECT_EQ(lanes::targetNamed(lanes::targetName(t)), t);
    EXPECT_FALSE(lanes::targetNamed("avx"));
    EXPECT_TRUE(lanes::supported(Target::scalar));
}

Target bestSupported() {
    for (Target t : {Target::avx512, Target::avx2, Target::sse4})
        if (lanes::supported(t)) return t;
    return Target::scalar;
}

// TORVANE_LANES is read once, at the first use, so each case runs in a fresh
// process: "threadsafe" death tests run the test binary anew.
TEST(LaneTargets, TheEnvironmentChoosesTheTargetAndAnUnknownNameFallsBackWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto chosen = [](const char* asked, Target want) {
        setenv("TORVANE_LANES", asked, 1);
        std::exit(lanes::activeTarget() == want ? 0 : 1);
    };
    EXPECT_EXIT(chosen("scalar", Target::scalar), testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(chosen("avx3", bestSupported()), testing::ExitedWithCode(0),
                "TORVANE_LANES=avx3 is not one of scalar, sse4, avx2, avx512; using");
    EXPECT_EXIT(chosen("", bestSupported()), testing::ExitedWithCode(0), "^$");
}

}  // namespace
