// The detailed flame a batch at a time against one point at a time, bit for
// bit, on every lane target: a grid over and around the flame volume, so that
// points leave at every test of the field (box, slab, the bounds before and
// between the noises, the envelope) and reach its end, in every lane position.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/settings.h"
#include "render/detailed_flame.h"
#include "tests/render/lane_targets.h"

namespace torvane {
namespace {

// Bit for bit, except that any NaN matches any NaN: where two NaNs meet in a
// product, which one survives follows the operand order the compiler picks,
// in the scalar code too (a NaN point gives a NaN answer either way).
bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

class FlameLanes : public OnEveryLaneTarget {};

TEST_P(FlameLanes, BatchesGiveEachPointsScalarBitsAtEveryExit) {
    struct Case {
        const char* name;
        DetailedFlame flame;
    };
    Settings plain;
    Settings jets;
    jets.jets = 2.0;
    jets.jetCount = 8.0;
    Settings still;
    still.coreSize = 0.0;
    still.turbulence = 0.0;
    Settings rolled;
    rolled.rollup = 1.0;
    rolled.tongueSeparation = 0.2;
    const DetailedFlame base(plain, 77u, 0.4, 1.0, {1.0, 1.0});
    const std::vector<Case> cases{
        {"default", base},
        {"without slab bounds", base.withoutSlabBounds()},
        {"eight strong jets, fine detail faded out", DetailedFlame(jets, 5u, 0.3, 1.3, {0.5, 0.0})},
        {"no core, no turbulence", DetailedFlame(still, 9u, 0.5, 1.0, {1.0, 0.3})},
        {"rolled up late, no detail", DetailedFlame(rolled, 123u, 0.9, 0.8, {0.0, 0.0})},
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    int empty = 0, coreOnly = 0, full = 0;
    for (const Case& c : cases) {
        const Box3D& box = c.flame.bounds();
        std::vector<double> x, y, z;
        constexpr int n = 24;
        for (int i = -1; i <= n + 1; ++i) {
            for (int j = -n / 2 - 1; j <= n / 2 + 1; ++j) {
                for (int k = -n / 2 - 1; k <= n / 2 + 1; k += 3) {
                    x.push_back(box.max.x * i / n);
                    y.push_back(box.max.y * 2.0 * j / n);
                    z.push_back(box.max.z * 2.0 * (k + 0.5 * (i % 3)) / n);
                }
            }
        }
        for (const double v : {nan, inf, -0.0, 0.0}) {
            x.push_back(v), y.push_back(0.0), z.push_back(0.0);
            x.push_back(0.05), y.push_back(v), z.push_back(0.0);
            x.push_back(0.05), y.push_back(0.0), z.push_back(v);
        }
        std::vector<FlameSample> want;
        for (std::size_t i = 0; i < x.size(); ++i) {
            want.push_back(c.flame.turbulentFlame(x[i], y[i], z[i]));
            const FlameSample& w = want.back();
            if (w.density == 0.0 && w.core == 0.0 && w.heatOrBase == 0.0)
                ++empty;
            else if (w.heatOrBase == 0.0 && w.density == 0.0)
                ++coreOnly;
            else
                ++full;
        }
        DetailedFlame::Scratch scratch;
        int failures = 0;
        for (std::size_t offset = 0; offset < 8; ++offset) {
            const std::size_t count = x.size() - 4 * offset;
            std::vector<FlameSample> got(count, FlameSample{-1.0, -1.0, -1.0});
            c.flame.turbulentFlames({&x[offset], count}, {&y[offset], count}, {&z[offset], count}, got, scratch);
            for (std::size_t i = 0; i < count && failures < 10; ++i) {
                const FlameSample& w = want[offset + i];
                if (sameBits(got[i].density, w.density) && sameBits(got[i].core, w.core) &&
                    sameBits(got[i].heatOrBase, w.heatOrBase))
                    continue;
                ++failures;
                ADD_FAILURE() << c.name << " at (" << x[offset + i] << ", " << y[offset + i] << ", " << z[offset + i]
                              << "), offset " << offset << std::hexfloat << ": batch " << got[i].density << " "
                              << got[i].core << " " << got[i].heatOrBase << ", point " << w.density << " " << w.core
                              << " " << w.heatOrBase;
            }
        }
    }
    EXPECT_GT(empty, 0);
    EXPECT_GT(coreOnly, 0);
    EXPECT_GT(full, 1000);
}

TORVANE_ON_EVERY_LANE_TARGET(FlameLanes);

}  // namespace
}  // namespace torvane
