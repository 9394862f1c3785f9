// The classic flame a batch at a time against one point at a time, bit for
// bit, on every lane target: a grid over and around the flame volume, so that
// points leave at the box, lie beyond every tongue, inside tongues and jets,
// in every lane position and across the batch's edge.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/settings.h"
#include "render/classic_flame.h"
#include "tests/render/lane_targets.h"

namespace torvane {
namespace {

// Bit for bit, except that any NaN matches any NaN (which of two NaNs
// survives a product follows the operand order the compiler picks).
bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

class ClassicLanes : public OnEveryLaneTarget {};

TEST_P(ClassicLanes, BatchesGiveEachPointsScalarBits) {
    struct Case {
        const char* name;
        ClassicFlame flame;
    };
    Settings plain;
    Settings jets;
    jets.jets = 2.0;
    jets.jetCount = 8.0;
    jets.rollup = 1.0;
    Settings still;
    still.coreSize = 0.0;
    still.turbulence = 0.0;
    still.filaments = 0.0;
    Settings separated;
    separated.tongueSeparation = 1.0;
    separated.detail = 1.0;
    const std::vector<Case> cases{
        {"default", ClassicFlame(plain, 77u, 0.4, 1.0)},
        {"eight strong rolled-up jets", ClassicFlame(jets, 5u, 0.3, 1.3)},
        {"no core, no turbulence, no filaments", ClassicFlame(still, 9u, 0.5, 1.0)},
        {"tongues only, late", ClassicFlame(separated, 123u, 0.9, 0.8)},
        {"at full flash", ClassicFlame(plain, 31u, 1.0, 1.0)},
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    int empty = 0, noDensity = 0, full = 0;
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
            want.push_back(c.flame.field(x[i], y[i], z[i]));
            const FlameSample& w = want.back();
            if (w.density == 0.0 && w.core == 0.0 && w.heatOrBase == 0.0)
                ++empty;
            else if (w.density == 0.0)
                ++noDensity;
            else
                ++full;
        }
        int failures = 0;
        for (std::size_t offset = 0; offset < 8; ++offset) {
            const std::size_t count = x.size() - 4 * offset;
            std::vector<FlameSample> got(count, FlameSample{-1.0, -1.0, -1.0});
            c.flame.fields({&x[offset], count}, {&y[offset], count}, {&z[offset], count}, got);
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
    EXPECT_GT(noDensity, 0);
    EXPECT_GT(full, 1000);
}

TORVANE_ON_EVERY_LANE_TARGET(ClassicLanes);

}  // namespace
}  // namespace torvane
