#include "render/space3d.h"

#include "base/det_math.h"
#include "model/settings.h"
#include "render/camera.h"

#include <cmath>
#include <limits>

namespace torvane {

Pose3D::Pose3D(const Settings& settings) {
    const double deg = 0.017453292519943295;
    const double sX = math::sin(settings.rotationX * deg), cX = math::cos(settings.rotationX * deg);
    const double sY = math::sin(settings.rotationY * deg), cY = math::cos(settings.rotationY * deg);
    const double sZ = math::sin(settings.rotationZ * deg), cZ = math::cos(settings.rotationZ * deg);
    // Columns of Rz * Ry * Rx: roll about the barrel first, heading last.
    axisX = {cY * cZ, cY * sZ, -sY};
    axisY = {sX * sY * cZ - cX * sZ, sX * sY * sZ + cX * cZ, sX * cY};
    axisZ = {cX * sY * cZ + sX * sZ, cX * sY * sZ - sX * cZ, cX * cY};

    // The 2D muzzle point carried into the focus plane, so that with no
    // offsets and no lens shift the origin projects exactly onto `center`.
    const Camera camera(settings);
    const double d = camera.viewDistance;
    const Vec3 anchor{settings.positionX + d * (settings.center.x - camera.frameCenter.x) / camera.focalPixels,
                      settings.positionY + d * (settings.center.y - camera.frameCenter.y) / camera.focalPixels,
                      settings.positionZ};
    origin = anchor + settings.offsetX * axisX + settings.offsetY * axisY + settings.offsetZ * axisZ;
}

BoxHit intersectBox(const Ray3D& ray, const Pose3D& pose, const Vec3& scale, const Box3D& box) {
    const Vec3 offset = ray.origin - pose.origin;
    struct Slab {
        const Vec3& axis;
        double scale, min, max;
    };
    const Slab slabs[3] = {{pose.axisX, scale.x, box.min.x, box.max.x},
                           {pose.axisY, scale.y, box.min.y, box.max.y},
                           {pose.axisZ, scale.z, box.min.z, box.max.z}};
    double start = ray.near;
    double end = std::numeric_limits<double>::infinity();
    for (const Slab& slab : slabs) {
        const double o = dot(offset, slab.axis) / slab.scale;
        const double d = dot(ray.direction, slab.axis) / slab.scale;
        if (std::abs(d) < 1e-14) {
            // Parallel to the slab: inside or out for the whole ray; the bounds count as inside.
            if (o < slab.min || o > slab.max) return {};
        } else {
            const double t1 = (slab.min - o) / d;
            const double t2 = (slab.max - o) / d;
            const double enter = t1 < t2 ? t1 : t2;
            const double leave = t1 < t2 ? t2 : t1;
            if (enter > start) start = enter;
            if (leave < end) end = leave;
        }
        // Written so that a NaN interval also counts as empty.
        if (!(end > start)) return {};
    }
    if (!std::isfinite(start) || !std::isfinite(end)) return {};
    return {start, end, true};
}

}  // namespace torvane
