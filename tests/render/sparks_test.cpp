/*
 * Tests the spark burst of a shot, computed from settings and an event without any state kept
 * between calls. sparkStates returns one entry per spark in a fixed order, including sparks that
 * are not visible, so tests can compare two bursts index by index. Most tests change one setting
 * and compare with a reference burst: count, seed, timing, motion, size, focus and clipping.
 * sparksAt does the same with a separate emitter, which matters in 3D but not in Legacy. Tests
 * that depend on the age must leave the preview timing, which freezes it.
 */
#include "render/sparks.h"

#include "render/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace torvane {
namespace {

// A single shot 30 ms after it fired: most sparks alive, some spent.
Event firedShot(double age = 0.03, int index = 0) {
    Event e;
    // The envelope of the sparks at this moment, separate from the sparks setting; either one at
    // zero empties the burst.
    e.sparks = 0.5;
    e.age = age;
    e.index = index;
    return e;
}

Settings singleShot(int projection) {
    Settings s;
    // Without this the default preview timing would ignore the event's age.
    s.timing = 1;
    s.projection = projection;
    return s;
}

// Legacy sparks without depth spread, on output pixels of `footprint` canonical units.
Settings flatSparks(double footprint, double sparkSize) {
    Settings s = singleShot(0);
    // Removes the variation in depth, so the radius depends on the footprint and spark size alone.
    s.sparkDepth = 0;
    s.pixelFootprint = footprint;
    s.sparkSize = sparkSize;
    return s;
}

int visibleCount(const std::vector<SparkState>& sparks) {
    int n = 0;
    for (const SparkState& spark : sparks) n += spark.visible ? 1 : 0;
    return n;
}

}  // namespace

TEST(Sparks, CountFollowsTheControlsAndIsCappedAt64) {
    struct Case {
        double sparksSetting, sparkCount, envelope;
        std::size_t expected;
    };
    // The count is cut down, not rounded: 14.9 gives 14 and 0.9 gives none. 100 stops at 64. A
    // setting or envelope that is not positive gives no sparks, and so does a NaN count, which has
    // no defined conversion to an integer.
    const Case cases[] = {
        {0.2, 14.0, 0.5, 14}, {0.0, 14.0, 0.5, 0},  {-1.0, 14.0, 0.5, 0},
        {0.2, 0.9, 0.5, 0},   {0.2, 14.0, 0.0, 0},  {0.2, 100.0, 0.5, 64},
        {0.2, 14.9, 0.5, 14}, {0.2, 64.0, 0.5, 64}, {0.2, std::nan(""), 0.5, 0},
    };
    for (const Case& c : cases) {
        Settings s = singleShot(0);
        s.sparks = c.sparksSetting;
        s.sparkCount = c.sparkCount;
        Event e = firedShot();
        e.sparks = c.envelope;
        EXPECT_EQ(sparkStates(s, e).size(), c.expected) << c.sparksSetting << " " << c.sparkCount << " " << c.envelope;
    }
}

TEST(Sparks, BitIdenticalOnEveryCallAndThread) {
    Settings s;
    s.sparkCount = 64;
    const Event e = firedShot(0.02, 3);
    const std::vector<SparkState> reference = sparkStates(s, e);
    // Ensures that the comparisons below cover a full burst of moving sparks and not a list of
    // blank entries.
    EXPECT_EQ(visibleCount(reference), 64);
    EXPECT_EQ(sparkStates(s, e), reference);
    // Sized before the threads start, so the references they hold stay valid. Each thread writes
    // its own element and shares just the settings and event, which it reads.
    std::vector<std::vector<SparkState>> results(8);
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&r, &s, &e] { r = sparkStates(s, e); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, reference);
}

TEST(Sparks, SeedModelAndShotIndexChangeTheBurst) {
    const Settings s = singleShot(2);
    const std::vector<SparkState> reference = sparkStates(s, firedShot());
    Settings seeded = s;
    seeded.seed = 8;
    Settings gun = s;
    gun.model = 4;
    EXPECT_NE(sparkStates(seeded, firedShot()), reference);
    EXPECT_NE(sparkStates(gun, firedShot()), reference);
    EXPECT_NE(sparkStates(s, firedShot(0.03, 1)), reference);
}

