/*
 * Checks that a renderer may skip the points its reach rules out, because nothing is drawn there.
 * The first test pins the reach on its own with a square, an unbounded input and a widened empty
 * reach. The parameterised test takes the events live at a given time, builds a renderer for each
 * and probes it on a coarse grid and close to the edges of what it reaches. A point outside the
 * reach must sample as an empty pixel, bit for bit. Counts of reached and skipped points keep the
 * test from passing without having compared anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "model/event.h"
#include "model/settings.h"
#include "model/timing.h"
#include "render/instant_renderer.h"
#include "render/screen_reach.h"

namespace torvane {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Stricter than ==, which takes -0.0 and 0.0 as equal: a skipped point must give the very bytes of
// an empty pixel.
bool sameBits(const Pixel& a, const Pixel& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ScreenReach, EmptyHoldsNoFinitePointAndUnboundedInputsReachEverywhere) {
    const ScreenReach empty;
    EXPECT_FALSE(empty.contains(0.0, 0.0));
    EXPECT_TRUE(empty.contains(kNaN, 0.0));  // only finite points are ever skipped
    EXPECT_TRUE(empty.contains(0.0, -kInf));

    struct Case {
        double x, y, half;
        bool everywhere;
    };
    // The finite square spans 5 to 15 in x and 15 to 25 in y, so (14.9, 15.1) lies just inside and
    // (15.1, 20) just outside. An infinite, NaN or negative half, or a centre that is not finite,
    // must give up culling and reach even the far point.
    for (const Case c : {Case{10.0, 20.0, 5.0, false}, Case{10.0, 20.0, kInf, true}, Case{10.0, 20.0, kNaN, true},
                         Case{10.0, 20.0, -1.0, true}, Case{kNaN, 20.0, 1.0, true}, Case{kInf, 0.0, 1.0, true}}) {
        ScreenReach r;
        r.addSquare(c.x, c.y, c.half);
        EXPECT_EQ(r.contains(1e6, -1e6), c.everywhere) << c.x << " " << c.y << " " << c.half;
        if (!c.everywhere) {
            EXPECT_TRUE(r.contains(14.9, 15.1));
            EXPECT_FALSE(r.contains(15.1, 20.0));
        }
    }
    ScreenReach widened;
    widened.widen(1e-3, 1.0);
    EXPECT_FALSE(widened.contains(0.0, 0.0));  // an empty reach stays empty
}

// Samples outside an instance's reach, on a grid over and beyond the frame
// and just outside each edge of the reach, must all be exactly empty.
struct ReachCase {
    // Becomes part of the test's name, so it may hold letters and digits but no spaces.
    // "nearPlane" is also compared by value in the test body.
    const char* name;
    double time;
    // Changes default settings. A plain function pointer suffices because the lambdas capture
    // nothing.
    void (*configure)(Settings&);
};

const ReachCase kReachCases[] = {
    {"preview", 0.0, [](Settings&) {}},
    {"classic", 0.0, [](Settings& s) { s.renderStyle = 0; }},
    {"orthographic", 0.0, [](Settings& s) { s.projection = 1; }},
    {"burst", 2.5,
     [](Settings& s) {
         s.timing = 2;
         s.sparks = 0.8;
         s.smoke = 0.8;
     }},
    {"billowTurned", 9.0,
     [](Settings& s) {
         s.timing = 2;
         s.smokeBillow = 0.65;
         s.rotationX = 30.0;
         s.rotationY = 60.0;
         s.rotationZ = 25.0;
         s.sparks = 0.8;
     }},
    {"wideGlowSparks", 1.5,
     [](Settings& s) {
         s.timing = 1;
         s.glow = 1.0;
         s.glowRadius = 1.5;
         s.sparks = 1.0;
         s.sparkCount = 64.0;
         s.sparkSize = 3.0;
     }},
    {"nearPlane", 1.0,
     [](Settings& s) {
         s.timing = 2;
         s.rotationY = -80.0;
         // The camera stands 2000 units before the focus plane, so the muzzle is 20 units from it,
         // beyond the near clip of 5.
         s.positionZ = -1980.0;
         s.nearClip = 5.0;
         s.size = 300.0;
     }},
};

class InstanceReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(InstanceReach, NothingIsDrawnOutsideIt) {
    const ReachCase& c = GetParam();
    Settings s;
    c.configure(s);
    const std::vector<Event> live = events(s, c.time);
    ASSERT_FALSE(live.empty());
    int skipped = 0;
    int reached = 0;
    for (const Event& e : live) {
        const InstantRenderer shot(s, e);
        std::vector<std::pair<double, double>> points;
        for (double y = -600.0; y <= 1700.0; y += 23.0) {
            for (double x = -600.0; x <= 2500.0; x += 23.0) points.emplace_back(x, y);
        }
        // Just outside the reach, along all four edges.
        double minX = kInf, maxX = -kInf, minY = kInf, maxY = -kInf;
        // These extremes come from grid points, so the true edge may lie up to almost 23 units
        // further out.
        for (const auto& [x, y] : points) {
            if (!shot.reaches(x, y)) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        // With no grid point reached the extremes stay infinite, and interpolating between them
        // would give NaN coordinates.
        if (minX <= maxX) {
            // Closes in on the edge by quarters: 23, 5.75, 1.4375 and so on down to about a
            // millionth. Probes that still fall inside the reach are just counted as reached.
            for (double step = 23.0; step > 1e-6; step /= 4.0) {
                for (double t = 0.0; t <= 1.0; t += 0.125) {
                    const double x = minX + t * (maxX - minX);
                    const double y = minY + t * (maxY - minY);
                    for (double dx = step; dx <= 23.0; dx += 23.0) {
                        points.emplace_back(minX - dx, y);
                        points.emplace_back(maxX + dx, y);
                        points.emplace_back(x, minY - dx);
                        points.emplace_back(x, maxY + dx);
                    }
                }
            }
        }
        for (const auto& [x, y] : points) {
            if (shot.reaches(x, y)) {
                ++reached;
                continue;
            }
            ++skipped;
            ASSERT_TRUE(sameBits(shot.sample(x, y), Pixel{}))
                << c.name << " shot " << e.index << " at " << x << ", " << y;
        }
    }
    EXPECT_GT(reached, 0) << c.name;
    // The near plane case may reach each probe without failing; the others must skip at least one.
    if (std::string(c.name) != "nearPlane") {
        EXPECT_GT(skipped, 0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Shots, InstanceReach, ::testing::ValuesIn(kReachCases),
                         [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvane
