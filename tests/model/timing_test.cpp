/*
 * Follows shots from the timeline rate, through simulated seconds per frame and the lifetimes, to
 * the list of live events at a given time. Most envelope tests run at 1 fps, so that the time
 * passed in is also the shot's age in seconds. Three timing modes appear: the default preview, a
 * single shot, and repeated shots. The legacy timebase measures several lifetimes in frames and
 * has its own flash curve, so it is tested separately.
 */
#include "model/timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace torvane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A single shot at frame 0 on a 1 fps timeline, so host time equals age in
// simulated seconds.
Settings singleShotPerSecond() {
    Settings s;
    s.timing = 1;
    s.hostFrameRate = 1.0;
    return s;
}

// Keeps the default 24 fps, so tests that reason in seconds set the rate to 1 themselves. By
// default ten shots fire, 100 ms apart.
Settings repeated() {
    Settings s;
    s.timing = 2;
    return s;
}

TEST(Timing, TimelineFpsPrefersAUsableHostRate) {
    struct Case {
        std::int32_t rateMode;
        double host;
        double override;
        double fps;
    };
    // In mode 0 a host rate that is not finite or is below 1 gives way to the override, while mode
    // 1 goes straight to the override. The result never drops below 1 in these cases: an override
    // of 0.25 or NaN gives 1.
    const Case cases[] = {
        {0, 25.0, 30.0, 25.0},
        {1, 25.0, 30.0, 30.0},
        {0, kNaN, 30.0, 30.0},
        {0, 0.5, 30.0, 30.0},
        {0, std::numeric_limits<double>::infinity(), 30.0, 30.0},
        {0, 0.0, 0.25, 1.0},
        {1, 25.0, kNaN, 1.0},
    };
    for (const Case& c : cases) {
        Settings s;
        s.rateMode = c.rateMode;
        s.hostFrameRate = c.host;
        s.fpsOverride = c.override;
        EXPECT_EQ(timelineFps(s), c.fps) << c.rateMode << " " << c.host << " " << c.override;
    }
}

TEST(Timing, SlowMotion) {
    Settings s;
    EXPECT_EQ(secondsPerFrame(s), 1.0 / 24.0);
    s.playback = 2;
    s.speed = 20.0;  // five host frames per frame of simulated time
    // The scaled rate is rounded before it is multiplied by five, so this allows a few units in
    // the last place.
    EXPECT_DOUBLE_EQ(5.0 * secondsPerFrame(s), 1.0 / 24.0);
    s.speed = 0.0;  // floored at 1 %
    EXPECT_EQ(secondsPerFrame(s), 0.01 / 24.0);
    s.playback = 1;
    s.captureFps = 480.0;  // 20x slow motion on a 24 fps timeline
    EXPECT_EQ(secondsPerFrame(s), 1.0 / 480.0);
    EXPECT_DOUBLE_EQ((1.0 / 24.0) / secondsPerFrame(s), 20.0);
    s.hostFrameRate = 60.0;  // the timeline rate plays no part
    EXPECT_EQ(secondsPerFrame(s), 1.0 / 480.0);
}

TEST(Timing, LegacyDurationsStretchWithSlowMotion) {
    Settings s;
    s.timebase = 0;
    s.playback = 1;
    s.captureFps = 480.0;
    // Flash, interval and smoke last 1, 4 and 12 timeline frames of 1/24 s, whatever the capture
    // rate. At 1/480 s of simulated time per host frame, the flash then covers 20 frames on
    // screen. Sparks keep their length in seconds.
    EXPECT_EQ(flashLifetime(s), 1.0 / 24.0);
    EXPECT_EQ(shotInterval(s), 4.0 / 24.0);
    EXPECT_EQ(smokeLifetime(s), 12.0 / 24.0);
    EXPECT_EQ(sparkLifetime(s), 0.12);
}

