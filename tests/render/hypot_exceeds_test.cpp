#include "render/hypot_exceeds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/det_math.h"
#include "base/noise.h"

namespace torvane {
namespace {

// The shortcut must answer exactly as the comparison with hypot does: at
// random points, right at and one ulp around the limit, at scales where the
// squares leave the normal range, and at the special values.
TEST(HypotExceeds, AnswersAsTheHypotComparison) {
    const auto check = [](double a, double b, double limit) {
        EXPECT_EQ(hypotExceeds(a, b, limit), math::hypot(a, b) > limit) << a << " " << b << " " << limit;
    };
    for (std::uint32_t i = 0; i < 20000; ++i) {
        const double a = (unitHash(3 * i) - 0.5) * 2.0;
        const double b = (unitHash(3 * i + 1) - 0.5) * 2.0;
        const double h = math::hypot(a, b);
        check(a, b, unitHash(3 * i + 2));
        check(a, b, h);
        check(a, b, std::nextafter(h, 0.0));
        check(a, b, std::nextafter(h, 2.0));
        for (const double scale : {1e-160, 1e-101, 1e-99, 1e99, 1e101, 1e160}) {
            check(a * scale, b * scale, h * scale);
            check(a * scale, b * scale, 0.5 * h * scale);
            check(a * scale, b * scale, 2.0 * h * scale);
        }
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double a : {0.0, -0.0, 1.0, inf, -inf, nan, 1e300, 5e-324}) {
        for (const double limit : {0.0, 1.0, inf, nan, -1.0, 1e200}) {
            check(a, 0.5, limit);
            check(nan, a, limit);
            check(a, inf, limit);
        }
    }
}

}  // namespace
}  // namespace torvane
