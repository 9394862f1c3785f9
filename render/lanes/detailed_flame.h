#pragma once

#include <array>
#include <cstddef>

#include "render/detailed_flame.h"
#include "render/query_batch.h"

namespace torvane::flame_lanes {

// DetailedFlame::turbulentFlame() past its box and slab tests, for the points
// [0, count) of `points` (count at most kQueryBatch), on the active lane
// target: density, core and heat into the arrays, each lane with the scalar
// bits. The points up to the next whole vector are overwritten with copies
// of the last.
void turbulentFlames(const DetailedFlame& flame, int count, PointBatch& points, double* density, double* core,
                     double* heat);

// What the lane form reads of a DetailedFlame's per-shot state.
struct Access {
    static double f(const DetailedFlame& flame) { return flame.f; }
    static double growth(const DetailedFlame& flame) { return flame.growth_; }
    static double flow(const DetailedFlame& flame) { return flame.flow; }
    static std::uint32_t seed(const DetailedFlame& flame) { return flame.seed; }
    static double rollup(const DetailedFlame& flame) { return flame.rollup; }
    static double turbulence(const DetailedFlame& flame) { return flame.turbulence; }
    static double coreSize(const DetailedFlame& flame) { return flame.coreSize; }
    static double jetsStrength(const DetailedFlame& flame) { return flame.jetsStrength; }
    static double jetScale(const DetailedFlame& flame) { return flame.jetScale; }
    static double tongueSeparation(const DetailedFlame& flame) { return flame.tongueSeparation; }
    static double filaments(const DetailedFlame& flame) { return flame.filaments; }
    static double detail(const DetailedFlame& flame) { return flame.detail; }
    static double flameDensity(const DetailedFlame& flame) { return flame.flameDensity; }
    static double ribbonCompress(const DetailedFlame& flame) { return flame.ribbonCompress; }
    static double ribbonFrequency(const DetailedFlame& flame) { return flame.ribbonFrequency; }
};

}  // namespace torvane::flame_lanes
