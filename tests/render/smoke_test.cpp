/*
 * Tests the smoke of a single preview shot at two levels: the density in smoke-local space, and
 * the pixel that smokeSample makes of it on the output. Shots are built from legacy settings with
 * the flash set by hand, so flame light can be switched on or off while the puffs stay the same.
 * The density tests walk a fixed grid or replace the puffs with a known one. The sample tests
 * divide colour by alpha to separate the light on the smoke from its thickness, then check the
 * effects of intensity, wind and a moved emitter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/instant_renderer.h"
#include "tests/render/shots.h"

namespace torvane {
namespace {

// A shot whose flash has ended, so the smoke carries no warm flame light.
InstantRenderer smokeShot(Settings s, double flash = 0.0) {
    // The settings are a copy, so a caller may change its own afterwards without touching a shot
    // already built. The flash is set after the event is made, replacing the preview's own.
    Event e = previewEvent(s);
    e.flash = flash;
    return InstantRenderer(s, e);
}

// Visits smoke-local points over and around the puffs.
template <typename F>
void overThePuffs(F visit) {
    // Visits 9000 points, x from -0.1 to 0.368, y and z from -0.2 to 0.192. An ASSERT inside the
    // visitor leaves just that call, so the walk goes on after a failure.
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 15; ++j)
            for (int k = 0; k < 15; ++k) visit(-0.1 + 0.012 * i, -0.2 + 0.028 * j, -0.2 + 0.028 * k);
}

TEST(SmokeField, NoPuffsMeansNoSmokeAnywhere) {
    Settings s = legacySettings();
    s.smoke = 0.0;
    const InstantRenderer shot = smokeShot(s);
    overThePuffs([&](double x, double y, double z) { ASSERT_EQ(shot.smoke().field.density(x, y, z), 0.0); });
    for (int i = 0; i < 100; ++i) EXPECT_EQ(shot.smokeSample(s.center.x + 2.0 * i, s.center.y), Pixel{});
}

TEST(SmokeField, DensityIsFiniteAndNonNegativeInEveryStyle) {
    struct Case {
        const char* name;
        int projection, renderStyle;
        double billow, erosion, detail;
    };
    for (const Case c : {Case{"legacy", 0, 1, 0.0, 0.0, 0.7}, Case{"classic 3D", 2, 0, 0.0, 0.0, 0.7},
                         Case{"detailed", 2, 1, 0.0, 0.0, 0.7}, Case{"detailed billow", 2, 1, 1.0, 1.0, 1.0},
                         Case{"detailed flat", 1, 1, 0.5, 0.5, 0.0}}) {
        Settings s = legacySettings();
        s.projection = c.projection;
        s.renderStyle = c.renderStyle;
        s.smokeBillow = c.billow;
        s.smokeErosion = c.erosion;
        s.smokeDetail = c.detail;
        const InstantRenderer shot = smokeShot(s, 1.0);
        double total = 0.0;
        overThePuffs([&](double x, double y, double z) {
            const double d = shot.smoke().field.density(x, y, z);
            ASSERT_TRUE(std::isfinite(d)) << c.name;
            ASSERT_GE(d, 0.0) << c.name;
            total += d;
        });
        // A field that is zero throughout would pass both checks above, so some density has to be
        // found.
        EXPECT_GT(total, 0.0) << c.name;
    }
}

TEST(SmokeField, PuffEndsExactlyAtThreeRadii) {
    Settings s = legacySettings();
    s.smokeCurl = 0.0;  // no swirl: the puff sum sees the point as given
    InstantRenderer shot = smokeShot(s);
    const InstantRenderer::Puff puff{
        .radius = 0.1, .density = 1.0, .axialRadius = 0.1, .lateralRadius = 0.1, .depthRadius = 0.1};
    // The last argument is the reach in depth, set to the same three radii: 3 x 0.1 = 0.3. The
    // probes below sit on that limit, one along the barrel and one on the negative side in depth,
    // and must give exactly zero.
    setPuffs(shot, {puff}, Box3D{{-1, -1, -1}, {1, 1, 1}}, 0.3);
    EXPECT_EQ(shot.smoke().field.density(0.3, 0.0, 0.0), 0.0);
    EXPECT_EQ(shot.smoke().field.density(0.0, 0.0, -0.3), 0.0);
    // Outside the bounds nothing is evaluated, even on a puff.
    setPuffs(shot, {puff}, Box3D{{0.5, 0.5, 0.5}, {1, 1, 1}}, 0.3);
    EXPECT_EQ(shot.smoke().field.density(0.0, 0.0, 0.0), 0.0);
}

TEST(SmokeSample, UnshadowedSmokeIsLitAtOnePointTwoTimesItsBrightness) {
    Settings s = legacySettings();
    s.smokeShadow = 0.0;
    s.smoke = 1.0;
    const InstantRenderer shot = smokeShot(s);
    const double L = shot.scale().emitterLength;
    int checked = 0;
    for (int i = 0; i < 40; ++i) {
        const Pixel px = shot.smokeSample(s.center.x + 0.01 * i * L, s.center.y + 0.01 * L);
        // Colour is divided by alpha below, and a tiny alpha would magnify float rounding beyond
        // the tolerance.
        if (px.a < 1e-4) continue;
        // Colour carries the coverage as a factor, so the ratio is the light alone. A brightness
        // of 0.5 would give 0.6 in red and 0.588 in green.
        EXPECT_NEAR(px.r / px.a, 1.2 * s.smokeBrightness, 1e-6);
        EXPECT_NEAR(px.g / px.a, 0.98 * 1.2 * s.smokeBrightness, 1e-6);
        ++checked;
    }
    EXPECT_GT(checked, 5);
}

TEST(SmokeSample, NeutralGreyWithoutFlameWarmWithIt) {
    Settings s = legacySettings();
    s.smoke = 1.0;
    const InstantRenderer ended = smokeShot(s, 0.0);
    const InstantRenderer lit = smokeShot(s, 1.0);
    const double L = ended.scale().emitterLength;
    const double x = s.center.x + 0.1 * L;
    const Pixel grey = ended.smokeSample(x, s.center.y);
    const Pixel warm = lit.smokeSample(x, s.center.y);
    ASSERT_GT(grey.a, 0.0f);
    // Ratios between channels cancel coverage, brightness and shadow, leaving the tint of the
    // smoke. Flame light must push blue over red below this 0.96.
    EXPECT_NEAR(grey.g / grey.r, 0.98, 1e-6);
    EXPECT_NEAR(grey.b / grey.r, 0.96, 1e-6);
    EXPECT_EQ(warm.a, grey.a);  // the flame lights the smoke but does not thicken it
    EXPECT_GT(warm.r, grey.r);
    EXPECT_LT(warm.b / warm.r, grey.b / grey.r);
}

TEST(SmokeSample, IntensityAboveOneDoesNotThickenTheSmoke) {
    Settings s = legacySettings();
    s.smoke = 1.0;
    const InstantRenderer normal = smokeShot(s);
    s.intensity = 4.0;
    const InstantRenderer bright = smokeShot(s);
    s.intensity = 0.5;
    const InstantRenderer dim = smokeShot(s);
    const double L = normal.scale().emitterLength;
    const double x = s.center.x + 0.1 * L;
    const Pixel a = normal.smokeSample(x, s.center.y);
    ASSERT_GT(a.a, 0.0f);
    // Exact equality is meant: raising the intensity may change neither the colour nor the
    // coverage of the smoke, while halving it must thin the smoke.
    EXPECT_EQ(bright.smokeSample(x, s.center.y), a);
    EXPECT_LT(dim.smokeSample(x, s.center.y).a, a.a);
}

TEST(SmokeSample, CoverageStaysInUnitRangeAndFollowsTheEmitter) {
    Settings s = legacySettings();
    // Heavy smoke pushes the coverage towards its upper limit of 1, where a missing clamp would
    // show.
    s.smoke = 5.0;
    s.windX = 400.0;
    s.smokeRise = 2.0;
    s.rotation = 30.0;
    const InstantRenderer shot = smokeShot(s, 1.0);
    double best = 0.0;
    double bestX = 0.0;
    double bestY = 0.0;
    for (int j = 0; j < 60; ++j)
        for (int i = 0; i < 120; ++i) {
            const double x = 860.0 + 3.0 * i;
            const Pixel px = shot.smokeSample(x, 480.0 + 3.0 * j);
            ASSERT_TRUE(std::isfinite(px.r) && std::isfinite(px.a));
            ASSERT_GE(px.a, 0.0f);
            ASSERT_LE(px.a, 1.0f);
            // Remembers the densest point, so that the trail comparisons below look at real smoke
            // and not at two empty pixels.
            if (px.a > best) best = px.a, bestX = x, bestY = 480.0 + 3.0 * j;
        }
    EXPECT_GT(best, 0.5);
    EXPECT_GT(bestX, s.center.x);  // blown downwind

    // Detached trails: the smoke stays where the emitter was when it fired.
    Settings moved = s;
    // The first settings say where to sample and the third where the shot was fired. Given both,
    // the smoke must ignore the move of 500; given one, it must move along.
    moved.center = {s.center.x + 500.0, s.center.y};
    Event e = previewEvent(s);
    const InstantRenderer trail(moved, e, s);
    const InstantRenderer attached(moved, e);
    // This event keeps the preview's own flash, so equality also rests on that being the 1.0 given
    // to `shot`; otherwise the flame light would differ.
    EXPECT_EQ(trail.smokeSample(bestX, bestY), shot.smokeSample(bestX, bestY));
    // The sample position and the shift are whole numbers, so adding 500 is exact and the pixels
    // can be compared without a tolerance.
    EXPECT_EQ(attached.smokeSample(bestX + 500.0, bestY), shot.smokeSample(bestX, bestY));
}

}  // namespace
}  // namespace torvane