TEST(Timing, PreviewIsTheSameLitEventAtEveryTime) {
    const Settings s;
    // The age is 18 % of the 18 ms flash, or 3.24 ms. Time plays no part, so even NaN gives this
    // event.
    const Event expected{1.0, 0.35, 0.18 * (18.0 * 0.001), 0.18, 0.18, 0.65, 0};
    for (const double t : {-1e6, -3.0, 0.0, 2.5, 1e9, kNaN}) {
        const std::vector<Event> live = events(s, t);
        ASSERT_EQ(live.size(), 1u) << t;
        EXPECT_EQ(live[0], expected) << t;
    }
}

TEST(Timing, NothingBeforeTheFirstShot) {
    for (Settings s : {singleShotPerSecond(), repeated()}) {
        s.start = 10.0;
        EXPECT_TRUE(events(s, 9.999).empty());
        EXPECT_TRUE(events(s, -1e300).empty());
        // NaN yields no shot here, unlike in the preview. With nothing live, event returns a
        // default Event.
        EXPECT_TRUE(events(s, kNaN).empty());
        EXPECT_EQ(event(s, 9.0), Event{});
    }
}

TEST(Timing, TheInstantOfTheShot) {
    Settings s = singleShotPerSecond();
    s.start = 3.0;
    EXPECT_TRUE(events(s, 3.0).empty());  // every envelope still rising from 0

    s.timebase = 0;  // Legacy frames: full flash at once
    const std::vector<Event> live = events(s, 3.0);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].flash, 1.0);
    EXPECT_EQ(live[0].age, 0.0);
    EXPECT_EQ(live[0].index, 0);
}

TEST(Timing, DefaultFlashEnvelope) {
    const Settings s = singleShotPerSecond();
    struct Case {
        double ageMs;
        double flash;
        double tolerance;
    };
    // The peak comes at 1.44 ms, and half the attack gives half the flash. At 9 ms, halfway
    // through, exp(-3.5 * (0.5 - 0.08)) is 0.23. At 16.2 ms the decay alone would leave 0.057, and
    // the closing fade halves it. A tolerance of 0 demands an exact zero.
    const Case cases[] = {
        {0.72, 0.5, 1e-12},    {1.44, 1.0, 1e-12}, {9.0, 0.23, 0.001},
        {16.2, 0.028, 0.0005}, {18.0, 0.0, 0.0},   {25.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const Event e = event(s, c.ageMs * 0.001);
        EXPECT_NEAR(e.flash, c.flash, c.tolerance) << c.ageMs << " ms";
        // Progress is not clamped: at 25 ms it is 25 / 18, about 1.39.
        EXPECT_DOUBLE_EQ(e.flashProgress, c.ageMs / 18.0) << c.ageMs << " ms";
    }
    // After the flash the shot stays listed while smoke and sparks live.
    EXPECT_GT(event(s, 0.018).smoke, 0.0);
}

// The end of a lifetime is exclusive: flash, sparks and smoke are exactly zero at 18 ms, 0.12 s
// and 0.65 s. Smoke lasts longest, so its end empties the list.
TEST(Timing, EachEnvelopeEndsWithItsLifetime) {
    const Settings s = singleShotPerSecond();
    const Event late = event(s, 0.0179);
    EXPECT_GT(late.flash, 0.0);
    EXPECT_EQ(event(s, 0.018).flash, 0.0);
    EXPECT_GT(event(s, 0.1199).sparks, 0.0);
    EXPECT_EQ(event(s, 0.12).sparks, 0.0);
    EXPECT_GT(event(s, 0.6499).smoke, 0.0);
    EXPECT_TRUE(events(s, 0.65).empty());
}

TEST(Timing, LegacyFlashEnvelope) {
    Settings s;
    s.timing = 1;
    s.timebase = 0;
    // At 24 fps the legacy flash lasts one frame, so these times are also its progress. It starts
    // full and decays as exp(-2.8 * progress), with no attack.
    EXPECT_EQ(event(s, 0.0).flash, 1.0);
    EXPECT_NEAR(event(s, 0.5).flash, 0.25, 0.005);
    EXPECT_DOUBLE_EQ(event(s, 0.5).flash, std::exp(-1.4));
    EXPECT_DOUBLE_EQ(event(s, 0.99).flash, std::exp(-2.8 * 0.99));

    // Just past the end of the flash: no flash, but smoke keeps it listed.
    const std::vector<Event> live = events(s, 1.0001);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].flash, 0.0);
    EXPECT_GT(live[0].smoke, 0.0);
    EXPECT_GT(live[0].flashProgress, 1.0);
}

