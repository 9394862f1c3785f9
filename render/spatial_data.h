#pragma once

#include <array>

#include "base/point.h"
#include "render/detailed_flame.h"
#include "render/space3d.h"

namespace torvane {

// Everything of a shot that only the two 3D placement modes need: the camera,
// the flame and smoke poses and boxes, the detailed flame, the smoke's key
// light and shadow probes, and the emission and glow of the shot. Built once
// per shot, shared read-only.
struct SpatialData {
    // Camera values of the shot's settings.
    Point principalPoint;
    Point frameCenter;
    double focalPixels = 0.0;
    double viewDistance = 0.0;
    double nearDepth = 0.0;
    bool perspective = false;

    Pose3D pose;         // flame: emitter pose of the sample's settings
    Pose3D emitterPose;  // smoke: emitter pose at emission, moved by wind and rise
    Box3D flameBox;      // in pose's local frame, flame-scale units
    Box3D smokeBox;      // in emitterPose's local frame, flash lengths
    Vec3 flameScale;     // (length, length * widthScale, length * widthScale)
    Vec3 smokeScale;     // emitterLength on all three axes

    // The "Detailed flame" style's field; the classic one is the shot's own.
    DetailedFlame detailedFlame;

    Vec3 lightLocal;  // key light in emitterPose's frame, not normalised
    Vec3 lightWorld;  // key light direction in world space, unit length
    std::array<Vec3, 8> shadowOffsets{};
    int shadowSteps = 0;  // valid entries of shadowOffsets, 4 or 8
    double shadowStep = 0.0;

    double emission = 0.0;
    double lateFade = 0.0;
    double exposureGain = 1.0;

    Point glowCenter;
    double glowRadiusSquared = 1.0;
    double glowAmount = 0.0;
    bool glowVisible = false;

    Vec3 lightPoint;  // world point of the flame's light on the smoke
};

}  // namespace torvane
