/*
 * Pins the geometry that places an emitter in 3D and finds where a camera ray crosses its box. A
 * Pose3D turns settings into an origin and three axes; the tests check the turning directions, the
 * orthonormal right-handed frame, the offsets and the round trip between local and world
 * coordinates. The camera is used to confirm that an origin projects back to the pixel it came
 * from. intersectBox is then tried with hand-computed slabs, with a rotated pose and with real
 * camera rays.
 */
#include "render/space3d.h"

#include "model/settings.h"
#include "render/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace torvane {
namespace {

// The default allows a few rounding steps around 1, enough for a cosine of 90 degrees that is not
// quite zero. Callers with larger coordinates pass a wider tolerance.
void expectNear(const Vec3& actual, const Vec3& expected, double tolerance = 1e-15) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

Pose3D rotated(double x, double y, double z) {
    Settings s;
    s.rotationX = x;
    s.rotationY = y;
    s.rotationZ = z;
    return Pose3D(s);
}

}  // namespace

TEST(Pose3D, RotationsTurnTheAxes) {
    const Pose3D none = rotated(0, 0, 0);
    // Exact comparison: without rotation the axes must carry no rounding at all.
    EXPECT_EQ(none.axisX, (Vec3{1, 0, 0}));
    EXPECT_EQ(none.axisY, (Vec3{0, 1, 0}));
    EXPECT_EQ(none.axisZ, (Vec3{0, 0, 1}));
    // Heading turns the barrel counter-clockwise in the image.
    expectNear(rotated(0, 0, 90).axisX, {0, 1, 0});
    // Toward the camera: straight at it.
    expectNear(rotated(0, 90, 0).axisX, {0, 0, -1});
    // Roll leaves the barrel alone and turns the cross-section.
    const Pose3D roll = rotated(90, 0, 0);
    expectNear(roll.axisX, {1, 0, 0});
    expectNear(roll.axisY, {0, 0, 1});
    expectNear(roll.axisZ, {0, -1, 0});
}

TEST(Pose3D, AxesStayOrthonormal) {
    // All three angles are set at once, one of them negative, so an error in how the rotations
    // combine cannot hide behind a zero angle.
    const Pose3D pose = rotated(33, -71, 154);
    const Vec3 axes[3] = {pose.axisX, pose.axisY, pose.axisZ};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(dot(axes[i], axes[j]), i == j ? 1.0 : 0.0, 1e-15);
    }
    // Right-handed: X x Y = Z.
    const Vec3& a = pose.axisX;
    const Vec3& b = pose.axisY;
    // The dot products above would also accept a mirrored frame; the cross product, written out
    // here, fails if an axis is flipped.
    expectNear({a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}, pose.axisZ);
}

TEST(Pose3D, CenterIsCarriedIntoTheFocusPlane) {
    for (int projection : {1, 2}) {
        Settings s;
        s.projection = projection;
        s.center = {1060.0, 540.0};
        const Pose3D pose(s);
        // The centre is 100 pixels right of the middle at 960, and a pixel is 0.75 world units in
        // the focus plane: 100 x 0.75 = 75.
        EXPECT_DOUBLE_EQ(pose.origin.x, 75.0);
        EXPECT_EQ(pose.origin.y, 0.0);
        EXPECT_EQ(pose.origin.z, 0.0);
        const Projection p = Camera(s).project(pose.origin);
        ASSERT_TRUE(p.ok);
        EXPECT_NEAR(p.point.x, 1060.0, 1e-9);
        EXPECT_NEAR(p.point.y, 540.0, 1e-9);
    }
}

TEST(Pose3D, OffsetsFollowTheEmittersOwnAxes) {
    Settings s;
    s.rotationZ = 90;
    // Position is added along the world axes, the offset along the turned ones. With X = (0, 1, 0)
    // and Y = (-1, 0, 0), the offset (10, 2, 3) becomes (-2, 10, 3) and the origin (3, 16, 10).
    s.positionX = 5;
    s.positionY = 6;
    s.positionZ = 7;
    s.offsetX = 10;
    s.offsetY = 2;
    s.offsetZ = 3;
    // The barrel points up, local Y points left, local Z stays away from the camera.
    expectNear(Pose3D(s).origin, {5 - 2, 6 + 10, 7 + 3}, 1e-12);
}

TEST(Pose3D, LocalAndWorldCoordinatesInvert) {
    Settings s;
    s.rotationX = 20;
    s.rotationY = -35;
    s.rotationZ = 110;
    s.positionZ = 300;
    s.offsetX = 12;
    const Pose3D pose(s);
    const Vec3 local{3.5, -8.0, 41.0};
    expectNear(pose.toLocal(pose.toWorld(local)), local, 1e-12);
    // The local zero point must land on the origin without rounding.
    EXPECT_EQ(pose.toWorld({}), pose.origin);
}

