#include "tracking/pixel_grid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace torvane {
namespace {

TEST(PixelGrid, MapsCanonicalPointsToPixelIndices) {
    const PixelGrid full;
    EXPECT_EQ(canonicalToPixel(full, {0.5, 0.5}), (Point{0.0, 0.0}));
    const PixelGrid half{0.5, 0.5, 2.0, 10, -4};
    // x: 100 * 0.5 / 2 - 10 - 0.5; y: 50 * 0.5 + 4 - 0.5
    EXPECT_EQ(canonicalToPixel(half, {100.0, 50.0}), (Point{14.5, 28.5}));
    EXPECT_EQ(pixelToCanonical(half, {14.5, 28.5}), (Point{100.0, 50.0}));
    // The canonical centre of pixel (i, j) of bounds origin 0.
    const PixelGrid wide{1.0, 1.0, 1.5, 0, 0};
    EXPECT_EQ(pixelToCanonical(wide, {3.0, 2.0}), (Point{3.5 * 1.5, 2.5}));
}

TEST(PixelGrid, RadiiFollowTheSmallerScale) {
    struct Case {
        PixelGrid grid;
        double patch, search;
        int32_t wantPatch, wantSearch;
    };
    const Case cases[] = {
        {{1.0, 1.0, 1.0, 0, 0}, 10.0, 80.0, 10, 80},
        {{0.5, 0.5, 1.0, 0, 0}, 10.0, 80.0, 5, 40},
        {{1.0, 1.0, 2.0, 0, 0}, 10.0, 80.0, 5, 40},   // wide pixels: x per canonical pixel is 0.5
        {{1.0, 0.25, 1.0, 0, 0}, 10.0, 80.0, 3, 20},  // 2.5 rounds down, then at least 3
        {{0.01, 0.01, 1.0, 0, 0}, 10.0, 80.0, 3, 1},
        {{1.0, 1.0, 1.0, 0, 0}, 10.9, 80.9, 10, 80},  // integer part
        {{1.0, 1.0, 1.0, 0, 0}, std::nan(""), 1e300, 3, 1000000},
    };
    for (const Case& c : cases) {
        const TrackRadii r = trackRadii(c.grid, c.patch, c.search);
        EXPECT_EQ(r.patch, c.wantPatch);
        EXPECT_EQ(r.search, c.wantSearch);
    }
}

}  // namespace
}  // namespace torvane
