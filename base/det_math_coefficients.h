#pragma once
// The series coefficients of the sin and cos kernels, shared by the scalar
// functions (base/det_math.cpp) and their lane versions (base/lanes/).

namespace torvane::math::detail::sincos {

// Taylor coefficients; on |x| <= pi/4 the first omitted terms are below 2^-60.
inline constexpr double S1 = -1.0 / 6, S2 = 1.0 / 120, S3 = -1.0 / 5040, S4 = 1.0 / 362880, S5 = -1.0 / 39916800,
                        S6 = 1.0 / 6227020800, S7 = -1.0 / 1307674368000, S8 = 1.0 / 355687428096000;
inline constexpr double C1 = 1.0 / 24, C2 = -1.0 / 720, C3 = 1.0 / 40320, C4 = -1.0 / 3628800, C5 = 1.0 / 479001600,
                        C6 = -1.0 / 87178291200, C7 = 1.0 / 20922789888000, C8 = -1.0 / 6402373705728000;

// -1/6 as a 5-bit head and its rest, so that a 48-bit cube times the head is exact.
inline constexpr double S1Hi = -0x1.5p-3;     // -21/128, 5 bits
inline constexpr double S1Lo = -1.0 / 384.0;  // -1/6 - S1Hi

}  // namespace torvane::math::detail::sincos