TEST(IntersectBox, SlabCases) {
    // In local units, before the scale: 0 to 2 along the barrel and -1 to 1 across it.
    const Box3D unit{{0, -1, -1}, {2, 1, 1}};
    const Pose3D at{};
    const Vec3 one{1, 1, 1};
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        // Origin, direction and the distance at which the ray starts.
        Ray3D ray;
        Vec3 scale;
        // Near, far and hit. A miss is written as a default BoxHit, so its distances are compared
        // too.
        BoxHit expected;
    };
    // From z = -10 the faces at -1 and 1 are met at 9 and 11. Starting at 10 moves near up to 10,
    // and starting at 12 leaves nothing. A length scale of 10 stretches the box to 0 to 20, so
    // from x = -5 it is crossed from 5 to 25. A ray running in a face has a zero direction
    // component, where a plain slab division would be 0/0; it must count as a hit.
    const Case cases[] = {
        {"straight through along z", {{1, 0, -10}, {0, 0, 1}, 0}, one, {9, 11, true}},
        {"beside the box", {{1, 3, -10}, {0, 0, 1}, 0}, one, {}},
        {"parallel on the min face", {{0, 0, -10}, {0, 0, 1}, 0}, one, {9, 11, true}},
        {"parallel on the max face", {{1, 1, -10}, {0, 0, 1}, 0}, one, {9, 11, true}},
        {"parallel just outside", {{1, 1.0000001, -10}, {0, 0, 1}, 0}, one, {}},
        {"starting inside", {{1, 0, -10}, {0, 0, 1}, 10}, one, {10, 11, true}},
        {"box behind the start", {{1, 0, -10}, {0, 0, 1}, 12}, one, {}},
        {"pointing away", {{1, 0, -10}, {0, 0, -1}, 0}, one, {}},
        {"along the barrel", {{-5, 0, 0}, {1, 0, 0}, 0}, one, {5, 7, true}},
        {"scaled units", {{-5, 0, 0}, {1, 0, 0}, 0}, {10, 4, 4}, {5, 25, true}},
        {"scaled across", {{1, 0, -10}, {0, 0, 1}, 0}, {10, 4, 4}, {6, 14, true}},
        {"grazing an edge", {{0, -1, -10}, {0, 0, 1}, 0}, one, {9, 11, true}},
        {"zero scale", {{1, 0, -10}, {0, 0, 1}, 0}, {1, 1, 0}, {}},
        {"non-finite origin", {{inf, 0, -10}, {0, 0, 1}, 0}, one, {}},
    };
    for (const Case& c : cases) {
        const BoxHit hit = intersectBox(c.ray, at, c.scale, unit);
        EXPECT_EQ(hit.hit, c.expected.hit) << c.name;
        EXPECT_DOUBLE_EQ(hit.near, c.expected.near) << c.name;
        EXPECT_DOUBLE_EQ(hit.far, c.expected.far) << c.name;
    }
}

TEST(IntersectBox, FollowsARotatedPose) {
    // The barrel points up the image from (100, 0, 0): a ray along z at 5 units up the
    // barrel crosses the box's depth; 2 units beside the barrel it misses.
    Settings s;
    s.rotationZ = 90;
    s.center = {960.0 + 100.0 / 0.75, 540.0};  // 2000 / 2666.67 = 0.75 world units per pixel
    const Pose3D pose(s);
    const Box3D box{{0, -1, -1}, {10, 1, 1}};
    const BoxHit hit = intersectBox({{pose.origin.x, pose.origin.y + 5, -100}, {0, 0, 1}, 0}, pose, {1, 1, 1}, box);
    EXPECT_TRUE(hit.hit);
    // The ray starts at z = -100 and the box is 1 deep on either side of the pose: 100 - 1 and 100
    // + 1.
    EXPECT_NEAR(hit.near, 99.0, 1e-9);
    EXPECT_NEAR(hit.far, 101.0, 1e-9);
    const BoxHit miss =
        intersectBox({{pose.origin.x + 2, pose.origin.y + 5, -100}, {0, 0, 1}, 0}, pose, {1, 1, 1}, box);
    EXPECT_FALSE(miss.hit);
}

TEST(IntersectBox, CameraRayThroughTheMuzzleEntersTheFlameBox) {
    const Settings s;
    const Camera camera(s);
    const Pose3D pose(s);
    const double length = 240.0;
    // Ten pixels are 7.5 world units. To the right of the muzzle that falls within the 240 units
    // of the box; to the left it lies before the start of the box at 0, so the second ray misses.
    const BoxHit hit = intersectBox(camera.ray(960.0 + 10.0, 540.0), pose, {length, 0.1 * length, 0.1 * length},
                                    Box3D{{0, -1, -1}, {1, 1, 1}});
    ASSERT_TRUE(hit.hit);
    // The focus plane is 2000 units from the camera and cuts through the middle of the box, so the
    // entry lies before it and the exit behind.
    EXPECT_LT(hit.near, 2000.0);
    EXPECT_GT(hit.far, 2000.0);
    EXPECT_FALSE(intersectBox(camera.ray(960.0 - 10.0, 540.0), pose, {length, 0.1 * length, 0.1 * length},
                              Box3D{{0, -1, -1}, {1, 1, 1}})
                     .hit);
}

}  // namespace torvane