TEST(Sparks, NotYetEmittedSparksAreListedInvisibleWithNegativeAge) {
    // At 0.5 ms most of the 2 ms emission spread is still ahead.
    const std::vector<SparkState> sparks = sparkStates(singleShot(0), firedShot(0.0005));
    ASSERT_EQ(sparks.size(), 14u);
    int waiting = 0;
    for (const SparkState& spark : sparks) {
        // A spark due at 1.2 ms has an age of -0.7 ms here. It keeps its place in the list with
        // all other fields blank.
        if (spark.age >= 0.0) continue;
        ++waiting;
        EXPECT_EQ(spark, (SparkState{{}, 0, 0, 0, spark.age, 0, false}));
    }
    EXPECT_GT(waiting, 0);
    // Both bounds matter: some sparks must still be waiting, and some must already have left.
    EXPECT_LT(waiting, 14);
}

TEST(Sparks, PreviewFreezesTheBurstAtAFixedAge) {
    Settings s;  // preview timing
    // The two ages, 1 ms and 90 ms, are far enough apart that any use of the event's age would
    // show.
    const std::vector<SparkState> a = sparkStates(s, firedShot(0.001));
    const std::vector<SparkState> b = sparkStates(s, firedShot(0.09));
    EXPECT_EQ(a, b);
}

TEST(Sparks, WithoutDragWindHasNoEffectAndGravityIsFreeFall) {
    Settings still = singleShot(0);
    still.drag = 0;
    still.gravity = 0;
    Settings windy = still;
    windy.windX = 400;
    windy.windY = -300;
    Settings falling = still;
    falling.gravity = 500;
    const Event e = firedShot(0.02);
    const std::vector<SparkState> a = sparkStates(still, e);
    const std::vector<SparkState> b = sparkStates(windy, e);
    const std::vector<SparkState> c = sparkStates(falling, e);
    // Wind acts on a spark through drag, so with drag at zero the two bursts must match exactly.
    EXPECT_EQ(a, b);
    ASSERT_GT(visibleCount(a), 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a[i].visible) continue;
        const double t = a[i].age;
        EXPECT_EQ(c[i].position.x, a[i].position.x);
        // Y points up, so the falling spark is the lower one. At an age of 0.02 s the drop is 0.5
        // x 500 x 0.0004 = 0.1. The spark's own age is used because sparks leave at different
        // moments.
        EXPECT_NEAR(a[i].position.y - c[i].position.y, 0.5 * 500 * t * t, 1e-9);
    }
}

TEST(Sparks, EmissionSpreadIsLimitedToAQuarterOfTheLifetime) {
    // A quarter of a 40 ms spark life is 10 ms: a 20 ms spread acts as 10 ms.
    Settings wide = singleShot(0);
    wide.sparkSeconds = 0.04;
    wide.sparkBirthMs = 20;
    Settings quarter = wide;
    quarter.sparkBirthMs = 10;
    EXPECT_EQ(sparkStates(wide, firedShot(0.012)), sparkStates(quarter, firedShot(0.012)));
    // 9 ms is below the limit of 10 and takes effect as given, so the burst must differ. This
    // shows that the spread still matters and the equality above comes from the limit.
    quarter.sparkBirthMs = 9;
    EXPECT_NE(sparkStates(wide, firedShot(0.012)), sparkStates(quarter, firedShot(0.012)));
}

TEST(Sparks, LegacySparksAreNeverThinnerThanAPixel) {
    Settings s = flatSparks(4, 0.2);
    const std::vector<SparkState> sparks = sparkStates(s, firedShot());
    ASSERT_GT(visibleCount(sparks), 0);
    for (const SparkState& spark : sparks) {
        if (!spark.visible) continue;
        // 4 / sqrt(6) is about 1.63 and is the floor set by the pixel; the small core may add less
        // than 0.1 to it.
        EXPECT_GE(spark.radius, 4 / std::sqrt(6.0));
        EXPECT_LT(spark.radius, 4 / std::sqrt(6.0) + 0.1);
        EXPECT_EQ(spark.depth, 0.0);
    }
    // A spark without a core still keeps the pixel footprint, and carries no energy.
    s.sparkSize = 0;
    for (const SparkState& spark : sparkStates(s, firedShot())) {
        if (!spark.visible) continue;
        EXPECT_DOUBLE_EQ(spark.radius, 4 / std::sqrt(6.0));
        EXPECT_EQ(spark.brightness, 0.0);
    }
}

