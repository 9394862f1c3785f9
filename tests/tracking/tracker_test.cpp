#include "tracking/tracker.h"
#include "base/cancelled.h"

#include "tests/tracking/synthetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace torvane {
namespace {

using testing::makeImage;
using testing::texture;

constexpr double kMinimumConfidence = 0.7;

GrayImage textured(double shiftX = 0.0, double shiftY = 0.0) {
    return makeImage(160, 140, [&](double x, double y) { return texture(x - shiftX, y - shiftY); });
}

TEST(GrayImage, SampleIsBilinearAndExtendsTheBorder) {
    const GrayImage image(2, 2, {0.0f, 1.0f, 2.0f, 4.0f});  // row 0: 0 1, row 1: 2 4
    EXPECT_EQ(image.sample(0.0, 0.0), 0.0f);
    EXPECT_EQ(image.sample(1.0, 1.0), 4.0f);
    EXPECT_EQ(image.sample(0.5, 0.5), 1.75f);
    EXPECT_EQ(image.sample(0.25, 1.0), 2.5f);
    EXPECT_EQ(image.sample(-3.0, 7.0), 2.0f);  // clamped to (0, 1)
    EXPECT_EQ(image.sample(9.0, 0.5), 2.5f);   // clamped to x = 1
    EXPECT_EQ(image.sample(std::nan(""), 0.0), 0.0f);
    EXPECT_EQ(GrayImage().sample(0.0, 0.0), 0.0f);
}

TEST(GrayImage, LatticeSamplesEqualSingleSamples) {
    const GrayImage image = makeImage(23, 17, [](double x, double y) { return texture(x, y); });
    const std::vector<int32_t> offsets{-12, -5, -2, 0, 1, 4, 30};
    std::vector<double> out(offsets.size() * offsets.size());
    // Inside, across the borders, and at a coordinate that is not a number.
    for (const Point at : {Point{11.3, 8.6}, Point{0.25, 16.9}, Point{-4.0, 3.123456789}, Point{std::nan(""), 5.5}}) {
        image.sampleLattice(at.x, at.y, offsets, out);
        for (size_t a = 0; a < offsets.size(); ++a)
            for (size_t b = 0; b < offsets.size(); ++b)
                EXPECT_EQ(out[a * offsets.size() + b], image.sample(at.x + offsets[b], at.y + offsets[a]));
    }
    std::vector<double> small(3);
    EXPECT_THROW(image.sampleLattice(0.0, 0.0, offsets, small), std::invalid_argument);
}

TEST(GrayImage, RejectsAPixelCountThatDoesNotMatch) {
    EXPECT_THROW(GrayImage(3, 2, std::vector<float>(5)), std::invalid_argument);
}

TEST(Track, IdenticalImagesMatchInPlace) {
    const GrayImage image = textured();
    const Point at{80.0, 70.0};
    const TrackResult r = track(image, image, at, at, 10, 20, kMinimumConfidence);
    EXPECT_NEAR(r.confidence, 1.0, 1e-12);
    EXPECT_NEAR(r.position.x, at.x, 0.5);
    EXPECT_NEAR(r.position.y, at.y, 0.5);
    EXPECT_TRUE(r.accepted);
}

TEST(Track, FollowsKnownTranslations) {
    struct Case {
        double dx, dy;
        int32_t patch, search;
        double tolerance;
    };
    const Case cases[] = {
        {3.0, -2.0, 10, 20, 0.05},  // whole pixels: an exact peak, refined a little
        {-11.0, 6.0, 9, 20, 0.05},  // densest lattice
        {4.3, -7.6, 10, 20, 0.2},   // subpixel: the parabola refines it
        {17.5, 12.25, 25, 30, 0.2},
    };
    const GrayImage reference = textured();
    const Point at{80.0, 70.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "shift " << c.dx << ", " << c.dy);
        const TrackResult r = track(reference, textured(c.dx, c.dy), at, at, c.patch, c.search, kMinimumConfidence);
        EXPECT_TRUE(r.accepted);
        EXPECT_GT(r.confidence, 0.97);
        EXPECT_NEAR(r.position.x, at.x + c.dx, c.tolerance);
        EXPECT_NEAR(r.position.y, at.y + c.dy, c.tolerance);
    }
}

TEST(Track, WholePixelShiftGivesConfidenceOne) {
    const TrackResult r = track(textured(), textured(3.0, -2.0), {80.0, 70.0}, {80.0, 70.0}, 10, 20, 0.7);
    EXPECT_NEAR(r.confidence, 1.0, 1e-12);
    EXPECT_NEAR(r.position.x, 83.0, 0.5);
    EXPECT_NEAR(r.position.y, 68.0, 0.5);
}

