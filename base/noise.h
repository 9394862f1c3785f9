#pragma once

#include <cstdint>

namespace torvane {

// Every random-looking value of the flash comes from these functions. They
// keep no state and use no tables; all integer arithmetic wraps modulo 2^32.

// Integer finaliser normalised to 24 bits: a number in [0, 1], both ends included.
inline double unitHash(std::uint32_t n) {
    std::uint32_t h = n;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return static_cast<double>(h & 0xFFFFFFu) / 16777215.0;
}

namespace noise_detail {

// Floor of a coordinate as a 32-bit lattice index. Coordinates outside the
// signed 32-bit range (and NaN) saturate so the conversion stays defined; the
// clamped fraction then keeps the result within [0, 1]. Selects instead of
// branches, and truncation stepped down for negative non-integers instead of
// std::floor, keep this branch-free and equal to the floor in range.
inline std::uint32_t latticeIndex(double c) {
    c = c > -2147483648.0 ? c : -2147483648.0;
    c = c < 2147483647.0 ? c : 2147483647.0;
    const std::int64_t t = static_cast<std::int64_t>(c);
    const std::int64_t f = t - (c < static_cast<double>(t) ? 1 : 0);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(f));
}

// Smoothstep weight of a coordinate within its cell; the fraction is taken
// against the converted index and clamped to [0, 1] (NaN gives 0).
inline double blendWeight(double c, std::uint32_t index) {
    double f = c - static_cast<double>(static_cast<std::int32_t>(index));
    f = f > 0.0 ? f : 0.0;
    f = f < 1.0 ? f : 1.0;
    return f * f * (3.0 - 2.0 * f);
}

}  // namespace noise_detail

// Trilinear value noise in [0, 1] with a smoothstep blend between lattice values.
inline double noise(double x, double y, double z, std::uint32_t seed) {
    using noise_detail::blendWeight;
    using noise_detail::latticeIndex;
    const std::uint32_t ix = latticeIndex(x);
    const std::uint32_t iy = latticeIndex(y);
    const std::uint32_t iz = latticeIndex(z);
    const double sx = blendWeight(x, ix);
    const double sy = blendWeight(y, iy);
    const double sz = blendWeight(z, iz);
    const double tx = 1.0 - sx;
    const double ty = 1.0 - sy;
    const double tz = 1.0 - sz;
    // Each axis's index product is taken once per side, then XORed per corner.
    const std::uint32_t x0 = ix * 73856093u, x1 = (ix + 1u) * 73856093u;
    const std::uint32_t y0 = iy * 19349663u, y1 = (iy + 1u) * 19349663u;
    const std::uint32_t z0 = iz * 83492791u ^ seed, z1 = (iz + 1u) * 83492791u ^ seed;
    double sum = unitHash(x0 ^ y0 ^ z0) * tx * ty * tz;
    sum += unitHash(x0 ^ y0 ^ z1) * tx * ty * sz;
    sum += unitHash(x0 ^ y1 ^ z0) * tx * sy * tz;
    sum += unitHash(x0 ^ y1 ^ z1) * tx * sy * sz;
    sum += unitHash(x1 ^ y0 ^ z0) * sx * ty * tz;
    sum += unitHash(x1 ^ y0 ^ z1) * sx * ty * sz;
    sum += unitHash(x1 ^ y1 ^ z0) * sx * sy * tz;
    sum += unitHash(x1 ^ y1 ^ z1) * sx * sy * sz;
    return sum;
}

// Three octaves of noise with lacunarities 2.07 and 4.13 and a seed per octave.
inline double fbm(double x, double y, double z, std::uint32_t seed) {
    return 0.57 * noise(x, y, z, seed) + 0.28 * noise(2.07 * x, 2.07 * y, 2.07 * z, seed + 42u) +
           0.15 * noise(4.13 * x, 4.13 * y, 4.13 * z, seed + 89u);
}

}  // namespace torvane