TEST(Timing, SmokeRisesFasterInDetailed3D) {
    struct Case {
        std::int32_t projection;
        std::int32_t renderStyle;
        bool fast;
    };
    // The fast rise needs both a nonzero projection and render style 1. By 0.1 s both curves agree
    // at about 0.74, so only the start differs.
    const Case cases[] = {
        {0, 0, false}, {0, 1, false}, {1, 0, false}, {2, 0, false}, {1, 1, true}, {2, 1, true},
    };
    for (const Case& c : cases) {
        Settings s = singleShotPerSecond();
        s.projection = c.projection;
        s.renderStyle = c.renderStyle;
        EXPECT_NEAR(event(s, 0.1).smoke, 0.74, 0.005) << c.projection << c.renderStyle;
        const double early = event(s, 0.003).smoke;
        if (c.fast) {
            EXPECT_LT(early, 0.5);
            EXPECT_GT(early, 0.49);
        } else {
            EXPECT_LT(early, 0.05) << c.projection << c.renderStyle;
        }
    }
}

TEST(Timing, RepeatedShotsStopAfterTheLastOne) {
    Settings s = repeated();
    s.hostFrameRate = 1.0;
    // Shot 9 fires at 0.9 s; at 1.2 s it is the newest and its smoke is still fading.
    const Event newest = event(s, 1.2);
    // Without the shot limit, shot 12 would be the newest at 1.2 s.
    EXPECT_EQ(newest.index, 9);
    EXPECT_NEAR(newest.age, 0.3, 1e-12);
    EXPECT_GT(newest.smoke, 0.0);
    EXPECT_LT(newest.smoke, event(s, 1.0).smoke);
    EXPECT_EQ(newest.flash, 0.0);
    // Its smoke ends 0.65 s after it fired: then nothing is left.
    EXPECT_TRUE(events(s, 0.9 + 0.651).empty());
}

TEST(Timing, HistoryKeepsOnlyTheNewestShots) {
    Settings s = repeated();
    s.hostFrameRate = 1.0;
    s.intervalMs = 10.0;
    s.smokeSeconds = 5.0;
    s.shots = 100.0;
    struct Case {
        double history;
        std::size_t count;
    };
    // At 0.505 s shots 0 to 50 have fired and all still smoke, so only the history limits the
    // list. It is cut to a whole number and held between 1 and 12: 4.9 keeps 4, 40 keeps 12 and 0
    // keeps 1.
    const Case cases[] = {{1.0, 1}, {4.9, 4}, {4.0, 4}, {12.0, 12}, {40.0, 12}, {0.0, 1}};
    for (const Case& c : cases) {
        s.historyLayers = c.history;
        const std::vector<Event> live = events(s, 0.505);
        ASSERT_EQ(live.size(), c.count) << c.history;
        EXPECT_EQ(live.back().index, 50);
        // Events run from oldest to newest without gaps; a history of 12 lists shots 39 to 50.
        for (std::size_t i = 1; i < live.size(); ++i) EXPECT_EQ(live[i].index, live[i - 1].index + 1);
    }
}

TEST(Timing, EventIsTheNewestLiveShot) {
    Settings s = repeated();
    s.hostFrameRate = 1.0;
    const std::vector<Event> live = events(s, 0.15);  // shots 0 and 1 overlap
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].index, 0);
    // The newest shot is the last in the list, here 0.05 s old against 0.15 s for shot 0.
    EXPECT_EQ(event(s, 0.15), live[1]);
    EXPECT_EQ(event(s, 0.15).index, 1);
}

}  // namespace
}  // namespace torvane
