#pragma once

#include <cmath>
#include <cstdint>

namespace torvane {

struct Settings;
struct Event;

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

// Floor of a coordinate as a 32-bit lattice index. Floors outside the signed
// 32-bit range (and NaN) saturate so the conversion stays defined; the
// clamped fraction then keeps the result within [0, 1].
inline std::uint32_t latticeIndex(double c) {
    const double f = std::floor(c);
    std::int32_t i;
    if (!(f >= -2147483648.0)) {
        i = INT32_MIN;
    } else if (f > 2147483647.0) {
        i = INT32_MAX;
    } else {
        i = static_cast<std::int32_t>(f);
    }
    return static_cast<std::uint32_t>(i);
}

// Fraction of a coordinate within its cell, clamped to [0, 1] (NaN gives 0).
inline double cellFraction(double c, std::uint32_t index) {
    const double f = c - static_cast<double>(static_cast<std::int32_t>(index));
    return f > 0.0 ? (f < 1.0 ? f : 1.0) : 0.0;
}

inline double blendWeight(double f) { return f * f * (3.0 - 2.0 * f); }

}  // namespace noise_detail

// Trilinear value noise in [0, 1] with a smoothstep blend between lattice values.
inline double noise(double x, double y, double z, std::uint32_t seed) {
    using namespace noise_detail;
    const std::uint32_t ix = latticeIndex(x);
    const std::uint32_t iy = latticeIndex(y);
    const std::uint32_t iz = latticeIndex(z);
    const double sx = blendWeight(cellFraction(x, ix));
    const double sy = blendWeight(cellFraction(y, iy));
    const double sz = blendWeight(cellFraction(z, iz));
    const double wx[2] = {1.0 - sx, sx};
    const double wy[2] = {1.0 - sy, sy};
    const double wz[2] = {1.0 - sz, sz};
    // Each axis's index product is taken once per side, then XORed per corner.
    const std::uint32_t hx[2] = {ix * 73856093u, (ix + 1u) * 73856093u};
    const std::uint32_t hy[2] = {iy * 19349663u, (iy + 1u) * 19349663u};
    const std::uint32_t hz[2] = {iz * 83492791u, (iz + 1u) * 83492791u};
    double sum = 0.0;
    for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
            for (int c = 0; c < 2; ++c) {
                sum += unitHash(hx[a] ^ hy[b] ^ hz[c] ^ seed) * wx[a] * wy[b] * wz[c];
            }
        }
    }
    return sum;
}

// Three octaves of noise with lacunarities 2.07 and 4.13 and a seed per octave.
inline double fbm(double x, double y, double z, std::uint32_t seed) {
    return 0.57 * noise(x, y, z, seed) + 0.28 * noise(2.07 * x, 2.07 * y, 2.07 * z, seed + 42u) +
           0.15 * noise(4.13 * x, 4.13 * y, 4.13 * z, seed + 89u);
}

// Per-shot key: model x 7919 + shot index x 1907 + seed truncated toward
// zero, in wrap-around 32-bit arithmetic.
std::uint32_t shotHash(const Settings& settings, const Event& event);

}  // namespace torvane
