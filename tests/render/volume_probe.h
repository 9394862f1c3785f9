/*
 * Forwards calls and member access to a renderer the caller owns; it holds no state, so changes
 * made through it act on that renderer directly.
 */
#pragma once

#include <memory>
#include <vector>

#include "model/sparks.h"
#include "render/instant_renderer.h"

namespace torvane {

// Test access to the private 3D samplers and per-shot state of a shot.
struct InstantRendererProbe {
    static Pixel sample3D(const InstantRenderer& r, double x, double y) { return r.sample3D(x, y); }
    static FlameSample flameField3D(const InstantRenderer& r, double x, double y, double z) {
        return r.flameField3D(x, y, z);
    }
    static FlameSample turbulentFlame(const InstantRenderer& r, double x, double y, double z) {
        return r.turbulentFlame(x, y, z);
    }
    static const SpatialData& spatial(const InstantRenderer& r) { return *r.spatial; }
    // Swaps in a fresh copy because the held data is const. A reference taken earlier from
    // spatial() may dangle afterwards.
    static void setSpatial(InstantRenderer& r, const SpatialData& s) {
        r.spatial = std::make_shared<const SpatialData>(s);
    }
    // Edits through this reference change the shot's own list.
    static std::vector<SparkState>& sparks(InstantRenderer& r) { return r.shotSparks; }
    static bool hasPuffs(const InstantRenderer& r) { return !r.puffs.empty(); }
    static double length(const InstantRenderer& r) { return r.length; }
};

}  // namespace torvane
