#pragma once

#include <algorithm>

namespace torvane {

struct Settings;

// World space of the 3D placement modes: x right, y up (both along the
// canonical image axes), z away from the camera.

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    friend bool operator==(const Vec3&, const Vec3&) = default;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double s, const Vec3& v) { return {s * v.x, s * v.y, s * v.z}; }
// Summed x, then y, then z.
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A camera ray; intersections start at the parameter `near` (the near clip plane).
struct Ray3D {
    Vec3 origin;
    Vec3 direction;  // unit length
    double near = 0.0;

    // The point at ray parameter t.
    Vec3 at(double t) const { return origin + t * direction; }
};

// The emitter's local frame in world space: origin at the muzzle, axisX along
// the barrel, axisY and axisZ across the plume.
struct Pose3D {
    Vec3 origin;
    Vec3 axisX{1.0, 0.0, 0.0};
    Vec3 axisY{0.0, 1.0, 0.0};
    Vec3 axisZ{0.0, 0.0, 1.0};

    // Identity pose at the world origin.
    Pose3D() = default;
    // Rotation Rz * Ry * Rx of the settings' rotations, placed at `center`
    // carried into the focus plane plus the position and local offsets.
    explicit Pose3D(const Settings& settings);

    // origin + local.x * axisX + local.y * axisY + local.z * axisZ.
    Vec3 toWorld(const Vec3& local) const { return origin + local.x * axisX + local.y * axisY + local.z * axisZ; }
    // Local coordinates of a world point (the inverse of toWorld).
    Vec3 toLocal(const Vec3& world) const {
        const Vec3 d = world - origin;
        return {dot(d, axisX), dot(d, axisY), dot(d, axisZ)};
    }
};

// A world point in a pose's local frame, divided by a per-axis scale.
inline Vec3 scaledLocal(const Vec3& p, const Pose3D& pose, const Vec3& scale) {
    const Vec3 l = pose.toLocal(p);
    return {l.x / scale.x, l.y / scale.y, l.z / scale.z};
}

// Axis-aligned box in a pose's local frame, in units of a per-axis scale.
struct Box3D {
    Vec3 min;
    Vec3 max;
};

// Widens box so that it holds centre +- extent on every axis.
inline void widen(Box3D& box, const Vec3& centre, const Vec3& extent) {
    box.min.x = std::min(box.min.x, centre.x - extent.x);
    box.min.y = std::min(box.min.y, centre.y - extent.y);
    box.min.z = std::min(box.min.z, centre.z - extent.z);
    box.max.x = std::max(box.max.x, centre.x + extent.x);
    box.max.y = std::max(box.max.y, centre.y + extent.y);
    box.max.z = std::max(box.max.z, centre.z + extent.z);
}

// Ray parameter interval inside a box; near = far = 0 on a miss.
struct BoxHit {
    double near = 0.0;
    double far = 0.0;
    bool hit = false;
};

// Slab test of `ray` (from ray.near on) against `box`, measured in `pose`'s
// local frame with local unit lengths `scale`.
BoxHit intersectBox(const Ray3D& ray, const Pose3D& pose, const Vec3& scale, const Box3D& box);

}  // namespace torvane
