#pragma once

#include "base/det_math.h"

namespace torvane {

// math::hypot(a, b) > limit. Away from the limit the rounded sum of squares
// decides (its error and hypot's are both below 1e-15 relative, far inside
// the 1e-12 band); only inside the band, or where squares could leave the
// normal range, hypot itself is evaluated. NaN behaves as in hypot.
inline bool hypotExceeds(double a, double b, double limit) {
    if (limit >= 1e-100 && limit <= 1e100) {
        const double r2 = a * a + b * b;
        const double l2 = limit * limit;
        if (r2 > l2 * (1.0 + 1e-12)) return true;
        if (r2 < l2 * (1.0 - 1e-12)) return false;
    }
    return math::hypot(a, b) > limit;
}

}  // namespace torvane
