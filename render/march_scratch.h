#pragma once

#include <array>

#include "render/detailed_flame.h"
#include "render/flame_sample.h"
#include "render/query_batch.h"
#include "render/smoke_field.h"

namespace torvane {

// The working memory of the volume march for one thread: the step points of
// one batch of an interval in the world, flame and smoke frames, what the
// fields answer there, and the shadow probes of the lit smoke points. Owned
// by the caller and handed in, so nothing is allocated per pixel: a row loop
// keeps one per worker, and a single query may keep one on its stack (about
// 25 KiB). Its contents are never read before they are written.
struct MarchScratch {
    // Probes per lit smoke point, at most.
    static constexpr int kMaxProbes = 8;

    PointBatch world;
    PointBatch flameLocal;
    PointBatch smokeLocal;
    std::array<FlameSample, kQueryBatch> flame;
    alignas(64) std::array<double, kQueryBatch> smoke;
    // The lit smoke points' probes, point after point, and per lit point the
    // densities they met, summed in probe order.
    std::array<int, kQueryBatch> lit;
    alignas(64) std::array<double, kQueryBatch * kMaxProbes> probeX;
    alignas(64) std::array<double, kQueryBatch * kMaxProbes> probeY;
    alignas(64) std::array<double, kQueryBatch * kMaxProbes> probeZ;
    alignas(64) std::array<double, kQueryBatch * kMaxProbes> probeDensity;
    alignas(64) std::array<double, kQueryBatch> shadowPath;
    SmokeField::Scratch smokeStages;
    DetailedFlame::Scratch flameStages;
};

}  // namespace torvane
