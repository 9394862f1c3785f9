/*
 * Checks how Camera turns Settings into pixel quantities, and that its ray and project methods
 * undo each other. The plain tests cover the constructor: framing, lens shift, lower limits and
 * the choice of mode. The CameraModes tests run once for each of two projection values with an
 * off-centre camera. Throughout, depth is z plus viewDistance, so z = 0 is the plane of focus.
 */
#include "render/camera.h"

#include "model/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace torvane {

TEST(Camera, DefaultsFrameTheProject) {
    const Camera camera{Settings{}};
    EXPECT_EQ(camera.focalPixels, 1920.0 * 50.0 / 36.0);
    EXPECT_NEAR(camera.focalPixels, 2666.67, 0.005);
    EXPECT_EQ(camera.frameCenter, (Point{960.0, 540.0}));
    EXPECT_EQ(camera.principalPoint, (Point{960.0, 540.0}));
    EXPECT_EQ(camera.viewDistance, 2000.0);
    EXPECT_EQ(camera.nearDepth, 1.0);
    EXPECT_TRUE(camera.perspective);

    // The image centre is also the principal point here, so its ray runs straight along z and
    // reaches the near depth of 1 at t = 1.
    const Ray3D ray = camera.ray(960.0, 540.0);
    EXPECT_EQ(ray.origin, (Vec3{0.0, 0.0, -2000.0}));
    EXPECT_EQ(ray.direction, (Vec3{0.0, 0.0, 1.0}));
    EXPECT_EQ(ray.near, 1.0);
}

TEST(Camera, LensShiftAndOffsetMoveThePrincipalPoint) {
    Settings s;
    s.projectOffset = {100.0, -20.0};
    s.lensShiftX = 0.25;
    s.lensShiftY = -0.5;
    const Camera camera(s);
    EXPECT_EQ(camera.frameCenter, (Point{1060.0, 520.0}));
    // Lens shift counts in frame sizes: 0.25 of 1920 is 480 and -0.5 of 1080 is -540. The project
    // offset moves both points, the shift only the principal point.
    EXPECT_EQ(camera.principalPoint, (Point{1060.0 + 480.0, 520.0 - 540.0}));
}

TEST(Camera, ValuesAreClampedSoNothingDivides) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double sensorWidth, cameraDistance, nearClip, width;
        double focalPixels, viewDistance, nearDepth;
    };
    // The lower limits are 0.01 for sensor width and near clip, 10 for camera distance and 1 for
    // project width. NaN must land on the limit too, so operand order matters in the clamp:
    // std::max(limit, value) drops a NaN, std::max(value, limit) keeps it.
    const Case cases[] = {
        {0.0, 2000.0, 1.0, 1920.0, 1920.0 * 50.0 / 0.01, 2000.0, 1.0},
        {-4.0, 2000.0, 1.0, 1920.0, 1920.0 * 50.0 / 0.01, 2000.0, 1.0},
        {nan, 5.0, 0.01, 1920.0, 1920.0 * 50.0 / 0.01, 10.0, 0.01},
        {36.0, nan, 0.0, 1920.0, 1920.0 * 50.0 / 36.0, 10.0, 0.01},
        {36.0, 10.0, -3.0, 0.0, 50.0 / 36.0, 10.0, 0.01},
        {36.0, 11.0, 0.02, nan, 50.0 / 36.0, 11.0, 0.02},
        {36.0, 2000.0, nan, 1920.0, 1920.0 * 50.0 / 36.0, 2000.0, 0.01},
    };
    for (const Case& c : cases) {
        Settings s;
        s.sensorWidth = c.sensorWidth;
        s.cameraDistance = c.cameraDistance;
        s.nearClip = c.nearClip;
        s.projectExtent.width = c.width;
        const Camera camera(s);
        EXPECT_EQ(camera.focalPixels, c.focalPixels) << c.sensorWidth << " " << c.width;
        EXPECT_EQ(camera.viewDistance, c.viewDistance) << c.cameraDistance;
        EXPECT_EQ(camera.nearDepth, c.nearDepth) << c.nearClip;
    }
}

TEST(Camera, OnlyPerspective3DIsPerspective) {
    for (int projection : {0, 1, 2}) {
        Settings s;
        s.projection = projection;
        EXPECT_EQ(Camera(s).perspective, projection == 2) << projection;
    }
}

