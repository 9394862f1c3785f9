/*
 * Renders synthetic frames with a known motion, runs trackPlacement on them and compares the
 * changed Settings with that motion. footage turns a pixel index into a canonical point, undoes
 * the motion to find the scene point and reads the texture there; shiftedFootage and rgbaFrame
 * build on it. The grey overload takes images with their grids, the RGBA overload takes buffers
 * and converts them first. Since trackPlacement changes the Settings in place, each run needs a
 * new Settings, compared with an untouched copy or the defaults.
 */
#include "tracking/placement_tracking.h"
#include "base/cancelled.h"

#include "tests/tracking/synthetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace torvane {
namespace {

using testing::makeImage;
using testing::texture;

// A frame of footage: the canonical scene, seen through `motion`'s inverse
// (which maps a canonical point of this frame to the scene point it shows),
// rendered into an image of the given grid and size.
template <class Inverse>
GrayImage footage(const PixelGrid& grid, int32_t width, int32_t height, Inverse inverse) {
    // Rendering runs backwards, from pixel to scene, so every pixel gets an exact texture value
    // and no resampling error enters the frame.
    return makeImage(width, height, [&](double i, double j) {
        const Point scene = inverse(pixelToCanonical(grid, {i, j}));
        return texture(scene.x, scene.y);
    });
}

GrayImage shiftedFootage(const PixelGrid& grid, int32_t width, int32_t height, Point shift) {
    // Moving the picture by +shift means reading the scene at p - shift: with a shift of (12, 0),
    // the scene point (200, 150) shows up at (212, 150).
    return footage(grid, width, height, [&](Point p) { return Point{p.x - shift.x, p.y - shift.y}; });
}

Settings trackedSettings(int32_t tracking, int32_t projection) {
    Settings s;
    s.tracking = tracking;
    s.projection = projection;
    // In canonical pixels. It has to exceed the motions that are meant to be found; the largest is
    // the rear anchor's in the rotation test, about 19 pixels.
    s.searchRadius = 40.0;
    return s;
}

// Muzzle and rear anchor in canonical coordinates, 90 pixels apart on a level line, so the
// reference barrel has angle 0 and length 90.
const Point kCenter{200.0, 150.0};
const Point kRear{110.0, 150.0};

TEST(TrackPlacement, TranslationMovesTheCenter) {
    struct Case {
        const char* name;
        PixelGrid grid;
        int32_t width, height;
        int32_t projection;
        double positionZ;
        Point shift;
        Point expected;
        double tolerance;                          // canonical pixels
        int32_t referenceX1 = 0, referenceY1 = 0;  // the reference image's bounds origin, relative to the current's
    };
    // Shifts and expectations are canonical, whatever the grid. At half scale -9.5 is -4.75 image
    // pixels, and with pixels twice as wide 14 is 7, hence the looser tolerance there. In
    // perspective at depth 1000 the factor is (2000 + 1000) / 2000 = 1.5, which turns 12 into 18.
    const Case cases[] = {
        {"legacy", {1.0, 1.0, 1.0, 0, 0}, 400, 300, 0, 0.0, {12.0, 0.0}, {12.0, 0.0}, 0.1},
        {"orthographic", {1.0, 1.0, 1.0, 0, 0}, 400, 300, 1, 0.0, {12.0, 0.0}, {12.0, 0.0}, 0.1},
        {"perspective at depth", {1.0, 1.0, 1.0, 0, 0}, 400, 300, 2, 1000.0, {12.0, 0.0}, {18.0, 0.0}, 0.15},
        {"subpixel", {1.0, 1.0, 1.0, 0, 0}, 400, 300, 0, 0.0, {-7.3, 5.6}, {-7.3, 5.6}, 0.15},
        {"half scale", {0.5, 0.5, 1.0, 0, 0}, 200, 150, 0, 0.0, {-9.5, 7.0}, {-9.5, 7.0}, 0.3},
        {"wide pixels", {1.0, 1.0, 2.0, 0, 0}, 200, 300, 0, 0.0, {14.0, -6.0}, {14.0, -6.0}, 0.3},
        {"half scale, narrow pixels, offset bounds",
         {0.5, 0.5, 0.9, -20, 10},
         230,
         150,
         1,
         0.0,
         {8.0, 11.0},
         {8.0, 11.0},
         0.3},
        {"reference bounds elsewhere", {1.0, 1.0, 1.0, 0, 0}, 400, 300, 0, 0.0, {12.0, 0.0}, {12.0, 0.0}, 0.1, -60, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = trackedSettings(1, c.projection);
        s.positionZ = c.positionZ;
        s.center = {900.0, 400.0};  // the frame's own (keyed) centre: the correction adds to it
        const Settings untracked = s;
        // The two images may have different bounds, and the anchors must be looked up through each
        // image's own grid. In the last case the muzzle (200, 150) is pixel (259.5, 104.5) of the
        // reference but (199.5, 149.5) on the current grid; mixing the grids up would add that
        // difference to the shift.
        PixelGrid referenceGrid = c.grid;
        referenceGrid.x1 += c.referenceX1;
        referenceGrid.y1 += c.referenceY1;
        const GrayImage reference = shiftedFootage(referenceGrid, c.width, c.height, {0.0, 0.0});
        const GrayImage current = shiftedFootage(c.grid, c.width, c.height, c.shift);
        EXPECT_EQ(trackPlacement(s, kCenter, kRear, reference, referenceGrid, current, c.grid).status, 1);
        EXPECT_NEAR(s.center.x - untracked.center.x, c.expected.x, c.tolerance);
        EXPECT_NEAR(s.center.y - untracked.center.y, c.expected.y, c.tolerance);
        // Mode 1 corrects the position alone, so angle and size must stay exactly equal, not
        // merely close.
        EXPECT_EQ(s.rotation, untracked.rotation);
        EXPECT_EQ(s.rotationZ, untracked.rotationZ);
        EXPECT_EQ(s.size, untracked.size);
    }
}

TEST(TrackPlacement, RotationAndScaleAboutTheMuzzle) {
    const PixelGrid grid;
    const double turn = 10.0 * 0.017453292519943295, grow = 1.1;
    // The footage turned by 10 degrees and enlarged by 10 % about the muzzle.
    const auto inverse = [&](Point p) {
        // Undoes the enlargement, then turns back by 10 degrees. Seen forwards, the rear anchor
        // goes from (-90, 0) to about (-97.5, -17.2) relative to the muzzle: length 99, turned by
        // 10 degrees.
        const double x = (p.x - kCenter.x) / grow, y = (p.y - kCenter.y) / grow;
        return Point{kCenter.x + x * std::cos(turn) + y * std::sin(turn),
                     kCenter.y - x * std::sin(turn) + y * std::cos(turn)};
    };
    const GrayImage reference = shiftedFootage(grid, 400, 300, {0.0, 0.0});
    const GrayImage current = footage(grid, 400, 300, inverse);
    for (int32_t projection : {0, 1}) {
        SCOPED_TRACE(projection);
        Settings s = trackedSettings(2, projection);
        const Settings untracked = s;
        EXPECT_EQ(trackPlacement(s, kCenter, kRear, reference, grid, current, grid).status, 1);
        // The patches only translate, so the turned and enlarged texture pulls
        // each match by up to about a pixel.
        EXPECT_NEAR(s.center.x, untracked.center.x, 1.0);
        EXPECT_NEAR(s.center.y, untracked.center.y, 1.0);
        // The legacy projection keeps its angle in `rotation`, the others in `rotationZ`, and the
        // unused one must stay 0. An anchor error of one pixel across the 99-pixel barrel is about
        // 0.58 degrees, which the tolerance allows for.
        EXPECT_NEAR(projection == 0 ? s.rotation : s.rotationZ, 10.0, 0.7);
        EXPECT_EQ(projection == 0 ? s.rotationZ : s.rotation, 0.0);
        EXPECT_NEAR(s.size / untracked.size, 1.1, 0.01);
    }
}

TEST(TrackPlacement, ReportsWhatCouldNotBeApplied) {
    const PixelGrid grid;
    const GrayImage reference = shiftedFootage(grid, 400, 300, {0.0, 0.0});
    const GrayImage moved = shiftedFootage(grid, 400, 300, {5.0, 3.0});
    // Texture only left of x = 150: a rear anchor there, a muzzle on flat grey.
    const GrayImage halfFlat = makeImage(400, 300, [](double x, double y) { return x < 150.0 ? texture(x, y) : 0.5; });
    // Periods of 8 and 11 pixels repeat many times within a search radius of 40, so several places
    // match equally well and none can be trusted.
    const GrayImage stripes = makeImage(
        400, 300, [](double x, double y) { return std::sin(x * 2.0 * M_PI / 8.0) + std::sin(y * 2.0 * M_PI / 11.0); });
    struct Case {
        const char* name;
        int32_t tracking;
        // References, to avoid copying the images; the images are locals declared above and
        // outlive the table.
        const GrayImage& reference;
        const GrayImage& current;
        Point center, rear;
        int32_t status;
        TrackingFailure failure;
    };
    using enum TrackingFailure;
    // The anchors decide which patch is flat: x = 110 lies in the texture and x = 200 in the grey,
    // so swapping them moves the failure from muzzle to rear. In the implausible case the anchors
    // are hypot(0.6, 0.4) = 0.72 pixels apart, too short a barrel to give an angle or a scale.
    const Case cases[] = {
        {"manual", 0, reference, moved, kCenter, kRear, 0, None},
        {"repeating texture", 1, stripes, stripes, kCenter, kRear, -1, Muzzle},
        {"flat muzzle patch", 2, halfFlat, halfFlat, kCenter, kRear, -1, Muzzle},
        {"flat rear patch", 2, halfFlat, halfFlat, kRear, kCenter, -1, Rear},
        {"rear within a pixel of the muzzle", 2, reference, moved, kCenter, {200.6, 150.4}, -1, Implausible},
        {"muzzle outside the frame", 1, reference, moved, {-50.0, 150.0}, kRear, -1, Muzzle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = trackedSettings(c.tracking, 0);
        int aborts = 0;
        const TrackingCorrection t = trackPlacement(s, c.center, c.rear, c.reference, grid, c.current, grid, [&] {
            ++aborts;
            return false;
        });
        EXPECT_EQ(t.status, c.status);
        EXPECT_EQ(t.failure, c.failure);
        // Neither manual mode nor a failure may leave a partial correction, even when the muzzle
        // was found and the rear was not.
        EXPECT_EQ(s.center, Settings{}.center);
        EXPECT_EQ(s.rotation, 0.0);
        EXPECT_EQ(s.size, Settings{}.size);
        if (c.tracking == 0) {
            // Manual mode returns before any search, so the abort callback is not asked at all.
            EXPECT_EQ(aborts, 0);
        }
    }
}

TEST(TrackPlacement, ReferenceFrameItselfKeepsThePlacement) {
    // Times count as the same frame within a small tolerance that lies between 5e-7 and 1e-5.
    EXPECT_TRUE(isReferenceFrame(10.0, 10.0));
    EXPECT_TRUE(isReferenceFrame(10.0, 10.0 + 5e-7));
    EXPECT_FALSE(isReferenceFrame(10.0, 10.00001));
    // Tracked against itself, the muzzle does not move and the barrel neither turns nor grows.
    const PixelGrid grid;
    const GrayImage reference = shiftedFootage(grid, 400, 300, {0.0, 0.0});
    Settings s = trackedSettings(2, 0);
    EXPECT_EQ(trackPlacement(s, kCenter, kRear, reference, grid, reference, grid).status, 1);
    // The match is refined below a pixel, so a still image may give a tiny offset, not exactly
    // zero.
    EXPECT_NEAR(s.center.x, Settings{}.center.x, 0.05);
    EXPECT_NEAR(s.center.y, Settings{}.center.y, 0.05);
    EXPECT_NEAR(s.rotation, 0.0, 0.05);
    EXPECT_NEAR(s.size, Settings{}.size, 0.1);
}

// RGBA frames in memory, as a host delivers them: unpremultiplied float with
// partial alpha, bounds not at the origin.
struct RgbaFrame {
    // Owns the pixels that `buffer` points into. Moving the frame keeps the pointer valid, but a
    // copy's buffer would still point into the original's vector.
    std::vector<float> data;
    PixelBuffer buffer;
};

RgbaFrame rgbaFrame(const PixelGrid& grid, int32_t width, int32_t height, Point shift) {
    const GrayImage grey = shiftedFootage(grid, width, height, shift);
    RgbaFrame f;
    f.data.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int32_t j = 0; j < height; ++j) {
        for (int32_t i = 0; i < width; ++i) {
            float* p = &f.data[(static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)) * 4];
            // Equal channels keep the texture as luminance, and the constant alpha of 0.5 is
            // multiplied in on reading and divided out again for the grey.
            p[0] = p[1] = p[2] = grey.at(i, j);
            p[3] = 0.5f;
        }
    }
    // The bounds come from the grid the pixels were rendered with. If they differed, the anchors
    // would be looked up at the wrong pixels.
    f.buffer =
        PixelBuffer{f.data.data(), grid.x1, grid.y1, grid.x1 + width, grid.y1 + height, width * 16, 4, 4, true, false};
    return f;
}

TEST(TrackPlacement, TracksRgbaSourceFrames) {
    const PixelGrid grid{1.0, 1.0, 1.0, -8, 4};
    const RgbaFrame reference = rgbaFrame(grid, 400, 300, {0.0, 0.0});
    const RgbaFrame current = rgbaFrame(grid, 400, 300, {6.0, -3.0});
    Settings s = trackedSettings(1, 0);
    // The three factors repeat the first three values of `grid`; the bounds origin (-8, 4) reaches
    // the tracker through the buffers.
    EXPECT_EQ(trackPlacement(s, kCenter, kRear, reference.buffer, current.buffer, 1.0, 1.0, 1.0).status, 1);
    EXPECT_NEAR(s.center.x, Settings{}.center.x + 6.0, 0.1);
    EXPECT_NEAR(s.center.y, Settings{}.center.y - 3.0, 0.1);
}

TEST(TrackPlacement, AbortStopsTheConversionAndTheSearch) {
    const PixelGrid grid;
    const RgbaFrame reference = rgbaFrame(grid, 400, 300, {0.0, 0.0});
    const RgbaFrame current = rgbaFrame(grid, 400, 300, {6.0, -3.0});
    // 300 rows per grey conversion, then the muzzle search rows.
    for (int stopAt : {1, 450, 650}) {
        SCOPED_TRACE(stopAt);
        Settings s = trackedSettings(1, 0);
        int calls = 0;
        EXPECT_THROW(trackPlacement(s, kCenter, kRear, reference.buffer, current.buffer, 1.0, 1.0, 1.0,
                                    [&] { return ++calls == stopAt; }),
                     Cancelled);
        // No further call follows the one that answered true, and the placement is still untouched
        // when Cancelled arrives.
        EXPECT_EQ(calls, stopAt);
        EXPECT_EQ(s.center, Settings{}.center);
    }
}

}  // namespace
}  // namespace torvane
