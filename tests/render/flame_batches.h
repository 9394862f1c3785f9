#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ios>
#include <limits>
#include <span>
#include <vector>

#include "render/flame_sample.h"
#include "render/space3d.h"

namespace torvane {

// Bit for bit, except that any NaN matches any NaN: where two NaNs meet in a
// product, which one survives follows the operand order the compiler picks,
// in the scalar code too (a NaN point gives a NaN answer either way).
inline bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

struct GridPoints {
    std::vector<double> x, y, z;
};

// A grid over and around a flame volume, staggered in depth, then NaN,
// infinite and signed-zero coordinates on and off the axis.
inline GridPoints gridAround(const Box3D& box) {
    GridPoints p;
    constexpr int n = 24;
    for (int i = -1; i <= n + 1; ++i) {
        for (int j = -n / 2 - 1; j <= n / 2 + 1; ++j) {
            for (int k = -n / 2 - 1; k <= n / 2 + 1; k += 3) {
                p.x.push_back(box.max.x * i / n);
                p.y.push_back(box.max.y * 2.0 * j / n);
                p.z.push_back(box.max.z * 2.0 * (k + 0.5 * (i % 3)) / n);
            }
        }
    }
    for (const double v :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -0.0, 0.0}) {
        p.x.push_back(v), p.y.push_back(0.0), p.z.push_back(0.0);
        p.x.push_back(0.05), p.y.push_back(v), p.z.push_back(0.0);
        p.x.push_back(0.05), p.y.push_back(0.0), p.z.push_back(v);
    }
    return p;
}

// batch(x, y, z, out) against want (the field point by point) from eight
// starting offsets, so each point meets every lane position and both sides
// of a batch's edge; at most ten failures are reported.
template <class Batch>
void expectBatchesMatch(const char* name, const GridPoints& p, const std::vector<FlameSample>& want, Batch batch) {
    int failures = 0;
    for (std::size_t offset = 0; offset < 8; ++offset) {
        const std::size_t count = p.x.size() - 4 * offset;
        std::vector<FlameSample> got(count, FlameSample{-1.0, -1.0, -1.0});
        batch(std::span<const double>{&p.x[offset], count}, std::span<const double>{&p.y[offset], count},
              std::span<const double>{&p.z[offset], count}, std::span<FlameSample>{got});
        for (std::size_t i = 0; i < count && failures < 10; ++i) {
            const FlameSample& w = want[offset + i];
            if (sameBits(got[i].density, w.density) && sameBits(got[i].core, w.core) &&
                sameBits(got[i].heatOrBase, w.heatOrBase))
                continue;
            ++failures;
            ADD_FAILURE() << name << " at (" << p.x[offset + i] << ", " << p.y[offset + i] << ", " << p.z[offset + i]
                          << "), offset " << offset << std::hexfloat << ": batch " << got[i].density << " "
                          << got[i].core << " " << got[i].heatOrBase << ", point " << w.density << " " << w.core << " "
                          << w.heatOrBase;
        }
    }
}

}  // namespace torvane
