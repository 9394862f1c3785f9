#include <gtest/gtest.h>

#include <cmath>

#include "ofx/guides.h"
#include "render/camera.h"
#include "render/space3d.h"

namespace torvane {
namespace {

constexpr Pixel kBlank{0.25f, 0.25f, 0.25f, 0.5f};
constexpr Pixel kGreen{0.0f, 1.0f, 0.0f, 1.0f};
constexpr Pixel kBlue{0.0f, 0.4f, 1.0f, 1.0f};
constexpr Pixel kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr Pixel kAxisX{1.0f, 0.06f, 0.03f, 1.0f};
constexpr Pixel kAxisY{0.05f, 1.0f, 0.12f, 1.0f};
constexpr Pixel kAxisZ{0.08f, 0.35f, 1.0f, 1.0f};

Settings legacyWithDiagnostics() {
    Settings s;
    s.projection = 0;
    s.diagnostics = 1;
    s.center = {500.0, 300.0};
    return s;
}

// The guide colour of output pixel (column, row) at a render scale.
Pixel at(const Guides& guides, int column, int row, double scale = 1.0, double aspect = 1.0) {
    Pixel p = kBlank;
    drawGuides(guides, p, (column + 0.5) * aspect / scale, (row + 0.5) / scale, column, row, scale, scale, aspect);
    return p;
}

TEST(Guides, CrossColourFollowsTheTrackingStatus) {
    EXPECT_EQ(crossColor(1), kGreen);
    EXPECT_EQ(crossColor(0), kBlue);
    EXPECT_EQ(crossColor(-1), kRed);
}

TEST(Guides, CrossIsAPlusOfNinePixelArmsAtEveryRenderScale) {
    const Guides guides = prepareGuides(legacyWithDiagnostics(), 0);
    ASSERT_TRUE(guides.anchorValid);
    for (const double scale : {1.0, 0.5}) {
        // The anchor falls on a pixel corner; pixel centres sit 0.5, 1.5, ... away.
        const int cx = static_cast<int>(500.0 * scale), cy = static_cast<int>(300.0 * scale);
        EXPECT_EQ(at(guides, cx, cy, scale), kBlue);
        EXPECT_EQ(at(guides, cx + 8, cy, scale), kBlue);      // 8.5 pixels out
        EXPECT_EQ(at(guides, cx + 9, cy, scale), kBlank);     // 9.5 pixels out
        EXPECT_EQ(at(guides, cx - 9, cy - 1, scale), kBlue);  // (8.5, 0.5)
        EXPECT_EQ(at(guides, cx, cy - 9, scale), kBlue);
        EXPECT_EQ(at(guides, cx + 1, cy + 1, scale), kBlank);  // (1.5, 1.5): off both bars
        EXPECT_EQ(at(guides, cx + 3, cy + 3, scale), kBlank);
    }
}

TEST(Guides, CrossNeedsDiagnosticsAndStaysOnTheMuzzleInLegacy) {
    Settings s = legacyWithDiagnostics();
    s.offsetX = 80.0;
    s.showAxes = 1;  // no effect in Legacy placement
    const Guides guides = prepareGuides(s, -1);
    EXPECT_EQ(guides.anchor, s.center);
    EXPECT_TRUE(guides.axes.empty());
    EXPECT_EQ(at(guides, 500, 300), kRed);
    s.diagnostics = 0;
    EXPECT_EQ(at(prepareGuides(s, 1), 500, 300), kBlank);
}

TEST(Guides, ThreeDCrossFollowsThePosedOriginWithOffsets) {
    Settings s;
    s.diagnostics = 1;
    s.offsetX = 100.0;  // along the barrel, which points right
    const Guides guides = prepareGuides(s, 1);
    const Projection expected = Camera(s).project(Pose3D(s).origin);
    ASSERT_TRUE(guides.anchorValid);
    EXPECT_EQ(guides.anchor, expected.point);
    // On the focus plane a world unit spans focalPixels / viewDistance canonical pixels.
    EXPECT_DOUBLE_EQ(guides.anchor.x, 960.0 + 100.0 * (1920.0 * 50.0 / 36.0) / 2000.0);
}

TEST(Guides, EmitterBehindTheCameraDrawsNoCrossAndOnlyTheAxisPartsInFront) {
    Settings s;
    s.diagnostics = 1;
    s.showAxes = 1;
    s.positionZ = -2010.0;  // 10 units behind the camera; the near plane lies at z = -1999
    s.rotationY = -90.0;    // barrel points away from the camera, through the near plane
    s.size = 200.0;         // axes 60 units long
    const Guides guides = prepareGuides(s, 1);
    EXPECT_FALSE(guides.anchorValid);
    ASSERT_EQ(guides.axes.size(), 1u);  // only X crosses the near plane
    EXPECT_EQ(guides.axes[0].color, (std::array<float, 4>{1.0f, 0.06f, 0.03f, 1.0f}));
    // The clipped start lies on the near plane, on the camera axis.
    const Camera camera(s);
    EXPECT_NEAR(guides.axes[0].start.x, camera.principalPoint.x, 1e-9);
    EXPECT_NEAR(guides.axes[0].start.y, camera.principalPoint.y, 1e-9);
}

TEST(Guides, AnAxisReachingBehindTheNearPlaneEndsOnIt) {
    Settings s;
    s.showAxes = 1;
    s.positionZ = -1990.0;  // 10 units in front of the camera; the near plane lies at z = -1999
    s.rotationY = 60.0;     // the barrel leans towards the camera, through the near plane
    s.size = 200.0;         // axes 60 units long
    const Guides guides = prepareGuides(s, 1);
    ASSERT_TRUE(guides.anchorValid);
    ASSERT_FALSE(guides.axes.empty());
    const Camera camera(s);
    const Pose3D pose(s);
    const Vec3 end = pose.origin + 60.0 * pose.axisX;
    ASSERT_LT(end.z, -1999.0);
    const double zNear = camera.nearDepth - camera.viewDistance;
    const Vec3 clipped = end + ((zNear - end.z) / (pose.origin.z - end.z)) * (pose.origin - end);
    const Projection a = camera.project(pose.origin), b = camera.project(clipped);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(guides.axes[0].color, (std::array<float, 4>{1.0f, 0.06f, 0.03f, 1.0f}));
    EXPECT_EQ(guides.axes[0].start, a.point);
    EXPECT_NEAR(guides.axes[0].end.x, b.point.x, 1e-6 * std::abs(b.point.x));
    EXPECT_NEAR(guides.axes[0].end.y, b.point.y, 1e-6 * std::abs(b.point.y) + 1e-9);
}

TEST(Guides, AxesAreDrawnInOrderAndAreTwoPointFourPixelsWide) {
    Settings s;
    s.projection = 1;  // orthographic: the focus plane keeps canonical scale
    s.diagnostics = 1;
    s.showAxes = 1;
    s.size = 100.0;  // axes max(30, 20) = 30 units: 40 canonical pixels at z = 0
    const Guides guides = prepareGuides(s, 0);
    ASSERT_EQ(guides.axes.size(), 3u);
    // Z points at the camera's view direction and projects to a point: it covers
    // the origin, so it wins over the cross, X and Y there.
    EXPECT_EQ(at(guides, 960, 540), kAxisZ);
    EXPECT_EQ(at(guides, 975, 540), kAxisX);  // 15.5 along X, 0.5 off
    EXPECT_EQ(at(guides, 960, 555), kAxisY);
    EXPECT_EQ(at(guides, 965, 540), kAxisX);  // the cross lies under the X axis here
    EXPECT_EQ(at(guides, 960, 541), kAxisY);
    EXPECT_EQ(at(guides, 975, 539), kAxisX);  // 0.5 below the axis line
    EXPECT_EQ(at(guides, 975, 541), kBlank);  // 1.5 above it
    EXPECT_EQ(at(guides, 999, 540), kAxisX);
    EXPECT_EQ(at(guides, 1001, 540), kBlank);  // 1.5 beyond the end at x = 1000
    // At half scale the axis is half as long but just as wide in output pixels.
    EXPECT_EQ(at(guides, 499, 270, 0.5), kAxisX);
    EXPECT_EQ(at(guides, 501, 270, 0.5), kBlank);
    EXPECT_EQ(at(guides, 490, 269, 0.5), kAxisX);
    EXPECT_EQ(at(guides, 490, 271, 0.5), kBlank);
}

}  // namespace
}  // namespace torvane
