/*
 * Guide drawing happens in two stages. prepareGuides turns a frame's settings into a few points
 * and segments in canonical coordinates, and drawGuides then tests one output pixel at a time
 * against them. The costly camera and pose work is therefore done once, before the pixel loop, and
 * drawGuides only reads the result. Both tests scale to output pixels first, which keeps line
 * widths fixed.
 */
#include "ofx/guides.h"

#include <algorithm>
#include <cmath>

#include "base/det_math.h"
#include "model/choices.h"
#include "render/camera.h"
#include "render/space3d.h"

namespace torvane {

namespace {

constexpr std::array<float, 4> kAxisX{1.0f, 0.06f, 0.03f, 1.0f};
constexpr std::array<float, 4> kAxisY{0.05f, 1.0f, 0.12f, 1.0f};
constexpr std::array<float, 4> kAxisZ{0.08f, 0.35f, 1.0f, 1.0f};

// Appends the visible part of origin -> origin + length * direction: the part
// behind the near clip plane is cut off before projecting.
void addAxis(std::vector<Axis>& axes, const Camera& camera, const Vec3& origin, const Vec3& direction, double length,
             const std::array<float, 4>& color) {
    // This is the z, in the space of the points, at which the near plane lies: nearDepth 10 with
    // viewDistance 1000 gives -990.
    const double zNear = camera.nearDepth - camera.viewDistance;
    Vec3 p0 = origin;
    Vec3 p1 = origin + length * direction;
    // Once this has passed, at most one end is behind the plane, so the divisors below are above
    // zero and at most one of the two cuts runs.
    if (p0.z < zNear && p1.z < zNear) return;
    // With p0.z = -1200, p1.z = -900 and zNear = -1000, the fraction is 200 / 300, so p0 moves two
    // thirds of the way to p1.
    if (p0.z < zNear) p0 = p0 + ((zNear - p0.z) / (p1.z - p0.z)) * (p1 - p0);
    if (p1.z < zNear) p1 = p1 + ((zNear - p1.z) / (p0.z - p1.z)) * (p0 - p1);
    const Projection a = camera.project(p0);
    const Projection b = camera.project(p1);
    if (!a.ok || !b.ok) return;
    axes.push_back(Axis{a.point, b.point, color});
}

bool onAxis(const Axis& axis, double qx, double qy, double renderScaleX, double renderScaleY, double pixelAspect) {
    const double ax = axis.start.x * renderScaleX / pixelAspect, ay = axis.start.y * renderScaleY;
    const double bx = axis.end.x * renderScaleX / pixelAspect, by = axis.end.y * renderScaleY;
    const double dx = bx - ax, dy = by - ay;
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0.0;
    // An axis pointing almost straight at the viewer projects to nearly a point; t then stays 0,
    // which avoids dividing by zero and measures the distance to the start. Otherwise the clamp
    // keeps the nearest point on the segment.
    if (lengthSquared > 1e-9) t = std::clamp(((qx - ax) * dx + (qy - ay) * dy) / lengthSquared, 0.0, 1.0);
    return math::hypot(qx - (ax + t * dx), qy - (ay + t * dy)) < 1.2;
}

}  // namespace

Guides prepareGuides(const Settings& frame, int32_t trackingStatus) {
    Guides guides;
    guides.trackingStatus = trackingStatus;
    guides.showCross = diagnosticsOf(frame) == Diagnostics::ShowAnchors;
    if (spatialModeOf(frame) == SpatialMode::Legacy) {
        // The cross marks the muzzle, not the offset flame origin.
        guides.anchor = frame.center;
        guides.anchorValid = true;
        return guides;
    }
    const Camera camera(frame);
    const Pose3D pose(frame);
    const Projection anchor = camera.project(pose.origin);
    guides.anchor = anchor.point;
    guides.anchorValid = anchor.ok;
    if (frame.showAxes != 0) {
        // A size of 200 gives length 60, while a size of 50 would give 15 and is raised to 20.
        const double length = std::max(0.3 * frame.size, 20.0);
        guides.axes.reserve(3);
        addAxis(guides.axes, camera, pose.origin, pose.axisX, length, kAxisX);
        addAxis(guides.axes, camera, pose.origin, pose.axisY, length, kAxisY);
        addAxis(guides.axes, camera, pose.origin, pose.axisZ, length, kAxisZ);
    }
    return guides;
}

Pixel crossColor(int32_t trackingStatus) {
    if (trackingStatus > 0) return Pixel{0.0f, 1.0f, 0.0f, 1.0f};
    if (trackingStatus == 0) return Pixel{0.0f, 0.4f, 1.0f, 1.0f};
    return Pixel{1.0f, 0.0f, 0.0f, 1.0f};
}

void drawGuides(const Guides& guides, Pixel& pixel, double cx, double cy, int32_t column, int32_t row,
                double renderScaleX, double renderScaleY, double pixelAspect) {
    if (guides.showCross && guides.anchorValid) {
        const double dx = std::abs(cx - guides.anchor.x) * renderScaleX / pixelAspect;
        const double dy = std::abs(cy - guides.anchor.y) * renderScaleY;
        // Two crossed bars, each reaching 9 output pixels from the anchor and 1.2 to either side
        // of its centre line.
        if ((dx < 9.0 && dy < 1.2) || (dx < 1.2 && dy < 9.0)) pixel = crossColor(guides.trackingStatus);
    }
    if (guides.axes.empty()) return;
    const double qx = column + 0.5, qy = row + 0.5;
    // Axes replace the cross, and where axes overlap the last one in the list wins.
    for (const Axis& axis : guides.axes)
        if (onAxis(axis, qx, qy, renderScaleX, renderScaleY, pixelAspect))
            pixel = Pixel{axis.color[0], axis.color[1], axis.color[2], axis.color[3]};
}

}  // namespace torvane