TEST(Track, RejectsAPeakOnTheSearchBorder) {
    const int32_t search = 8;
    for (const Point shift : {Point{8.0, 0.0}, Point{0.0, -8.0}}) {
        const TrackResult r =
            track(textured(), textured(shift.x, shift.y), {80.0, 70.0}, {80.0, 70.0}, 10, search, 0.7);
        EXPECT_NEAR(r.confidence, 1.0, 1e-12);
        EXPECT_FALSE(r.accepted);
    }
    // One pixel inside the border it is accepted.
    EXPECT_TRUE(track(textured(), textured(7.0, 0.0), {80.0, 70.0}, {80.0, 70.0}, 10, search, 0.7).accepted);
    // A peak beyond the window: the parabola through the rising scores at the
    // border is held to half a pixel past it.
    const TrackResult beyond = track(textured(), textured(9.0, 0.0), {80.0, 70.0}, {80.0, 70.0}, 10, search, 0.7);
    EXPECT_FALSE(beyond.accepted);
    EXPECT_EQ(beyond.position.x, 80.0 + search + 0.5);
}

TEST(Track, AmbiguityCountsOnlyScoresOutsideTheFiveByFiveBlock) {
    // Broad features still correlate highly a few pixels away from the peak.
    // Of two identical frames, the runner-up is the best score at Chebyshev
    // distance 3 or more, and the peak must lead it by more than 0.025.
    const struct {
        double featureSize;
        bool accepted;
        const char* what;
    } cases[] = {
        {19.0, true, "0.985 at distance 2 is ignored; 0.968 at distance 3 trails by 0.032"},
        {28.0, false, "0.980 at distance 3 trails by only 0.020 (0.968 from distance 4 on)"},
    };
    for (const auto& c : cases) {
        const GrayImage image = makeImage(
            200, 200, [&](double x, double y) { return texture(x * 9.0 / c.featureSize, y * 9.0 / c.featureSize); });
        const TrackResult r = track(image, image, {100.0, 100.0}, {100.0, 100.0}, 10, 6, 0.7);
        EXPECT_NEAR(r.confidence, 1.0, 1e-12) << c.what;
        EXPECT_EQ(r.accepted, c.accepted) << c.what;
    }
}

TEST(Track, PatchIsSampledOnASparseLattice) {
    // The current frame equals the reference on the patch lattice only and is
    // noise everywhere else, so only the exact lattice scores a perfect match.
    // The control radius samples a denser or wider lattice and sees the noise.
    const struct {
        int32_t patchRadius;   // as asked
        int32_t radius, step;  // as sampled
        int32_t control;
    } cases[] = {{2, 3, 1, 4}, {14, 14, 2, 15}, {100, 40, 8, 39}};
    const Point at{150.0, 150.0};
    const GrayImage reference = makeImage(300, 300, [](double x, double y) { return texture(x, y); });
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "patch radius " << c.patchRadius);
        const auto onLattice = [&](double offset) {
            const int32_t d = static_cast<int32_t>(offset);
            return std::abs(d) <= c.radius && (d + c.radius) % c.step == 0;
        };
        const GrayImage current = makeImage(300, 300, [&](double x, double y) {
            if (onLattice(x - at.x) && onLattice(y - at.y)) return texture(x, y);
            return 5.0 * testing::latticeValue(static_cast<int32_t>(x), static_cast<int32_t>(y));
        });
        EXPECT_NEAR(track(reference, current, at, at, c.patchRadius, 2, 0.7).confidence, 1.0, 1e-12);
        EXPECT_LT(track(reference, current, at, at, c.control, 2, 0.7).confidence, 0.99);
    }
}

TEST(Track, FaintTextureStillTracks) {
    // Grey levels varying by about 1e-4 around 0.5 still carry a template.
    const auto faint = [](double shiftX, double shiftY) {
        return makeImage(160, 140, [=](double x, double y) { return 0.5 + 1e-4 * texture(x - shiftX, y - shiftY); });
    };
    const TrackResult r = track(faint(0.0, 0.0), faint(3.0, -2.0), {80.0, 70.0}, {80.0, 70.0}, 10, 20, 0.7);
    EXPECT_TRUE(r.accepted);
    EXPECT_GT(r.confidence, 0.999);
    EXPECT_NEAR(r.position.x, 83.0, 0.5);
    EXPECT_NEAR(r.position.y, 68.0, 0.5);
}

TEST(Track, RejectsARepeatingPattern) {
    // Periods of 8 and 11 pixels, shorter than the search radius: several equal peaks.
    const auto stripes = [](double x, double y) {
        return std::sin(x * 2.0 * M_PI / 8.0) + std::sin(y * 2.0 * M_PI / 11.0);
    };
    const GrayImage image = makeImage(160, 140, stripes);
    const TrackResult r = track(image, image, {80.0, 70.0}, {80.0, 70.0}, 10, 20, 0.7);
    EXPECT_NEAR(r.confidence, 1.0, 1e-12);
    EXPECT_FALSE(r.accepted);
}

