// The detailed flame a batch at a time against one point at a time, bit for
// bit, on every lane target: a grid over and around the flame volume, so that
// points leave at every test of the field (box, slab, the bounds before and
// between the noises, the envelope) and reach its end, in every lane position.
#include <gtest/gtest.h>

#include <vector>

#include "model/settings.h"
#include "render/detailed_flame.h"
#include "tests/render/flame_batches.h"
#include "tests/render/lane_targets.h"

namespace torvane {
namespace {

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
    int empty = 0, coreOnly = 0, full = 0;
    for (const Case& c : cases) {
        const GridPoints p = gridAround(c.flame.bounds());
        std::vector<FlameSample> want;
        for (std::size_t i = 0; i < p.x.size(); ++i) {
            want.push_back(c.flame.turbulentFlame(p.x[i], p.y[i], p.z[i]));
            const FlameSample& w = want.back();
            if (w.density == 0.0 && w.core == 0.0 && w.heatOrBase == 0.0)
                ++empty;
            else if (w.heatOrBase == 0.0 && w.density == 0.0)
                ++coreOnly;
            else
                ++full;
        }
        DetailedFlame::Scratch scratch;
        expectBatchesMatch(c.name, p, want,
                           [&](auto x, auto y, auto z, auto out) { c.flame.turbulentFlames(x, y, z, out, scratch); });
    }
    EXPECT_GT(empty, 0);
    EXPECT_GT(coreOnly, 0);
    EXPECT_GT(full, 1000);
}

TORVANE_ON_EVERY_LANE_TARGET(FlameLanes);

}  // namespace
}  // namespace torvane
