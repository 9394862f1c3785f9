#include "render/exp_or_zero.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/det_math.h"

namespace torvane {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Bit for bit math::exp around the cut-off, in the tail beyond it, on the
// ordinary range and at the special values.
TEST(ExpOrZero, SameBitsAsTheDeterministicExponential) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double a : {-745.0, -745.13, -745.14, -745.2, -746.0, -1e4, -1e300, -inf, -700.0, -1.0, 0.0, -0.0, 3.5,
                           709.0, 710.0, inf}) {
        EXPECT_EQ(bits(expOrZero(a)), bits(math::exp(a))) << a;
    }
    double a = -746.0;
    for (int i = 0; i < 1000; ++i, a = std::nextafter(a, 0.0)) EXPECT_EQ(bits(expOrZero(a)), bits(math::exp(a))) << a;
    EXPECT_TRUE(std::isnan(expOrZero(nan)));
}

}  // namespace
}  // namespace torvane
