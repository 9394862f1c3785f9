#pragma once

#include <array>

#include "render/flame_sample.h"
#include "render/flame_stages.h"
#include "render/query_batch.h"
#include "render/smoke_field.h"

namespace torvane {

// Optical depth and emitted colour of one march step.
struct StepLight {
    double tau = 0.0;
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

// The working memory of the volume march for one thread: the step points of
// one batch of an interval in the world, flame and smoke frames, what the
// fields answer there, and the shadow probes of the lit smoke points. Owned
// by the caller and handed in, so nothing is allocated per pixel: a row loop
// keeps one per worker, and a single query may keep one on its stack (about
// 34 KiB). Its contents are never read before they are written.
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
    // Per lit point the probes' shadow path, then the key light's
    // transmittance; the warm light's falloff; its absorption in the smoke.
    alignas(64) std::array<double, kQueryBatch> shadowPath;
    alignas(64) std::array<double, kQueryBatch> warmFall;
    alignas(64) std::array<double, kQueryBatch> absorbed;
    // Per step the detailed flame's blue-base falloff, its light, and e^-tau.
    alignas(64) std::array<double, kQueryBatch> blue;
    std::array<StepLight, kQueryBatch> step;
    alignas(64) std::array<double, kQueryBatch> fade;
    SmokeField::Scratch smokeStages;
    FlameStages flameStages;
};

}  // namespace torvane