TEST(Sparks, EmptyFootprintGivesNoEnergyRatherThanNaN) {
    const std::vector<SparkState> sparks = sparkStates(flatSparks(0, 0), firedShot());
    ASSERT_GT(visibleCount(sparks), 0);
    for (const SparkState& spark : sparks) {
        // A radius of zero leaves no area to spread energy over, where a plain division would be
        // 0/0. NaN is unequal to everything, so these comparisons would catch it.
        EXPECT_EQ(spark.radius, 0.0);
        EXPECT_EQ(spark.brightness, 0.0);
    }
}

TEST(Sparks, DefocusGrowsAwayFromTheFocusPlane) {
    Settings s = singleShot(2);
    const Event e = firedShot();
    const std::vector<SparkState> reference = sparkStates(s, e);
    const Camera camera(s);
    for (std::size_t i = 0; i < reference.size(); ++i) {
        if (!reference[i].visible) continue;
        Settings focused = s;
        // Depth is counted from the camera and focusZ from the focus plane, so subtracting the
        // view distance puts this one spark exactly in focus. Each spark needs its own settings,
        // since their depths differ.
        focused.focusZ = reference[i].depth - camera.viewDistance;
        const SparkState sharp = sparkStates(focused, e)[i];
        Settings away = focused;
        away.focusZ += s.cameraDistance / 10;
        const SparkState blurred = sparkStates(away, e)[i];
        EXPECT_EQ(sharp.position, reference[i].position);
        // The blur adds in squares, and a tenth of the camera distance adds exactly the square of
        // sparkDefocus. A sharp radius of 4 with a defocus of 3 would become 5.
        EXPECT_NEAR(blurred.radius * blurred.radius - sharp.radius * sharp.radius, s.sparkDefocus * s.sparkDefocus,
                    1e-9);
        // The same energy is spread over a larger disc.
        EXPECT_LT(blurred.brightness, sharp.brightness);
    }
}

TEST(Sparks, SparksBehindTheNearPlaneVanishButKeepTheirDepth) {
    // The barrel points at a camera 10 units away: sparks fly past it.
    Settings s = singleShot(2);
    s.cameraDistance = 10;
    s.rotationY = 90;
    const std::vector<SparkState> toward = sparkStates(s, firedShot());
    int clipped = 0;
    for (const SparkState& spark : toward) {
        // Leaves out sparks not yet emitted, which are invisible for another reason.
        if (spark.visible || spark.age <= 0) continue;
        // Blank entries hold a depth of 0, which is also below the near depth, so they must not be
        // counted as clipped.
        if (spark.depth < Camera(s).nearDepth && spark.depth != 0.0) ++clipped;
    }
    EXPECT_GT(clipped, 0);
    s.rotationY = -90;
    // Pointed away from the camera, the burst must show at least as many sparks as were clipped
    // before.
    EXPECT_GE(visibleCount(sparkStates(s, firedShot())), clipped);
}

TEST(Sparks, TheEmitterPlacesOnly3DSparks) {
    Settings s = singleShot(2);
    Settings emitter = s;
    emitter.positionX = 50;
    const Event e = firedShot();
    EXPECT_EQ(sparksAt(s, e, s), sparkStates(s, e));
    const std::vector<SparkState> moved = sparksAt(s, e, emitter);
    const std::vector<SparkState> home = sparkStates(s, e);
    for (std::size_t i = 0; i < home.size(); ++i) {
        if (!home[i].visible) continue;
        // Compared as greater and not as a fixed shift, because the distance moved on the output
        // depends on each spark's depth.
        EXPECT_GT(moved[i].position.x, home[i].position.x);
        EXPECT_DOUBLE_EQ(moved[i].position.y, home[i].position.y);
    }
    // In Legacy the emitter's position must have no effect, so the burst matches the one without
    // an emitter.
    s.projection = 0;
    EXPECT_EQ(sparksAt(s, e, emitter), sparkStates(s, e));
}

TEST(Sparks, LegacySparksFlyAlongTheBarrel) {
    Settings s = singleShot(0);
    s.rotation = 90;
    // With gravity, spread and depth at zero, nothing but the barrel direction is left to steer
    // the sparks: straight up from the centre.
    s.gravity = 0;
    s.sparkSpread = 0;
    s.sparkDepth = 0;
    for (const SparkState& spark : sparkStates(s, firedShot())) {
        if (!spark.visible) continue;
        EXPECT_NEAR(spark.position.x, s.center.x, 1e-9);
        EXPECT_GT(spark.position.y, s.center.y);
        EXPECT_GT(spark.heat, 0.0);
        EXPECT_LE(spark.heat, 1.0);
        EXPECT_GT(spark.brightness, 0.0);
    }
}

}  // namespace torvane
