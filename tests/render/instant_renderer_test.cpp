/*
 * Checks what a shot works out from its settings and event: scale, smoke, camera, boxes and flame
 * fields. Many expected values are recomputed here with the full formula and compared exactly, so
 * even a reordered sum in the tested code can fail a test. The parts build on each other in one
 * order: shotScaleOf comes first, shotSmokeOf takes its result, and an InstantRenderer made from
 * the same settings and event must agree with both. Later tests build flame fields alone, or swap
 * a part before the shot is made, to show that the shot uses exactly those parts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/noise.h"
#include "model/profiles.h"
#include "render/classic_flame.h"
#include "render/detailed_flame.h"
#include "render/flame_extent.h"
#include "render/flame_noise.h"
#include "render/instant_renderer.h"
#include "render/shot_hash.h"
#include "render/shot_scale.h"
#include "render/shot_smoke.h"
#include "tests/render/shots.h"

namespace torvane {
namespace {

static_assert(!std::is_copy_constructible_v<InstantRenderer>);
static_assert(!std::is_copy_assignable_v<InstantRenderer>);
// Nothrow moves let a std::vector of shots regrow without risk of losing elements. As copying is
// ruled out, the vector would move them even if a move could throw, and a throw halfway would
// leave it in an unspecified state.
static_assert(std::is_nothrow_move_constructible_v<InstantRenderer>);
static_assert(std::is_nothrow_move_assignable_v<InstantRenderer>);

Settings perspectiveSettings() { return Settings{}; }

TEST(InstantRenderer, ModelIndexIsClampedAndSizeAndWidthHaveFloors) {
    Settings s = legacySettings();
    // Variation changes the size from shot to shot; at 0 it is exactly the row's scale times the
    // clamped setting.
    s.variation = 0.0;
    struct Case {
        int model;
        double size, width;
        int expectRow;
        double expectSize, expectWidth;
    };
    // Models -3 and 12 clamp to rows 0 and 7; sizes 0.25 and -10 rise to the floor of 1, widths
    // 0.01 and -1 to the floor of 0.1.
    for (const Case c : {Case{-3, 240.0, 1.0, 0, 240.0, 1.0}, Case{12, 240.0, 1.0, 7, 240.0, 1.0},
                         Case{3, 0.25, 0.01, 3, 1.0, 0.1}, Case{5, -10.0, -1.0, 5, 1.0, 0.1}}) {
        s.model = c.model;
        s.size = c.size;
        s.width = c.width;
        const ShotScale scale = shotScaleOf(s, previewEvent(s), s);
        EXPECT_EQ(scale.length, profiles[c.expectRow].lengthScale * c.expectSize) << c.model;
        EXPECT_EQ(scale.widthScale, profiles[c.expectRow].widthScale * c.expectWidth) << c.model;
        // The shot keeps the scale it was built from.
        const InstantRenderer shot(s, previewEvent(s));
        EXPECT_EQ(shot.scale().length, scale.length) << c.model;
        EXPECT_EQ(shot.scale().widthScale, scale.widthScale) << c.model;
    }
}

TEST(InstantRenderer, VariationSeparatesShotsButNotFrames) {
    Settings s = legacySettings();
    Event first = previewEvent(s);
    Event second = first;
    second.index = 1;

    s.variation = 0.0;
    {
        const ShotScale a = shotScaleOf(s, first, s), b = shotScaleOf(s, second, s);
        EXPECT_EQ(a.length, b.length);
        EXPECT_EQ(a.widthScale, b.widthScale);
    }
    s.variation = 0.8;
    {
        const ShotScale a = shotScaleOf(s, first, s), b = shotScaleOf(s, second, s);
        EXPECT_NE(a.length, b.length);
        EXPECT_NE(a.widthScale, b.widthScale);
        // The same shot later in its life keeps its size.
        Event later = first;
        later.flashProgress = 0.6;
        later.smokeProgress = 0.4;
        EXPECT_EQ(a.length, shotScaleOf(s, later, s).length);
    }
}

TEST(InstantRenderer, NoSmokeGivesNoPuffsAndEmptyBounds) {
    for (int which = 0; which < 2; ++which) {
        Settings s = legacySettings();
        Event e = previewEvent(s);
        // Zero in either the settings or the event is enough to switch the smoke off.
        if (which == 0)
            s.smoke = 0.0;
        else
            e.smoke = 0.0;
        const ShotSmoke smoke = shotSmokeOf(s, e, shotScaleOf(s, e, s));
        EXPECT_TRUE(smoke.field.puffs().empty());
        // The empty box is inside out, min at 1e30 and max at -1e30: no point lies in it, and
        // growing it to include a real box yields that box. Its max - min is negative, so it must
        // not be used as a size.
        EXPECT_EQ(smoke.field.bounds().min.x, 1e30);
        EXPECT_EQ(smoke.field.bounds().max.z, -1e30);
        EXPECT_EQ(smoke.smokeReach, 0.0);
        EXPECT_EQ(smoke.field.density(0.1, 0.0, 0.0), 0.0);
    }
}

TEST(InstantRenderer, PuffsFollowTheirHashedLayout) {
    const Settings s = legacySettings();
    const Event e = previewEvent(s);
    const ShotScale scale = shotScaleOf(s, e, s);
    const ShotSmoke smoke = shotSmokeOf(s, e, scale);
    const std::vector<SmokeField::Puff>& puffs = smoke.field.puffs();
    ASSERT_EQ(puffs.size(), 7u);  // classic smoke

    const double t = e.smokeProgress * s.smokeSeconds;
    EXPECT_EQ(smoke.smokeAge, t);
    const SmokeField::Puff& first = puffs[0];
    EXPECT_EQ(first.lateral, 0.0);
    EXPECT_EQ(first.depth, 0.0);
    const double c = unitHash(scale.shotHash + 6);
    // The draw at hash offset 6 sets the drift factor, 0.7 plus half the draw, so a draw of 0.5
    // gives 0.95. The term 0 * 0.018 vanishes for this first puff. Moving an offset would change
    // the layout of existing shots.
    EXPECT_EQ(first.axial, s.smokeDrift * t * (0.5 * c + 0.7) + 0 * 0.018 + 0.06);
    // Growth is exactly 1 at age 0 and follows the square root of age: with an expansion of 1 and
    // t = 0.25 it is 1 + 0.5 * 2.2 = 2.1.
    const double g = 1.0 + s.smokeExpansion * std::sqrt(t) * 2.2;
    EXPECT_EQ(first.radius, (0.035 * unitHash(scale.shotHash + 5) + 0.035) * g);
    EXPECT_EQ(first.axialRadius, 1.5 * first.radius);
    EXPECT_EQ(first.lateralRadius, scale.emitterWidthScale * first.radius);
    EXPECT_EQ(first.depthRadius, first.radius);  // image plane: depth is not widened

    // Bounds and reach must cover at least three radii around every puff. These are inequalities
    // because one box encloses all puffs, so a single puff need not touch its faces. The reach
    // also has to include how far a puff sits off the plane in depth.
    for (const SmokeField::Puff& puff : puffs) {
        EXPECT_LE(smoke.field.bounds().min.x, puff.axial - 3.0 * puff.axialRadius);
        EXPECT_GE(smoke.field.bounds().max.y, puff.lateral + 3.0 * puff.lateralRadius);
        EXPECT_GE(smoke.smokeReach, 3.0 * puff.radius + std::abs(puff.depth));
    }
    // The shot samples the smoke it was built from.
    const InstantRenderer shot(s, e);
    EXPECT_EQ(shot.scale().shotHash, scale.shotHash);
    EXPECT_EQ(shot.smoke().field.puffs().size(), puffs.size());
    EXPECT_EQ(shot.smoke().field.puffs()[3].radius, puffs[3].radius);
}

TEST(InstantRenderer, SpatialDataOnlyIn3DAndBillowOnlyWhenDetailed) {
    Settings s = legacySettings();
    // Billow is asked for in all three shots, so the zeros below come from the projection or the
    // style, not from the setting.
    s.smokeBillow = 1.0;
    const InstantRenderer legacy(s, previewEvent(s));
    EXPECT_EQ(legacy.spatial(), nullptr);
    EXPECT_EQ(legacy.smoke().billow, 0.0);

    s.projection = 1;
    s.renderStyle = 0;
    const InstantRenderer classic(s, previewEvent(s));
    EXPECT_NE(classic.spatial(), nullptr);
    EXPECT_EQ(classic.smoke().billow, 0.0);
    EXPECT_EQ(classic.smoke().field.puffs().size(), 7u);

    s.renderStyle = 1;
    const InstantRenderer detailed(s, previewEvent(s));
    EXPECT_GT(detailed.smoke().billow, 0.0);
    EXPECT_EQ(detailed.smoke().field.puffs().size(), 14u);
    // In the detailed 3D shot the depth is widened by the same factor as the lateral radius,
    // unlike the image plane, where it stays equal to the radius.
    EXPECT_EQ(detailed.smoke().field.puffs()[0].depthRadius,
              detailed.scale().emitterWidthScale * detailed.smoke().field.puffs()[0].radius);
}

TEST(InstantRenderer, MoveKeepsTheSpatialBlockInPlace) {
    const Settings s = perspectiveSettings();
    InstantRenderer shot(s, previewEvent(s));
    // A pointer to the spatial data must stay valid when a vector of shots regrows. Data stored
    // inside the shot object itself would change address with each move.
    const SpatialData* block = shot.spatial();
    std::vector<InstantRenderer> shots;
    shots.push_back(std::move(shot));
    for (int i = 0; i < 20; ++i) shots.emplace_back(s, previewEvent(s));  // forces regrowth
    EXPECT_EQ(shots.front().spatial(), block);
}

TEST(InstantRenderer, CameraGlowAndBoxesOfTheDefaultShot) {
    const Settings s = perspectiveSettings();
    const Event e = previewEvent(s);
    const InstantRenderer shot(s, e);
    const SpatialData& d = *shot.spatial();

    EXPECT_EQ(d.frameCenter.x, 960.0);
    EXPECT_EQ(d.principalPoint.y, 540.0);
    // 1920 pixels times 50 / 36 gives a focal length of about 2666.7 pixels.
    EXPECT_EQ(d.focalPixels, 1920.0 * 50.0 / 36.0);
    EXPECT_EQ(d.viewDistance, 2000.0);
    EXPECT_TRUE(d.perspective);

    // The muzzle sits on the focus plane at centre, so the glow is on screen
    // just down the barrel from it.
    EXPECT_TRUE(d.glowVisible);
    EXPECT_NEAR(d.glowCenter.y, 540.0, 1e-9);
    EXPECT_GT(d.glowCenter.x, 960.0);
    EXPECT_DOUBLE_EQ(d.glowAmount, s.glow * 0.22 * e.flash);

    // The box is in flame lengths and follows from growth and jetLength, its radius also from
    // rollup. It starts at the muzzle plane, x = 0, on and behind which the field is empty, and
    // reaches equally far to both sides of the barrel.
    const double growth = d.detailedFlame.growth();
    const double radius = flameRadius3D(growth, s.jetLength, s.rollup);
    EXPECT_EQ(d.flameBox.min.x, 0.0);
    EXPECT_EQ(d.flameBox.max.x, flameReach(growth, s.jetLength));
    EXPECT_EQ(d.flameBox.min.y, -radius);
    EXPECT_EQ(d.flameBox.max.z, radius);
    // Flame width is scaled by length times widthScale, but smoke depth by emitterLength alone:
    // the puff radii already carry emitterWidthScale, and applying it here too would widen the
    // smoke twice.
    EXPECT_EQ(d.flameScale.y, shot.scale().length * shot.scale().widthScale);
    EXPECT_EQ(d.smokeScale.z, shot.scale().emitterLength);
    EXPECT_LT(d.smokeBox.min.x, d.smokeBox.max.x);
    EXPECT_DOUBLE_EQ(std::hypot(d.lightWorld.x, d.lightWorld.y, d.lightWorld.z), 1.0);
    EXPECT_EQ(d.exposureGain, 1.0);
    // No ribbon stretch: the march follows the octaves' own frequencies.
    const DetailedFlame::Fades& fades = d.detailedFlame.fades();
    // A linear blend: a fade of 0 gives the medium octave's frequency, 1 the fine one's, 0.5 the
    // midpoint, so faded-out fine detail no longer raises the frequency.
    EXPECT_EQ(d.detailedFlame.axialFrequency(),
              kMediumAxialFrequency + (kFineAxialFrequency - kMediumAxialFrequency) * fades.fineDetailFade);
    EXPECT_EQ(d.detailedFlame.crossFrequency(),
              kMediumCrossFrequency + (kFineCrossFrequency - kMediumCrossFrequency) * fades.fineDetailFade);
}

TEST(InstantRenderer, GrowthAtTheStartAndEndOfTheFlash) {
    Settings s = perspectiveSettings();
    struct Case {
        double progress, growth;
    };
    // Growth is 0.12 + 1.05 * (1 - exp(-12 p)): 0.12 at p = 0, about 1.169994 at p = 1. Progress
    // 3.5 must give exactly the value for 1; unclamped it would come to about 1.17.
    for (const Case c : {Case{0.0, 0.12}, Case{1.0, 0.12 + 1.05 * (1.0 - std::exp(-12.0))},
                         Case{3.5, 0.12 + 1.05 * (1.0 - std::exp(-12.0))}}) {
        Event e = previewEvent(s);
        e.flashProgress = c.progress;
        const InstantRenderer shot(s, e);
        const DetailedFlame& detailed = shot.spatial()->detailedFlame;
        EXPECT_EQ(detailed.growth(), c.growth) << c.progress;
        EXPECT_EQ(detailed.flashProgress(), std::min(c.progress, 1.0));
        EXPECT_EQ(shot.classicFlame().growth(), c.growth) << c.progress;
        EXPECT_EQ(shot.classicFlame().flashProgress(), std::min(c.progress, 1.0));
    }
}

TEST(InstantRenderer, JetCountIsRoundedAndClamped) {
    Settings s = perspectiveSettings();
    struct Case {
        double count;
        int jets;
    };
    // Rounding comes with a clamp to 2..8: 2.5 goes up to 3, 2.49 down to 2, 20 down to 8. NaN
    // needs an answer of its own, 2, because converting it to an integer is undefined in C++.
    for (const Case c : {Case{2.5, 3}, Case{8.4, 8}, Case{2.49, 2}, Case{0.0, 2}, Case{20.0, 8}, Case{5.0, 5},
                         Case{std::numeric_limits<double>::quiet_NaN(), 2}}) {
        s.jetCount = c.count;
        const InstantRenderer shot(s, previewEvent(s));
        const std::span<const DetailedFlame::Jet> jets = shot.spatial()->detailedFlame.jets();
        EXPECT_EQ(jets.size(), static_cast<std::size_t>(c.jets)) << c.count;
        for (const DetailedFlame::Jet& jet : jets) {
            EXPECT_GT(jet.length, 0.0) << c.count;
            EXPECT_GT(jet.width, 0.0) << c.count;
        }
    }
}

TEST(InstantRenderer, ShadowProbesByQuality) {
    Settings s = perspectiveSettings();
    struct Case {
        int quality, steps;
        double first, last;
    };
    // Qualities 2 and 3 take 8 probes, the others tried here 4. The end distances fit the
    // midpoints of equal steps over 0.32: 4 steps of 0.08 put the first at 0.04 and the last at
    // 0.28, 8 steps of 0.04 put them at 0.02 and 0.30.
    for (const Case c : {Case{0, 4, 0.04, 0.28}, Case{1, 4, 0.04, 0.28}, Case{2, 8, 0.02, 0.30}, Case{3, 8, 0.02, 0.30},
                         Case{4, 4, 0.04, 0.28}, Case{-1, 4, 0.04, 0.28}}) {
        s.quality = c.quality;
        const InstantRenderer shot(s, previewEvent(s));
        const SpatialData& d = *shot.spatial();
        ASSERT_EQ(d.shadowSteps, c.steps);
        const Vec3& a = d.shadowOffsets[0];
        const Vec3& b = d.shadowOffsets[c.steps - 1];
        EXPECT_NEAR(std::hypot(a.x, a.y, a.z), c.first, 1e-15);
        EXPECT_NEAR(std::hypot(b.x, b.y, b.z), c.last, 1e-15);
        // The probes lie along the key light, expressed in the smoke's frame.
        const double n = std::hypot(d.lightLocal.x, d.lightLocal.y, d.lightLocal.z);
        EXPECT_NEAR(a.x / c.first, d.lightLocal.x / n, 1e-12);
    }
}

TEST(InstantRenderer, MuzzleBehindTheNearPlaneHidesTheGlow) {
    Settings s = perspectiveSettings();
    // With a view distance of 2000, z = -2500 puts the muzzle at a depth of -500, behind the
    // camera.
    s.positionZ = -2500.0;
    for (int projection : {1, 2}) {
        s.projection = projection;
        const InstantRenderer shot(s, previewEvent(s));
        const SpatialData& d = *shot.spatial();
        EXPECT_FALSE(d.glowVisible);
        EXPECT_EQ(d.glowCenter.x, 0.0);
        EXPECT_EQ(d.glowCenter.y, 0.0);
        // The radius is 0.01 rather than 0, so a division by its square stays finite.
        EXPECT_EQ(d.glowRadiusSquared, 0.01 * 0.01);
        EXPECT_EQ(d.detailedFlame.fades().mediumDetailFade, 0.0);  // scale 0, so the flame counts as tiny
    }
}

TEST(InstantRenderer, WindAndRiseMoveTheSmokeButNotTheFlame) {
    Settings s = perspectiveSettings();
    const InstantRenderer still(s, previewEvent(s));
    s.windX = 100.0;
    s.windZ = -50.0;
    const InstantRenderer windy(s, previewEvent(s));
    const SpatialData& a = *still.spatial();
    const SpatialData& b = *windy.spatial();
    const double t = windy.smoke().smokeAge;
    EXPECT_EQ(b.pose.origin.x, a.pose.origin.x);
    // Wind is in world units per second, whereas the rise below is in emitter lengths per second
    // and so grows with the shot's scale.
    EXPECT_EQ(b.emitterPose.origin.x, a.emitterPose.origin.x + 100.0 * t);
    EXPECT_EQ(b.emitterPose.origin.z, a.emitterPose.origin.z - 50.0 * t);
    EXPECT_EQ(a.emitterPose.origin.y, a.pose.origin.y + s.smokeRise * still.scale().emitterLength * t);
}

// The flame providers stand on their own: built from the settings, the shot's
// hash and its flash progress they answer exactly what the shot's do.
TEST(InstantRenderer, FlameProvidersBuiltAloneMatchTheShots) {
    for (const std::int32_t style : {0, 1}) {
        Settings s = perspectiveSettings();
        s.renderStyle = style;
        Event e = previewEvent(s);
        e.flashProgress = 0.45;
        const InstantRenderer shot(s, e);
        const double jetScale = profileFor(s.model).jetScale;
        const ClassicFlame classic(s, shot.scale().shotHash, e.flashProgress, jetScale);
        const DetailedFlame& own = shot.spatial()->detailedFlame;
        // The fades are borrowed from the shot because they depend on the flame's scale on screen,
        // which the other arguments do not give.
        const DetailedFlame detailed(s, shot.scale().shotHash, e.flashProgress, jetScale, own.fades());
        int live = 0;
        for (int i = 1; i <= 24; ++i) {
            for (int j = -6; j <= 6; ++j) {
                const double x = 0.05 * i, y = 0.012 * j, z = -0.007 * j;
                const FlameSample a = classic.field(x, y, z), b = shot.classicFlame().field(x, y, z);
                EXPECT_EQ(a.density, b.density);
                EXPECT_EQ(a.core, b.core);
                EXPECT_EQ(a.heatOrBase, b.heatOrBase);
                const FlameSample c = detailed.turbulentFlame(x, y, z), d = own.turbulentFlame(x, y, z);
                EXPECT_EQ(c.density, d.density);
                EXPECT_EQ(c.core, d.core);
                EXPECT_EQ(c.heatOrBase, d.heatOrBase);
                // Counts points where both flames burn, so that matching zeros alone cannot pass.
                live += b.density > 0.0 && d.density > 0.0;
            }
        }
        EXPECT_GT(live, 0) << style;
        // The 3D box is the one both flames are bounded by.
        EXPECT_EQ(shot.spatial()->flameBox.max.x, classic.bounds().max.x);
        EXPECT_EQ(shot.spatial()->flameBox.max.y, detailed.bounds().max.y);
    }
}

// A shot built from replaced parts takes its 3D smoke box and its screen reach from them.
TEST(InstantRenderer, ReplacedPuffsBoundTheSmokeVolume) {
    Settings s = perspectiveSettings();
    // Sparks go off together with the flash: the last check needs the smoke alone to decide
    // whether the muzzle is reached.
    s.sparks = 0.0;
    Event e = previewEvent(s);
    e.flash = 0.0;  // smoke alone
    ShotParts parts = shotPartsOf(s, e, s);
    const SmokeField::Puff puff{
        .axial = 2.0, .radius = 0.1, .density = 1.0, .axialRadius = 0.15, .lateralRadius = 0.1, .depthRadius = 0.1};
    // The new field keeps the old one's look, which is read before the assignment replaces it. The
    // box is given by hand and must hold the puff out to 4.5 radii: 2 - 0.45 = 1.55 lies inside
    // its start at 1.5.
    parts.smoke.field = SmokeField({puff}, Box3D{{1.5, -0.5, -0.5}, {2.5, 0.5, 0.5}}, parts.smoke.field.look());
    const InstantRenderer shot(s, e, s, std::move(parts));
    const SpatialData& d = *shot.spatial();
    EXPECT_LE(d.smokeBox.min.x, 2.0 - 4.5 * 0.1);
    EXPECT_GE(d.smokeBox.max.x, 2.0 + 4.5 * 0.1);
    // The puff's centre, two flash lengths down the barrel, is reached; the muzzle is not.
    const Vec3 centre = d.emitterPose.toWorld({2.0 * shot.scale().emitterLength, 0.0, 0.0});
    // Pixels per world unit at the centre's depth: at z = 0 this is 2666.7 / 2000 = 1.33. The
    // puff's axial position is in emitter lengths, hence the factor emitterLength before toWorld.
    const double k = d.focalPixels / (centre.z + d.viewDistance);
    EXPECT_TRUE(shot.reaches(d.principalPoint.x + k * centre.x, d.principalPoint.y + k * centre.y));
    const Vec3 muzzle = d.emitterPose.origin;
    const double km = d.focalPixels / (muzzle.z + d.viewDistance);
    EXPECT_FALSE(shot.reaches(d.principalPoint.x + km * muzzle.x, d.principalPoint.y + km * muzzle.y));
}

}  // namespace
}  // namespace torvane