TEST(Track, RequiresTheMinimumConfidence) {
    const GrayImage image = textured();
    EXPECT_TRUE(track(image, image, {80.0, 70.0}, {80.0, 70.0}, 10, 20, 1.0).accepted);
    // A noisy current frame correlates below an exacting minimum.
    const GrayImage noisy = makeImage(160, 140, [](double x, double y) {
        return texture(x, y) + 0.6 * testing::latticeValue(static_cast<int32_t>(x), static_cast<int32_t>(y));
    });
    const TrackResult r = track(image, noisy, {80.0, 70.0}, {80.0, 70.0}, 10, 20, 0.99);
    EXPECT_LT(r.confidence, 0.99);
    EXPECT_FALSE(r.accepted);
}

TEST(Track, FlatReferencePatchLeavesTheStartPoint) {
    const GrayImage flat = makeImage(160, 140, [](double, double) { return 0.5; });
    const TrackResult r = track(flat, textured(), {80.0, 70.0}, {81.5, 69.0}, 10, 20, 0.7);
    EXPECT_EQ(r.position, (Point{81.5, 69.0}));
    EXPECT_EQ(r.confidence, 0.0);
    EXPECT_FALSE(r.accepted);
}

TEST(Track, FlatCurrentRegionScoresNothing) {
    const GrayImage flat = makeImage(160, 140, [](double, double) { return 0.5; });
    const TrackResult r = track(textured(), flat, {80.0, 70.0}, {80.0, 70.0}, 10, 20, 0.7);
    EXPECT_EQ(r.confidence, -2.0);
    EXPECT_EQ(r.position, (Point{80.0, 70.0}));
    EXPECT_FALSE(r.accepted);
}

TEST(Track, ReferencePatchMustLieInsideTheImage) {
    const GrayImage image = textured();
    struct Case {
        Point at;
        bool inside;
    };
    const Case cases[] = {
        {{9.5, 70.0}, false},                                  // x = r - 0.5
        {{10.0, 70.0}, true},          {{80.0, 129.0}, true},  // y + r = 139 < 140
        {{80.0, 130.0}, false},                                // y + r = 140
        {{std::nan(""), 70.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x << ", " << c.at.y);
        const TrackResult r = track(image, image, c.at, {80.0, 70.0}, 10, 4, 0.7);
        if (c.inside) {
            EXPECT_NE(r.confidence, 0.0);
        } else {
            EXPECT_EQ(r.confidence, 0.0);
            EXPECT_EQ(r.position, (Point{80.0, 70.0}));
            EXPECT_FALSE(r.accepted);
        }
    }
}

TEST(Track, CandidatesLeavingTheCurrentImageAreNotScored) {
    // Start near the left edge: displacements that push the patch out score -2
    // and cannot win, so the true match to the right is still found.
    const GrayImage reference = textured();
    const TrackResult r = track(reference, textured(5.0, 0.0), {20.0, 70.0}, {15.0, 70.0}, 10, 12, 0.7);
    EXPECT_TRUE(r.accepted);
    EXPECT_NEAR(r.position.x, 25.0, 0.05);
}

TEST(Track, RadiiAreClampedToTheirRanges) {
    const GrayImage reference = textured();
    const GrayImage current = textured(2.3, -1.4);
    const Point at{80.0, 70.0};
    const auto same = [](const TrackResult& a, const TrackResult& b) {
        EXPECT_EQ(a.position, b.position);
        EXPECT_EQ(a.confidence, b.confidence);
        EXPECT_EQ(a.accepted, b.accepted);
    };
    same(track(reference, current, at, at, 2, 6, 0.7), track(reference, current, at, at, 3, 6, 0.7));
    const GrayImage big = makeImage(300, 300, [](double x, double y) { return texture(x, y); });
    const GrayImage bigMoved = makeImage(300, 300, [](double x, double y) { return texture(x - 1.5, y); });
    same(track(big, bigMoved, {150.0, 150.0}, {150.0, 150.0}, 100, 4, 0.7),
         track(big, bigMoved, {150.0, 150.0}, {150.0, 150.0}, 40, 4, 0.7));
    same(track(reference, current, at, at, 10, 0, 0.7), track(reference, current, at, at, 10, 1, 0.7));
    same(track(reference, current, at, at, 10, -5, 0.7), track(reference, current, at, at, 10, 1, 0.7));
}

TEST(Track, AbortIsAskedOncePerSearchRow) {
    const GrayImage image = textured();
    int calls = 0;
    const auto abortAtFirstRow = [&] { return ++calls == 1; };
    EXPECT_THROW(track(image, image, {80.0, 70.0}, {80.0, 70.0}, 10, 20, 0.7, abortAtFirstRow), Cancelled);
    EXPECT_EQ(calls, 1);

    calls = 0;
    const auto never = [&] {
        ++calls;
        return false;
    };
    track(image, image, {80.0, 70.0}, {80.0, 70.0}, 10, 20, 0.7, never);
    EXPECT_EQ(calls, 41);

    // Without a template to search for, the search and its abort checks never start.
    calls = 0;
    track(image, image, {2.0, 70.0}, {80.0, 70.0}, 10, 20, 0.7, [&] {
        ++calls;
        return true;
    });
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace torvane
