#include "model/placement.h"
#include "model/settings.h"

#include <gtest/gtest.h>

namespace torvane {

namespace {

// A record whose placement differs from the defaults in every field.
Settings moved() {
    Settings s;
    s.center = {101.0, 202.0};
    s.rotation = 3.0;
    s.size = 4.0;
    s.width = 5.0;
    s.offsetX = 6.0;
    s.offsetY = 7.0;
    s.positionX = 8.0;
    s.positionY = 9.0;
    s.positionZ = 10.0;
    s.rotationX = 11.0;
    s.rotationY = 12.0;
    s.rotationZ = 13.0;
    s.offsetZ = 14.0;
    return s;
}

}  // namespace

TEST(Placement, ApplyCarriesEveryPlacementFieldAndNothingElse) {
    // Differing only in placement, the two records match once it is applied:
    // a field left out of the record or of apply would keep them apart.
    Settings s;
    applyPlacement(s, placementOf(moved()));
    EXPECT_EQ(s, moved());

    Settings other;
    other.focalLength = 85.0;
    other.cameraDistance = 500.0;
    other.jets = 0.3;
    other.projectExtent = {640.0, 480.0};
    applyPlacement(other, placementOf(moved()));
    EXPECT_EQ(placementOf(other), placementOf(moved()));
    EXPECT_EQ(other.focalLength, 85.0);
    EXPECT_EQ(other.cameraDistance, 500.0);
    EXPECT_EQ(other.jets, 0.3);
    EXPECT_EQ(other.projectExtent.width, 640.0);
}

TEST(Placement, CarriedCorrectionShiftsPointAndHeadingsAndScalesSize) {
    Placement before = placementOf(Settings{});
    Placement after = before;
    after.center = {before.center.x + 12.5, before.center.y - 4.0};
    after.rotation = before.rotation + 20.0;
    after.rotationZ = before.rotationZ - 15.0;
    after.size = before.size * 1.5;

    Settings s = moved();
    carryCorrection(s, before, after);
    EXPECT_EQ(s.center.x, 101.0 + 12.5);
    EXPECT_EQ(s.center.y, 202.0 - 4.0);
    EXPECT_EQ(s.rotation, 3.0 + 20.0);
    EXPECT_EQ(s.rotationZ, 13.0 - 15.0);
    EXPECT_EQ(s.size, 4.0 * 1.5);
    // Tracking corrects only those: the 3D offsets and tilt stay as keyed.
    EXPECT_EQ(s.positionX, 8.0);
    EXPECT_EQ(s.rotationX, 11.0);
    EXPECT_EQ(s.width, 5.0);

    // No correction leaves the record as it was.
    Settings unchanged = moved();
    carryCorrection(unchanged, before, before);
    EXPECT_EQ(unchanged, moved());
}

}  // namespace torvane
