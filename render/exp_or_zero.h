#pragma once

#include <cmath>

namespace torvane {

// e^a for the far tails of Gaussian falloffs: below -746 the exponential
// rounds to +0 anyway (e^-745.2 is already under half the smallest
// subnormal), so the call and the library's slow underflow path are skipped.
// Same value as std::exp for every argument, NaN included.
inline double expOrZero(double a) { return a < -746.0 ? 0.0 : std::exp(a); }

}  // namespace torvane
