#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/noise.h"
#include "model/profiles.h"
#include "render/instant_renderer.h"
#include "render/shot_hash.h"
#include "tests/render/probe.h"

namespace torvane {
namespace {

static_assert(!std::is_copy_constructible_v<InstantRenderer>);
static_assert(!std::is_copy_assignable_v<InstantRenderer>);
static_assert(std::is_nothrow_move_constructible_v<InstantRenderer>);
static_assert(std::is_nothrow_move_assignable_v<InstantRenderer>);

Settings perspectiveSettings() { return Settings{}; }

TEST(InstantRenderer, ModelIndexIsClampedAndSizeAndWidthHaveFloors) {
    Settings s = legacySettings();
    s.variation = 0.0;
    struct Case {
        int model;
        double size, width;
        int expectRow;
        double expectSize, expectWidth;
    };
    for (const Case c : {Case{-3, 240.0, 1.0, 0, 240.0, 1.0}, Case{12, 240.0, 1.0, 7, 240.0, 1.0},
                         Case{3, 0.25, 0.01, 3, 1.0, 0.1}, Case{5, -10.0, -1.0, 5, 1.0, 0.1}}) {
        s.model = c.model;
        s.size = c.size;
        s.width = c.width;
        const InstantRenderer shot(s, previewEvent(s));
        const InstantRendererProbe p{shot};
        EXPECT_EQ(p.length(), profiles[c.expectRow].lengthScale * c.expectSize) << c.model;
        EXPECT_EQ(p.widthScale(), profiles[c.expectRow].widthScale * c.expectWidth) << c.model;
    }
}

TEST(InstantRenderer, VariationSeparatesShotsButNotFrames) {
    Settings s = legacySettings();
    Event first = previewEvent(s);
    Event second = first;
    second.index = 1;

    s.variation = 0.0;
    {
        const InstantRenderer a(s, first), b(s, second);
        EXPECT_EQ(InstantRendererProbe{a}.length(), InstantRendererProbe{b}.length());
        EXPECT_EQ(InstantRendererProbe{a}.widthScale(), InstantRendererProbe{b}.widthScale());
    }
    s.variation = 0.8;
    {
        const InstantRenderer a(s, first), b(s, second);
        EXPECT_NE(InstantRendererProbe{a}.length(), InstantRendererProbe{b}.length());
        EXPECT_NE(InstantRendererProbe{a}.widthScale(), InstantRendererProbe{b}.widthScale());
        // The same shot later in its life keeps its size.
        Event later = first;
        later.flashProgress = 0.6;
        later.smokeProgress = 0.4;
        const InstantRenderer c(s, later);
        EXPECT_EQ(InstantRendererProbe{a}.length(), InstantRendererProbe{c}.length());
    }
}

TEST(InstantRenderer, NoSmokeGivesNoPuffsAndEmptyBounds) {
    for (int which = 0; which < 2; ++which) {
        Settings s = legacySettings();
        Event e = previewEvent(s);
        if (which == 0)
            s.smoke = 0.0;
        else
            e.smoke = 0.0;
        const InstantRenderer shot(s, e);
        const InstantRendererProbe p{shot};
        EXPECT_TRUE(p.puffs().empty());
        EXPECT_EQ(p.smokeBounds().min.x, 1e30);
        EXPECT_EQ(p.smokeBounds().max.z, -1e30);
        EXPECT_EQ(p.smokeReach(), 0.0);
    }
}

TEST(InstantRenderer, PuffsFollowTheirHashedLayout) {
    const Settings s = legacySettings();
    const Event e = previewEvent(s);
    const InstantRenderer shot(s, e);
    const InstantRendererProbe p{shot};
    ASSERT_EQ(p.puffs().size(), 7u);  // classic smoke

    const double t = e.smokeProgress * s.smokeSeconds;
    EXPECT_EQ(p.smokeAge(), t);
    const InstantRenderer::Puff& first = p.puffs()[0];
    EXPECT_EQ(first.lateral, 0.0);
    EXPECT_EQ(first.depth, 0.0);
    const double c = unitHash(p.shotHash() + 6);
    EXPECT_EQ(first.axial, s.smokeDrift * t * (0.5 * c + 0.7) + 0 * 0.018 + 0.06);
    const double g = 1.0 + s.smokeExpansion * std::sqrt(t) * 2.2;
    EXPECT_EQ(first.radius, (0.035 * unitHash(p.shotHash() + 5) + 0.035) * g);
    EXPECT_EQ(first.axialRadius, 1.5 * first.radius);
    EXPECT_EQ(first.lateralRadius, p.emitterWidthScale() * first.radius);
    EXPECT_EQ(first.depthRadius, first.radius);  // image plane: depth is not widened

    for (const InstantRenderer::Puff& puff : p.puffs()) {
        EXPECT_LE(p.smokeBounds().min.x, puff.axial - 3.0 * puff.axialRadius);
        EXPECT_GE(p.smokeBounds().max.y, puff.lateral + 3.0 * puff.lateralRadius);
        EXPECT_GE(p.smokeReach(), 3.0 * puff.radius + std::abs(puff.depth));
    }
}

TEST(InstantRenderer, SpatialDataOnlyIn3DAndBillowOnlyWhenDetailed) {
    Settings s = legacySettings();
    s.smokeBillow = 1.0;
    const InstantRenderer legacy(s, previewEvent(s));
    EXPECT_EQ(InstantRendererProbe{legacy}.spatial(), nullptr);
    EXPECT_EQ(InstantRendererProbe{legacy}.billow(), 0.0);

    s.projection = 1;
    s.renderStyle = 0;
    const InstantRenderer classic(s, previewEvent(s));
    EXPECT_NE(InstantRendererProbe{classic}.spatial(), nullptr);
    EXPECT_EQ(InstantRendererProbe{classic}.billow(), 0.0);
    EXPECT_EQ(InstantRendererProbe{classic}.puffs().size(), 7u);

    s.renderStyle = 1;
    const InstantRenderer detailed(s, previewEvent(s));
    EXPECT_GT(InstantRendererProbe{detailed}.billow(), 0.0);
    EXPECT_EQ(InstantRendererProbe{detailed}.puffs().size(), 14u);
    EXPECT_EQ(InstantRendererProbe{detailed}.puffs()[0].depthRadius,
              InstantRendererProbe{detailed}.emitterWidthScale() * InstantRendererProbe{detailed}.puffs()[0].radius);
}

TEST(InstantRenderer, MoveKeepsTheSpatialBlockInPlace) {
    const Settings s = perspectiveSettings();
    InstantRenderer shot(s, previewEvent(s));
    const SpatialData* block = InstantRendererProbe{shot}.spatial();
    std::vector<InstantRenderer> shots;
    shots.push_back(std::move(shot));
    for (int i = 0; i < 20; ++i) shots.emplace_back(s, previewEvent(s));  // forces regrowth
    EXPECT_EQ(InstantRendererProbe{shots.front()}.spatial(), block);
}

TEST(InstantRenderer, CameraGlowAndBoxesOfTheDefaultShot) {
    const Settings s = perspectiveSettings();
    const Event e = previewEvent(s);
    const InstantRenderer shot(s, e);
    const InstantRendererProbe p{shot};
    const SpatialData& d = *p.spatial();

    EXPECT_EQ(d.frameCenter.x, 960.0);
    EXPECT_EQ(d.principalPoint.y, 540.0);
    EXPECT_EQ(d.focalPixels, 1920.0 * 50.0 / 36.0);
    EXPECT_EQ(d.viewDistance, 2000.0);
    EXPECT_TRUE(d.perspective);

    // The muzzle sits on the focus plane at centre, so the glow is on screen
    // just down the barrel from it.
    EXPECT_TRUE(d.glowVisible);
    EXPECT_NEAR(d.glowCenter.y, 540.0, 1e-9);
    EXPECT_GT(d.glowCenter.x, 960.0);
    EXPECT_DOUBLE_EQ(d.glowAmount, s.glow * 0.22 * e.flash);

    EXPECT_EQ(d.flameBox.min.x, 0.0);
    EXPECT_EQ(d.flameBox.max.x, d.flameReach);
    EXPECT_EQ(d.flameBox.min.y, -d.flameRadius);
    EXPECT_EQ(d.flameScale.y, p.length() * p.widthScale());
    EXPECT_EQ(d.smokeScale.z, p.emitterLength());
    EXPECT_LT(d.smokeBox.min.x, d.smokeBox.max.x);
    EXPECT_DOUBLE_EQ(std::hypot(d.lightWorld.x, d.lightWorld.y, d.lightWorld.z), 1.0);
    EXPECT_EQ(d.exposureGain, 1.0);
    EXPECT_EQ(d.ribbonCompress, 1.0);
    EXPECT_EQ(d.ribbonFrequency, 1.0);
}

TEST(InstantRenderer, GrowthAtTheStartAndEndOfTheFlash) {
    Settings s = perspectiveSettings();
    struct Case {
        double progress, growth;
    };
    for (const Case c : {Case{0.0, 0.12}, Case{1.0, 0.12 + 1.05 * (1.0 - std::exp(-12.0))},
                         Case{3.5, 0.12 + 1.05 * (1.0 - std::exp(-12.0))}}) {
        Event e = previewEvent(s);
        e.flashProgress = c.progress;
        const InstantRenderer shot(s, e);
        const SpatialData& d = *InstantRendererProbe{shot}.spatial();
        EXPECT_EQ(d.growth, c.growth) << c.progress;
        EXPECT_EQ(d.flashProgress, std::min(c.progress, 1.0));
    }
}

TEST(InstantRenderer, JetCountIsRoundedAndClamped) {
    Settings s = perspectiveSettings();
    struct Case {
        double count;
        int jets;
    };
    for (const Case c : {Case{2.5, 3}, Case{8.4, 8}, Case{2.49, 2}, Case{0.0, 2}, Case{20.0, 8}, Case{5.0, 5},
                         Case{std::numeric_limits<double>::quiet_NaN(), 2}}) {
        s.jetCount = c.count;
        const InstantRenderer shot(s, previewEvent(s));
        const SpatialData& d = *InstantRendererProbe{shot}.spatial();
        EXPECT_EQ(d.jetsUsed, c.jets) << c.count;
        for (int j = d.jetsUsed; j < 8; ++j) EXPECT_EQ(d.jetTable[j].length, 0.0);
    }
}

TEST(InstantRenderer, ShadowProbesByQuality) {
    Settings s = perspectiveSettings();
    struct Case {
        int quality, steps;
        double first, last;
    };
    for (const Case c : {Case{0, 4, 0.04, 0.28}, Case{1, 4, 0.04, 0.28}, Case{2, 8, 0.02, 0.30}, Case{3, 8, 0.02, 0.30},
                         Case{4, 4, 0.04, 0.28}, Case{-1, 4, 0.04, 0.28}}) {
        s.quality = c.quality;
        const InstantRenderer shot(s, previewEvent(s));
        const SpatialData& d = *InstantRendererProbe{shot}.spatial();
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
    s.positionZ = -2500.0;
    for (int projection : {1, 2}) {
        s.projection = projection;
        const InstantRenderer shot(s, previewEvent(s));
        const SpatialData& d = *InstantRendererProbe{shot}.spatial();
        EXPECT_FALSE(d.glowVisible);
        EXPECT_EQ(d.glowCenter.x, 0.0);
        EXPECT_EQ(d.glowCenter.y, 0.0);
        EXPECT_EQ(d.glowRadiusSquared, 0.01 * 0.01);
        EXPECT_EQ(d.mediumDetailFade, 0.0);  // scale 0, so the flame counts as tiny
    }
}

TEST(InstantRenderer, WindAndRiseMoveTheSmokeButNotTheFlame) {
    Settings s = perspectiveSettings();
    const InstantRenderer still(s, previewEvent(s));
    s.windX = 100.0;
    s.windZ = -50.0;
    const InstantRenderer windy(s, previewEvent(s));
    const SpatialData& a = *InstantRendererProbe{still}.spatial();
    const SpatialData& b = *InstantRendererProbe{windy}.spatial();
    const double t = InstantRendererProbe{windy}.smokeAge();
    EXPECT_EQ(b.pose.origin.x, a.pose.origin.x);
    EXPECT_EQ(b.emitterPose.origin.x, a.emitterPose.origin.x + 100.0 * t);
    EXPECT_EQ(b.emitterPose.origin.z, a.emitterPose.origin.z - 50.0 * t);
    EXPECT_EQ(a.emitterPose.origin.y, a.pose.origin.y + s.smokeRise * InstantRendererProbe{still}.emitterLength() * t);
}

}  // namespace
}  // namespace torvane
