#pragma once

#include "render/march_scratch.h"
#include "render/space3d.h"

namespace torvane::step_lanes {

// What placing a march step needs: the ray, the volumes the interval lies in
// and their frames.
struct StepFrames {
    const Ray3D& ray;
    const Pose3D& pose;  // the flame's
    const Vec3& flameScale;
    const Pose3D& emitterPose;  // the smoke's
    const Vec3& smokeScale;
    bool inFlame;
    bool inSmoke;
};

// The steps j0 .. j0 + count - 1 of an interval from p0 in steps of h, on the
// active lane target: their world points into s.world, and their local points
// in the volumes they lie in into s.flameLocal and s.smokeLocal, with the
// scalar bits; entries up to the next whole vector are written too.
void placeSteps(const StepFrames& frames, double p0, double h, int j0, int count, MarchScratch& s);

// The detailed flame's blue-base falloff at the first `count` flame-local
// points of s into s.blue: expOrZero(-((x - 0.012)^2 / 8e-5 + (y^2 + z^2) / 2e-4)).
void blueBase(int count, MarchScratch& s);

}  // namespace torvane::step_lanes
