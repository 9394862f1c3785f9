/*
 * Maps between canonical image points and 3D space for one set of lens values. The constructor
 * derives those values, and ray() and project() only read them. The two must stay inverse: a point
 * on ray(x, y) beyond its start projects back to (x, y), apart from rounding.
 */
#include "render/camera.h"

#include "base/scalar.h"
#include "model/choices.h"
#include "model/settings.h"

#include <cmath>

namespace torvane {

Camera::Camera(const Settings& settings) {
    const double width = settings.projectExtent.width;
    const double height = settings.projectExtent.height;
    frameCenter = {settings.projectOffset.x + width / 2.0, settings.projectOffset.y + height / 2.0};
    // The shift is a fraction of the frame size: 0.1 on a frame 1920 wide moves the point by 192.
    principalPoint = {frameCenter.x + width * settings.lensShiftX, frameCenter.y + height * settings.lensShiftY};
    // Clamped so an empty frame or a zero sensor width cannot divide.
    focalPixels = atLeast(width, 1.0) * settings.focalLength / atLeast(settings.sensorWidth, 0.01);
    viewDistance = atLeast(settings.cameraDistance, 10.0);
    nearDepth = settings.nearClip > 0.01 ? settings.nearClip : 0.01;
    perspective = spatialModeOf(settings) == SpatialMode::Perspective;
}

Ray3D Camera::ray(double x, double y) const {
    const double a = x - principalPoint.x;
    const double b = y - principalPoint.y;
    const double d = viewDistance;
    if (perspective) {
        const double u = a / focalPixels;
        const double v = b / focalPixels;
        // Normalises the direction. Depth grows by m per unit along the ray, so the near plane
        // lies at nearDepth / m: for u = 0.75 and v = 0, m is 0.8 and a near depth of 4 is reached
        // at 5.
        const double m = 1.0 / std::sqrt(u * u + v * v + 1.0);
        return {{0.0, 0.0, -d}, {m * u, m * v, m}, nearDepth / m};
    }
    return {{d * a / focalPixels, d * b / focalPixels, -d}, {0.0, 0.0, 1.0}, nearDepth};
}

Projection Camera::project(const Vec3& p) const {
    Projection result;
    result.depth = p.z + viewDistance;
    // Nearer than the near plane fails in orthographic mode too.
    if (!std::isfinite(result.depth) || result.depth < nearDepth) return result;
    // On the z = 0 plane the depth equals viewDistance, so both modes give the same scale there.
    const double s = perspective ? focalPixels / result.depth : focalPixels / viewDistance;
    const Point point{principalPoint.x + s * p.x, principalPoint.y + s * p.y};
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return result;
    result.point = point;
    result.scale = s;
    result.ok = true;
    return result;
}

}  // namespace torvane
