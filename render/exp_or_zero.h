#pragma once

#include "base/det_math.h"

namespace torvane {

// e^a for the far tails of Gaussian falloffs: below -746 the exponential
// rounds to +0 anyway (e^-745.2 is already under half the smallest
// subnormal), so its evaluation is skipped. Same bits as math::exp for every
// argument, NaN included.
inline double expOrZero(double a) { return a < -746.0 ? 0.0 : math::exp(a); }

}  // namespace torvane
