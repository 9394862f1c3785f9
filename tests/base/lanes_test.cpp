// The lane kernels against the scalar functions, bit for bit, on every
// compiled target: edge values of every branch of the scalar code and
// arguments recorded from real renders, each in every lane position.
#include "base/lanes/arrays.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/lanes/target.h"
#include "base/noise.h"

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
        if (!lanes::forceTarget(GetParam()))
            GTEST_SKIP() << "this CPU cannot run " << lanes::targetName(GetParam());
    }
    void TearDown() override { lanes::forceTarget(before); }
    const Target before = lanes::activeTarget();
};

// Runs `lane` over the arguments from each offset 0..widest-1 (so each lands
// in every lane position and the array ends in every tail length) and
// compares each result's bits with `scalar` of the same argument index.
void expectScalarBits(const char* name, std::size_t n, const std::function<void(std::size_t, std::size_t, double*)>& lane,
                      const std::function<double(std::size_t)>& scalar, const std::function<std::string(std::size_t)>& shown) {
    std::vector<double> want(n);
    for (std::size_t i = 0; i < n; ++i) want[i] = scalar(i);
    int failures = 0;
    for (std::size_t offset = 0; offset < widest && offset < n; ++offset) {
        std::vector<double> got(n - offset);
        lane(offset, n - offset, got.data());
        for (std::size_t i = 0; i < got.size() && failures < 10; ++i) {
            const double w = want[offset + i];
            if (std::bit_cast<std::uint64_t>(got[i]) != std::bit_cast<std::uint64_t>(w)) {
                ADD_FAILURE() << name << "(" << shown(offset + i) << ") at offset " << offset << ": lanes " << std::hexfloat
                              << got[i] << ", scalar " << w;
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
    std::vector<double> c{0.0,         -0.0,         0.5,          1.0,           -0.25,        -1.0,
                          -1.5,        0.999999999,  1e-300,       -tiny,         tiny,         7.25,
                          -123.75,     2147483646.5, 2147483647.0, 2147483647.5,  2147483648.0, -2147483647.5,
                          -2147483648.0, -2147483649.0, 1e300,     -1e300,        inf,          -inf,
                          nan,         0x1p52 + 0.5, -0x1p31 + 0.5};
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

void expectNoiseBits(const std::vector<Point3>& points) {
    std::vector<double> x, y, z;
    for (const Point3& p : points) {
        x.push_back(p.x);
        y.push_back(p.y);
        z.push_back(p.z);
    }
    const auto shown = [&](std::size_t i) { return hex(x[i]) + ", " + hex(y[i]) + ", " + hex(z[i]); };
    for (std::uint32_t seed : {0u, 7u, 0xFFFFFFF0u}) {
        expectScalarBits(
            "noise", x.size(),
            [&](std::size_t o, std::size_t n, double* out) { lanes::noise(&x[o], &y[o], &z[o], seed, out, n); },
            [&](std::size_t i) { return torvane::noise(x[i], y[i], z[i], seed); }, shown);
        expectScalarBits(
            "fbm", x.size(),
            [&](std::size_t o, std::size_t n, double* out) { lanes::fbm(&x[o], &y[o], &z[o], seed, out, n); },
            [&](std::size_t i) { return torvane::fbm(x[i], y[i], z[i], seed); }, shown);
    }
}

TEST_P(Lanes, UnitHashGivesTheScalarBits) {
    std::vector<std::uint32_t> n{0u, 1u, 42u, 89u, 0xFFFFFFu, 0x1000000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (std::uint32_t i = 0; i < 4000; ++i) n.push_back(i * 2654435761u);
    expectScalarBits(
        "unitHash", n.size(), [&](std::size_t o, std::size_t count, double* out) { lanes::unitHash(&n[o], out, count); },
        [&](std::size_t i) { return torvane::unitHash(n[i]); }, [&](std::size_t i) { return std::to_string(n[i]); });
}

TEST_P(Lanes, NoiseAndFbmGiveTheScalarBitsAtEdgeCoordinates) { expectNoiseBits(noiseEdgePoints()); }

std::string targetParamName(const testing::TestParamInfo<Target>& info) {
    return std::string(lanes::targetName(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryTarget, Lanes, testing::Values(Target::scalar, Target::ssse3, Target::avx2, Target::avx512),
                         targetParamName);

TEST(LaneTargets, NamesRoundTripAndTheBaselineAlwaysRuns) {
    for (Target t : {Target::scalar, Target::ssse3, Target::avx2, Target::avx512})
        EXPECT_EQ(lanes::targetNamed(lanes::targetName(t)), t);
    EXPECT_FALSE(lanes::targetNamed("avx"));
    EXPECT_TRUE(lanes::supported(Target::scalar));
    EXPECT_TRUE(lanes::supported(Target::ssse3));
}

}  // namespace
