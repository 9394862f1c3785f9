#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/smoke_field.h"

namespace torvane {
namespace {

TEST(SmokeField, WithoutPuffsTheDensityIsZeroEverywhere) {
    const SmokeField none;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double x : {0.0, 0.1, -5.0, nan}) EXPECT_EQ(none.density(x, 0.0, 0.0), 0.0) << x;
}

// The swirl and billow move a point by at most |0.028 curl| + billow per
// axis, so the density of one puff lies within that much of its three radii
// on every axis, however strong the swirl; and inside, some of it is left.
TEST(SmokeField, DensityLiesWithinThePuffsSwirledReach) {
    struct Case {
        double curl, billow;
        bool detailed;
    };
    SmokeField::Puff puff;
    puff.axial = 0.2;
    puff.lateral = 0.05;
    puff.depth = -0.03;
    puff.radius = 0.05;
    puff.density = 1.2;
    puff.axialRadius = 0.075;
    puff.lateralRadius = 0.05;
    puff.depthRadius = 0.04;
    for (const Case c : {Case{0.0, 0.0, false}, Case{2.5, 0.0, false}, Case{0.75, 0.036, true}, Case{3.0, 0.1, true}}) {
        SmokeField::Look look;
        look.age = 0.3;
        look.curl = c.curl;
        look.billow = c.billow;
        look.detail = 0.7;
        look.erosion = 0.5;
        look.detailed = c.detailed;
        look.seed = 1234u;
        const double moved = std::abs(0.028 * c.curl) + c.billow;
        const double ea = 3.0 * puff.axialRadius + moved;
        const double el = 3.0 * puff.lateralRadius + moved;
        const double ed = 3.0 * puff.depthRadius + moved;
        const Box3D everywhere{{-1e3, -1e3, -1e3}, {1e3, 1e3, 1e3}};
        const SmokeField field({puff}, everywhere, look);
        int dense = 0;
        constexpr int n = 36;
        for (int i = 0; i <= n; ++i) {
            for (int j = 0; j <= n; ++j) {
                for (int k = 0; k <= n; ++k) {
                    // A grid a little wider than the reach on every axis.
                    const double x = puff.axial + (2.0 * i / n - 1.0) * 1.2 * ea;
                    const double y = puff.lateral + (2.0 * j / n - 1.0) * 1.2 * el;
                    const double z = puff.depth + (2.0 * k / n - 1.0) * 1.2 * ed;
                    const double d = field.density(x, y, z);
                    if (d == 0.0) continue;
                    ++dense;
                    ASSERT_LE(std::abs(x - puff.axial), ea * (1.0 + 1e-9)) << c.curl << " " << c.billow;
                    ASSERT_LE(std::abs(y - puff.lateral), el * (1.0 + 1e-9)) << c.curl << " " << c.billow;
                    ASSERT_LE(std::abs(z - puff.depth), ed * (1.0 + 1e-9)) << c.curl << " " << c.billow;
                }
            }
        }
        EXPECT_GT(dense, 0) << c.curl << " " << c.billow;
    }
}

}  // namespace
}  // namespace torvane