class CameraModes : public ::testing::TestWithParam<int> {
protected:
    // Shift and offset are nonzero so that a principal point left out of either ray or project
    // breaks the round trip.
    Camera camera() const {
        Settings s;
        s.projection = GetParam();
        s.lensShiftX = 0.1;
        s.projectOffset = {-30.0, 12.0};
        return Camera(s);
    }
};

TEST_P(CameraModes, RayAndProjectionRoundTrip) {
    const Camera c = camera();
    for (const Point image : {Point{0.0, 0.0}, Point{1234.5, 77.25}, Point{-500.0, 2000.0}, Point{960.0, 540.0}}) {
        const Ray3D ray = c.ray(image.x, image.y);
        // A unit direction makes t a true distance along the ray.
        EXPECT_NEAR(std::hypot(ray.direction.x, ray.direction.y, ray.direction.z), 1.0, 1e-15);
        // Starts at ray.near because points in front of the near plane do not project.
        for (double t : {ray.near, 500.0, 2000.0, 9000.0}) {
            const Projection p = c.project(ray.at(t));
            ASSERT_TRUE(p.ok) << t;
            EXPECT_NEAR(p.point.x, image.x, 1e-9);
            EXPECT_NEAR(p.point.y, image.y, 1e-9);
        }
    }
}

TEST_P(CameraModes, RaysStartOnTheNearPlane) {
    const Camera c = camera();
    for (const Point image : {Point{960.0, 540.0}, Point{0.0, 1080.0}, Point{5000.0, -3000.0}}) {
        const Ray3D ray = c.ray(image.x, image.y);
        // ray.near is a distance along the ray, not a depth. A slanted perspective ray needs a
        // larger t to reach the same near plane.
        EXPECT_NEAR(ray.at(ray.near).z + c.viewDistance, c.nearDepth, 1e-12);
    }
}

TEST_P(CameraModes, PointsNearerThanTheNearPlaneDoNotProject) {
    const Camera c = camera();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // By default z is 1 - 2000 = -1999, a depth of exactly 1: the limit itself still projects.
    const Projection atPlane = c.project({10.0, 20.0, c.nearDepth - c.viewDistance});
    EXPECT_TRUE(atPlane.ok);
    EXPECT_EQ(atPlane.depth, c.nearDepth);

    const Projection nearer = c.project({10.0, 20.0, -c.viewDistance + 0.5 * c.nearDepth});
    EXPECT_FALSE(nearer.ok);
    // The depth is filled in even when ok is false.
    EXPECT_EQ(nearer.depth, 0.5 * c.nearDepth);

    // This point lies 1000 behind the camera. The next ones show that a non-finite coordinate on
    // any axis is rejected.
    EXPECT_FALSE(c.project({0.0, 0.0, -3000.0}).ok);
    EXPECT_FALSE(c.project({0.0, 0.0, nan}).ok);
    EXPECT_FALSE(c.project({0.0, 0.0, inf}).ok);
    EXPECT_FALSE(c.project({inf, 0.0, 0.0}).ok);
    EXPECT_FALSE(c.project({0.0, nan, 0.0}).ok);
}

INSTANTIATE_TEST_SUITE_P(OrthographicAndPerspective, CameraModes, ::testing::Values(1, 2));

TEST(Camera, FocusPlaneKeepsItsImageWhenTheModeChanges) {
    Settings s;
    s.projection = 1;
    const Camera orthographic(s);
    s.projection = 2;
    const Camera perspective(s);
    const Vec3 p{123.0, -45.0, 0.0};
    const Projection a = orthographic.project(p);
    const Projection b = perspective.project(p);
    EXPECT_EQ(a.point, b.point);
    EXPECT_EQ(a.scale, b.scale);
    // With the defaults this is 1920 * 50 / 36 / 2000, about 1.33 pixels per unit.
    EXPECT_EQ(a.scale, s.projectExtent.width * s.focalLength / s.sensorWidth / s.cameraDistance);
    // Off the focus plane only perspective changes the scale.
    EXPECT_EQ(orthographic.project({0.0, 0.0, 1000.0}).scale, a.scale);
    // At z = 1000 the depth is 3000 instead of 2000, so the perspective image shrinks.
    EXPECT_LT(perspective.project({0.0, 0.0, 1000.0}).scale, a.scale);
}

}  // namespace torvane
