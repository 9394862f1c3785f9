// The smoke density a batch at a time against one point at a time, bit for
// bit, on every lane target: points that leave at every stage of the density
// (culled by the bounds or the reach, a puff sum under 1e-7, shaped by the
// noise), in every lane position and across the batch's block boundary.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/settings.h"
#include "render/instant_renderer.h"
#include "render/smoke_field.h"
#include "tests/render/lane_targets.h"
#include "tests/render/shots.h"

namespace torvane {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The last stage a point's density reaches.
enum class Exit { culled, thin, shaped };

Exit exitOf(const SmokeField& field, const Vec3& p) {
    const std::uint32_t reached = field.liveReach(p.x, p.y, p.z);
    if (reached == 0) return Exit::culled;
    return field.puffSum(reached, field.moved(p.x, p.y, p.z)) < 1e-7 ? Exit::thin : Exit::shaped;
}

// Three overlapping puffs, so that lanes side by side reach different puffs.
std::vector<SmokeField::Puff> overlappingPuffs() {
    std::vector<SmokeField::Puff> puffs;
    for (int i = 0; i < 3; ++i) {
        SmokeField::Puff p;
        p.axial = 0.1 + 0.06 * i;
        p.lateral = 0.02 * (i - 1);
        p.depth = -0.01 * i;
        p.radius = 0.03 + 0.01 * i;
        p.density = 0.8 + 0.3 * i;
        p.axialRadius = 1.5 * p.radius;
        p.lateralRadius = 1.1 * p.radius;
        p.depthRadius = 0.9 * p.radius;
        puffs.push_back(p);
    }
    return puffs;
}

SmokeField::Look lookOf(bool detailed, double curl, double billow, double detail) {
    SmokeField::Look look;
    look.age = 0.31;
    look.curl = curl;
    look.billow = billow;
    look.detail = detail;
    look.erosion = 0.6;
    look.detailed = detailed;
    look.seed = 0x9E3779B9u;
    return look;
}

// The smoke of a real shot: "Repeated shots" with strong billow, late in its life.
SmokeField billowingShot() {
    Settings s;
    s.timing = 2;
    s.smokeBillow = 0.65;
    const InstantRenderer shot(s, liveShot(0.6, 0.4, 0.05));
    return shot.smoke().field;
}

// Points along lines through each puff out to twice its reach, and the
// values no stage may mishandle; interleaved so that every exit sits among the others.
std::vector<Vec3> probePoints(const SmokeField& field) {
    std::vector<Vec3> shaped, other;
    std::uint32_t h = 12345u;
    const auto next = [&h] {
        h = h * 1664525u + 1013904223u;
        return (h >> 8) / 16777216.0 - 0.5;
    };
    for (const SmokeField::Puff& puff : field.puffs()) {
        for (int line = 0; line < 12; ++line) {
            const Vec3 dir{next(), next(), next()};
            for (int k = 0; k <= 40; ++k) {
                const double s = 6.0 * k / 40.0;
                const Vec3 p{puff.axial + s * dir.x * puff.axialRadius, puff.lateral + s * dir.y * puff.lateralRadius,
                             puff.depth + s * dir.z * puff.depthRadius};
                (exitOf(field, p) == Exit::shaped ? shaped : other).push_back(p);
            }
        }
    }
    for (const double v : {nan, inf, -inf, 1e300, -0.0}) {
        other.push_back({v, 0.0, 0.0});
        other.push_back({0.15, v, 0.0});
        other.push_back({0.15, 0.0, v});
    }
    std::vector<Vec3> points;
    for (std::size_t i = 0, j = 0; i < shaped.size() || j < other.size();) {
        if (i < shaped.size()) points.push_back(shaped[i++]);
        if (i < shaped.size() && (i % 3) == 0) points.push_back(shaped[i++]);
        if (j < other.size()) points.push_back(other[j++]);
    }
    return points;
}

class SmokeLanes : public OnEveryLaneTarget {};

TEST_P(SmokeLanes, BatchesGiveEachPointsScalarBitsAtEveryExit) {
    struct Case {
        const char* name;
        SmokeField field;
    };
    const Box3D wide{{-0.1, -0.2, -0.2}, {0.4, 0.2, 0.2}};
    const std::vector<Case> cases{
        {"classic swirl", SmokeField(overlappingPuffs(), wide, lookOf(false, 1.0, 0.0, 0.5))},
        {"detailed billow", SmokeField(overlappingPuffs(), wide, lookOf(true, 0.75, 0.036, 0.7))},
        {"detailed, no detail", SmokeField(overlappingPuffs(), wide, lookOf(true, 0.0, 0.0, 0.0))},
        {"detailed, full detail", SmokeField(overlappingPuffs(), wide, lookOf(true, 2.0, 0.02, 1.0))},
        {"real billowing shot", billowingShot()},
    };
    for (const Case& c : cases) {
        const std::vector<Vec3> points = probePoints(c.field);
        int exits[3] = {0, 0, 0};
        std::vector<double> x, y, z, want;
        for (const Vec3& p : points) {
            ++exits[static_cast<int>(exitOf(c.field, p))];
            x.push_back(p.x);
            y.push_back(p.y);
            z.push_back(p.z);
            want.push_back(c.field.density(p.x, p.y, p.z));
        }
        ASSERT_GT(points.size(), static_cast<std::size_t>(2 * kQueryBatch)) << c.name;
        for (int e = 0; e < 3; ++e) EXPECT_GT(exits[e], 0) << c.name << ": no point leaves at stage " << e;
        // Each offset moves every point into the next lane position, and each
        // length ends the last block with another tail.
        SmokeField::Scratch scratch;
        int failures = 0;
        for (std::size_t offset = 0; offset < 8; ++offset) {
            const std::size_t n = points.size() - offset - 3 * offset;
            std::vector<double> got(n, -1.0);
            c.field.densities({&x[offset], n}, {&y[offset], n}, {&z[offset], n}, got, scratch);
            for (std::size_t i = 0; i < n && failures < 10; ++i) {
                if (std::bit_cast<std::uint64_t>(got[i]) == std::bit_cast<std::uint64_t>(want[offset + i])) continue;
                ++failures;
                ADD_FAILURE() << c.name << " at (" << x[offset + i] << ", " << y[offset + i] << ", " << z[offset + i]
                              << "), offset " << offset << ": batch " << std::hexfloat << got[i] << ", point "
                              << want[offset + i];
            }
        }
    }
}

TORVANE_ON_EVERY_LANE_TARGET(SmokeLanes);

}  // namespace
}  // namespace torvane
