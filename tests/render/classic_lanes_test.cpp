// The classic flame a batch at a time against one point at a time, bit for
// bit, on every lane target: a grid over and around the flame volume, so that
// points leave at the box, lie beyond every tongue, inside tongues and jets,
// in every lane position and across the batch's edge.
#include <gtest/gtest.h>

#include <vector>

#include "model/settings.h"
#include "render/classic_flame.h"
#include "tests/render/flame_batches.h"
#include "tests/render/lane_targets.h"

namespace torvane {
namespace {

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
    int empty = 0, noDensity = 0, full = 0;
    for (const Case& c : cases) {
        const GridPoints p = gridAround(c.flame.bounds());
        std::vector<FlameSample> want;
        for (std::size_t i = 0; i < p.x.size(); ++i) {
            want.push_back(c.flame.field(p.x[i], p.y[i], p.z[i]));
            const FlameSample& w = want.back();
            if (w.density == 0.0 && w.core == 0.0 && w.heatOrBase == 0.0)
                ++empty;
            else if (w.density == 0.0)
                ++noDensity;
            else
                ++full;
        }
        FlameStages stages;
        expectBatchesMatch(c.name, p, want,
                           [&](auto x, auto y, auto z, auto out) { c.flame.fields(x, y, z, out, stages); });
    }
    EXPECT_GT(empty, 0);
    EXPECT_GT(noDensity, 0);
    EXPECT_GT(full, 1000);
}

TORVANE_ON_EVERY_LANE_TARGET(ClassicLanes);

}  // namespace
}  // namespace torvane
