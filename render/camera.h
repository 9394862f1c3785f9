#pragma once

#include "base/point.h"
#include "render/space3d.h"

namespace torvane {

struct Settings;

// Where a world point lands on the canonical image.
struct Projection {
    Point point;         // canonical image position
    double depth = 0.0;  // camera-space depth, P.z + viewDistance (set even when ok is false)
    double scale = 0.0;  // canonical pixels per world unit at that depth (0 when depth fails)
    bool ok = false;     // false: nearer than nearDepth, or not finite
};

// The virtual camera of the 3D modes: it sits at (0, 0, -viewDistance),
// looks along +z, and frames the project with the lens parameters.
struct Camera {
    Point frameCenter;           // centre of the project frame
    Point principalPoint;        // frameCenter plus the lens shift
    double focalPixels = 1.0;    // focal length in canonical pixels
    double viewDistance = 10.0;  // camera to the z = 0 focus plane
    double nearDepth = 0.01;     // nearest rendered camera depth
    bool perspective = true;     // false: orthographic

    // A camera with the floor values above, centred on the origin.
    Camera() = default;
    // The camera values of the settings' lens, camera and project frame.
    explicit Camera(const Settings& settings);

    // The ray through canonical image point (x, y), starting at the near clip plane.
    Ray3D ray(double x, double y) const;
    // The image position of world point p; ok is false when it cannot be shown.
    Projection project(const Vec3& p) const;
};

}  // namespace torvane
