#pragma once

#include <cstdint>

#include "render/classic_flame.h"
#include "render/query_batch.h"

namespace torvane::classic_lanes {

// ClassicFlame::field() past its box test, for the points [0, count) of
// `points` (count at most kQueryBatch), on the active lane target: density,
// core and base into the arrays, each lane with the scalar bits. The points
// up to the next whole vector are overwritten with copies of the last.
void fields(const ClassicFlame& flame, int count, PointBatch& points, double* density, double* core, double* base);

// What the lane form reads of a ClassicFlame's per-shot state.
struct Access {
    static double f(const ClassicFlame& flame) { return flame.f; }
    static double growth(const ClassicFlame& flame) { return flame.growth_; }
    static double flow(const ClassicFlame& flame) { return flame.flow; }
    static const auto& tongueSeeds(const ClassicFlame& flame) { return flame.seeds; }
    static const auto& jetSeeds(const ClassicFlame& flame) { return flame.jets; }
    static int jetCount(const ClassicFlame& flame) { return flame.jetCount; }
    static double largestSpread(const ClassicFlame& flame) { return flame.largestSpread; }
    static std::uint32_t seed(const ClassicFlame& flame) { return flame.seed; }
    static double rollup(const ClassicFlame& flame) { return flame.rollup; }
    static double turbulence(const ClassicFlame& flame) { return flame.turbulence; }
    static double tongueSeparation(const ClassicFlame& flame) { return flame.tongueSeparation; }
    static double filaments(const ClassicFlame& flame) { return flame.filaments; }
    static double detail(const ClassicFlame& flame) { return flame.detail; }
    static double jetStrength(const ClassicFlame& flame) { return flame.jetStrength; }
    static double coreSize(const ClassicFlame& flame) { return flame.coreSize; }
    static double flameDensity(const ClassicFlame& flame) { return flame.flameDensity; }
};

}  // namespace torvane::classic_lanes
