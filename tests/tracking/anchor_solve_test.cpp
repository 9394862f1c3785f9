#include "tracking/anchor_solve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/space3d.h"

namespace torvane {
namespace {

TEST(BarrelMotion, SolvesRotationAndScaleWithinItsLimits) {
    struct Case {
        Point trackedCenter, trackedRear;
        bool plausible;
        double rotation, ratio;
    };
    // Reference barrel: rear (0, 0) to muzzle (100, 0).
    const Case cases[] = {
        {{100.0, 0.0}, {0.0, 0.0}, true, 0.0, 1.0},      {{0.0, 50.0}, {0.0, 0.0}, true, 90.0, 0.5},
        {{10.0, 10.0}, {10.0, 400.0}, true, -90.0, 3.9}, {{400.0, 0.0}, {0.0, 0.0}, false, 0.0, 1.0},  // ratio 4
        {{25.0, 0.0}, {0.0, 0.0}, false, 0.0, 1.0},                                                    // ratio 0.25
        {{1.0, 0.0}, {0.0, 0.0}, false, 0.0, 1.0},  // anchors one canonical pixel apart
    };
    for (const Case& c : cases) {
        const BarrelMotion m = barrelMotion({100.0, 0.0}, {0.0, 0.0}, c.trackedCenter, c.trackedRear);
        EXPECT_EQ(m.plausible, c.plausible);
        EXPECT_DOUBLE_EQ(m.rotationChange, c.rotation);
        EXPECT_DOUBLE_EQ(m.scaleRatio, c.ratio);
    }
    EXPECT_FALSE(barrelMotion({0.5, 0.0}, {0.0, 0.0}, {100.0, 0.0}, {0.0, 0.0}).plausible);
}

TEST(BarrelMotion, RotationIsNotWrappedIntoAHalfTurn) {
    // From 170 degrees to -170 degrees: -340, not +20.
    const double a = 170.0 * 0.017453292519943295, b = -170.0 * 0.017453292519943295;
    const BarrelMotion m = barrelMotion({100.0 * std::cos(a), 100.0 * std::sin(a)}, {0.0, 0.0},
                                        {100.0 * std::cos(b), 100.0 * std::sin(b)}, {0.0, 0.0});
    EXPECT_NEAR(m.rotationChange, -340.0, 1e-9);
}

TEST(TrackingDepthFactor, CarriesScreenMotionToTheEmitterDepth) {
    Settings s;
    s.projection = 2;
    EXPECT_EQ(trackingDepthFactor(s), 1.0);
    s.positionZ = 1000.0;
    EXPECT_EQ(trackingDepthFactor(s), 1.5);
    s.positionZ = -1999.5;  // closer than the near clip: held at nearClip / cameraDistance
    EXPECT_EQ(trackingDepthFactor(s), 1.0 / 2000.0);
    s.positionZ = 0.0;
    s.rotationY = 90.0;  // barrel toward the camera: the muzzle offset sits 100 nearer
    s.offsetX = 100.0;
    EXPECT_DOUBLE_EQ(trackingDepthFactor(s), 0.95);
    s.projection = 1;
    EXPECT_EQ(trackingDepthFactor(s), 1.0);
    s.projection = 0;
    EXPECT_EQ(trackingDepthFactor(s), 1.0);
}

TEST(TrackingDepthFactor, UsesTheDepthOfThePosedMuzzle) {
    // The muzzle offsets move the origin in depth along the turned local axes.
    const struct {
        double rotationX, rotationY, offsetX, offsetY, offsetZ;
        double factor;
    } cases[] = {
        {0.0, 0.0, 0.0, 0.0, 100.0, 1.05},       // axisZ points away from the camera
        {90.0, 0.0, 0.0, 100.0, 0.0, 1.05},      // barrel roll turns axisY into depth
        {-90.0, 0.0, 0.0, 0.0, 100.0, 1.0},      // ... and axisZ out of it
        {30.0, -40.0, 50.0, -70.0, 120.0, 0.0},  // anything: the z of the pose's origin
    };
    for (const auto& c : cases) {
        Settings s;
        s.projection = 2;
        s.positionZ = 300.0;
        s.rotationX = c.rotationX;
        s.rotationY = c.rotationY;
        s.offsetX = c.offsetX;
        s.offsetY = c.offsetY;
        s.offsetZ = c.offsetZ;
        const double z = Pose3D(s).origin.z;
        EXPECT_EQ(trackingDepthFactor(s), std::max(s.cameraDistance + z, s.nearClip) / s.cameraDistance);
        if (c.factor != 0.0) {
            EXPECT_NEAR(trackingDepthFactor(s), c.factor + 300.0 / 2000.0, 1e-12);
        }
    }
}

TrackResult accepted(Point position) { return TrackResult{position, 0.99, true}; }

TEST(SolveTracking, StatusFollowsTheResults) {
    const PixelGrid grid;
    const Point center{100.5, 50.5}, rear{0.5, 50.5};
    const TrackResult muzzle = accepted({110.0, 50.0});  // pixel index: canonical (110.5, 50.5)
    const TrackResult rejected{{110.0, 50.0}, 0.5, false};
    struct Case {
        int32_t tracking;
        TrackResult muzzle;
        std::optional<TrackResult> rear;
        int32_t status;
    };
    const Case cases[] = {
        {0, muzzle, std::nullopt, 0},
        {1, muzzle, std::nullopt, 1},
        {1, rejected, std::nullopt, -1},
        {2, muzzle, std::nullopt, -1},
        {2, muzzle, rejected, -1},
        {2, muzzle, accepted({10.0, 50.0}), 1},
        {2, muzzle, accepted({109.6, 50.0}), -1},  // anchors closer than a canonical pixel
    };
    for (const Case& c : cases) {
        Settings s;
        s.tracking = c.tracking;
        const TrackingCorrection t = solveTracking(s, center, rear, c.muzzle, c.rear, grid);
        EXPECT_EQ(t.status, c.status);
        if (t.status == 1) {
            EXPECT_EQ(t.centerShift, (Point{10.0, 0.0}));
        }
    }
}

TEST(SolveTracking, AppliesRotationToTheModesOwnAngle) {
    const PixelGrid grid;
    for (int32_t projection : {0, 1, 2}) {
        Settings s;
        s.tracking = 2;
        s.projection = projection;
        // Muzzle fixed at canonical (100.5, 50.5); the rear swings from (0.5, 50.5) to a quarter turn below, twice as
        // far.
        const TrackingCorrection t =
            solveTracking(s, {100.5, 50.5}, {0.5, 50.5}, accepted({100.0, 50.0}), accepted({100.0, -150.0}), grid);
        ASSERT_EQ(t.status, 1);
        applyTracking(s, t);
        EXPECT_EQ(s.center, (Point{960.0, 540.0}));
        EXPECT_DOUBLE_EQ(projection == 0 ? s.rotation : s.rotationZ, 90.0);
        EXPECT_EQ(projection == 0 ? s.rotationZ : s.rotation, 0.0);
        EXPECT_DOUBLE_EQ(s.size, 480.0);
    }
}

TEST(SolveTracking, NeverWritesInfinitiesIntoThePlacement) {
    Settings s;
    s.tracking = 1;
    s.cameraDistance = 0.0;  // not reachable through the parameters, whose minimum is 10
    const TrackingCorrection t =
        solveTracking(s, {100.5, 50.5}, {0.5, 50.5}, accepted({110.0, 50.0}), std::nullopt, PixelGrid{});
    EXPECT_EQ(t.status, -1);
    applyTracking(s, t);
    EXPECT_EQ(s.center, Settings{}.center);
}

}  // namespace
}  // namespace torvane
