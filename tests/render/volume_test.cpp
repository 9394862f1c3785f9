#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "model/event.h"
#include "model/settings.h"
#include "render/instant_renderer.h"
#include "tests/render/shots.h"

namespace torvane {
namespace {

// A shot in the middle of its flash.
Event litShot(double flashProgress = 0.4) { return liveShot(flashProgress, 0.05, 0.007); }

// A shot whose flash has ended while its smoke and sparks live on.
Event spentShot() {
    Event e = litShot(2.0);
    e.flash = 0.0;
    e.smokeProgress = 0.25;
    return e;
}

// The flame alone: no smoke, sparks or glow, and no shot-to-shot variation.
Settings flameOnly() {
    Settings s;
    s.smoke = 0.0;
    s.sparks = 0.0;
    s.glow = 0.0;
    s.variation = 0.0;
    return s;
}

// Canonical image point of a point on the flame axis, lengths from the muzzle.
Point onAxis(const InstantRenderer& shot, double lengths) {
    const SpatialData& s = *shot.spatial();
    const double d = lengths * shot.scale().length;
    const Vec3 p{s.pose.origin.x + d * s.pose.axisX.x, s.pose.origin.y + d * s.pose.axisX.y,
                 s.pose.origin.z + d * s.pose.axisX.z};
    const double scale = s.focalPixels / (s.perspective ? p.z + s.viewDistance : s.viewDistance);
    return {s.principalPoint.x + scale * p.x, s.principalPoint.y + scale * p.y};
}

SparkState sparkAt(Point position, double depth, double brightness) {
    SparkState spark = visibleSpark(position, 2.0, brightness, 1.0);
    spark.depth = depth;
    return spark;
}

void expectPixelNear(const Pixel& got, double r, double g, double b, double a) {
    EXPECT_NEAR(got.r, r, 2e-6 * (1.0 + std::abs(r)));
    EXPECT_NEAR(got.g, g, 2e-6 * (1.0 + std::abs(g)));
    EXPECT_NEAR(got.b, b, 2e-6 * (1.0 + std::abs(b)));
    EXPECT_NEAR(got.a, a, 2e-6);
}

TEST(Sample3D, SparkSpritesCompositeInDepthOrderAroundTheFlame) {
    Settings settings = flameOnly();
    settings.sparks = 1.0;
    const Point p = onAxis(withSparks(settings, litShot(), {}), 0.3);
    const auto sampleWith = [&](std::vector<SparkState> sparks) {
        return withSparks(settings, litShot(), std::move(sparks)).sample(p.x, p.y);
    };
    const Pixel flame = sampleWith({});
    ASSERT_GT(flame.a, 0.05f);

    // A spark of brightness 0.2 at its centre: e = 0.2, alpha 1 - e^-0.4.
    const double e = 0.2;
    const double sr = 15.0 * e, sg = 9.65 * e, sb = 4.525 * e;
    const double sa = 1.0 - std::exp(-2.0 * e);

    expectPixelNear(sampleWith({sparkAt(p, 1500.0, e)}), sr + (1.0 - sa) * flame.r, sg + (1.0 - sa) * flame.g,
                    sb + (1.0 - sa) * flame.b, sa + (1.0 - sa) * flame.a);

    const double t = 1.0 - flame.a;
    expectPixelNear(sampleWith({sparkAt(p, 2600.0, e)}), flame.r + t * sr, flame.g + t * sg, flame.b + t * sb,
                    1.0 - t * (1.0 - sa));

    // An opaque spark in front hides the flame; one inside it hides the back half.
    const Pixel front = sampleWith({sparkAt(p, 1500.0, 30.0)});
    expectPixelNear(front, 450.0, 289.5, 135.75, 1.0);
    const Pixel inside = sampleWith({sparkAt(p, 2000.0, 30.0)});
    EXPECT_EQ(inside.a, 1.0f);
    EXPECT_NE(inside.r, front.r);
    EXPECT_LT(inside.r, 450.0f + flame.r);

    // Two sprites at the same depth are both drawn.
    const double two = 1.0 - (1.0 - sa) * (1.0 - sa);
    expectPixelNear(sampleWith({sparkAt(p, 1500.0, e), sparkAt(p, 1500.0, e)}), sr * (2.0 - sa) + (1.0 - two) * flame.r,
                    sg * (2.0 - sa) + (1.0 - two) * flame.g, sb * (2.0 - sa) + (1.0 - two) * flame.b,
                    two + (1.0 - two) * flame.a);

    // A spark nearer than the near clip plane is dropped.
    EXPECT_EQ(sampleWith({sparkAt(p, 0.5, e)}), flame);
    // A shot built with its sparks reaches each of them.
    const InstantRenderer lit = withSparks(settings, litShot(), {sparkAt({p.x + 700.0, p.y}, 1500.0, e)});
    EXPECT_TRUE(lit.reaches(p.x + 700.0, p.y));
    EXPECT_GT(lit.sample(p.x + 700.0, p.y).a, 0.0f);
}

TEST(Sample3D, NearPlaneClipsTheVolumeInBothCameras) {
    for (const std::int32_t projection : {1, 2}) {
        SCOPED_TRACE(projection);
        Settings settings = flameOnly();
        settings.projection = projection;
        const InstantRenderer whole(settings, litShot());
        const Point p = onAxis(whole, 0.3);
        const Pixel all = whole.sample(p.x, p.y);

        // The plane through the muzzle's depth keeps the far half of the flame.
        settings.nearClip = 2000.0;
        const Pixel half = InstantRenderer(settings, litShot()).sample(p.x, p.y);
        EXPECT_GT(half.a, 0.0f);
        EXPECT_LT(half.a, all.a);
        EXPECT_LT(half.r, all.r);

        // Beyond the whole flame nothing is left, and the glow of a clipped muzzle is gone too.
        settings.nearClip = 2500.0;
        settings.glow = 1.0;
        const InstantRenderer clipped(settings, litShot());
        EXPECT_FALSE(clipped.spatial()->glowVisible);
        EXPECT_EQ(clipped.sample(p.x, p.y), Pixel{});
    }
}

TEST(Sample3D, GlowLiesOverTheVolumeWithItsOwnAlpha) {
    for (const std::int32_t style : {0, 1}) {
        SCOPED_TRACE(style);
        Settings settings = flameOnly();
        settings.renderStyle = style;
        Settings glowing = settings;
        glowing.glow = 1.5;
        glowing.glowRadius = 2.0;
        settings.glowRadius = 2.0;
        const InstantRenderer dark(settings, litShot());
        const InstantRenderer lit(glowing, litShot());
        const SpatialData& s = *lit.spatial();
        ASSERT_TRUE(s.glowVisible);
        const Point flame = onAxis(lit, 0.3);
        // One point inside the flame, one where the ray misses every box.
        for (const Point p : {flame, Point{flame.x, flame.y + 300.0}}) {
            const Pixel base = dark.sample(p.x, p.y);
            const double dx = p.x - s.glowCenter.x;
            const double dy = p.y - s.glowCenter.y;
            const double gw = std::exp(-4.0 * (dx * dx + dy * dy) / s.glowRadiusSquared) * s.glowAmount;
            const double ag = 1.0 - std::exp(-0.45 * gw);
            const double ge = gw * s.exposureGain;
            expectPixelNear(lit.sample(p.x, p.y), (1.0 - ag) * base.r + 1.5 * ge, (1.0 - ag) * base.g + 0.75 * ge,
                            (1.0 - ag) * base.b + 0.22 * ge, (1.0 - ag) * base.a + ag);
        }
        EXPECT_EQ(dark.sample(flame.x, flame.y + 300.0), Pixel{});
        // Where the glow's alpha is below 1e-8 the pixel is exactly zero.
        EXPECT_EQ(lit.sample(flame.x, flame.y + 3000.0), Pixel{});
    }
}

TEST(Sample3D, ZeroFlashShotKeepsSmokeAndSparks) {
    Settings settings;
    settings.sparks = 1.0;
    settings.glow = 1.0;
    const InstantRenderer shot(settings, spentShot());
    int sparksSeen = 0;
    for (const SparkState& spark : shot.shotSparks()) {
        if (spark.visible) {
            ++sparksSeen;
            EXPECT_GT(shot.sample(spark.position.x, spark.position.y).a, 0.0f);
        }
    }
    EXPECT_GT(sparksSeen, 0);

    Settings bare = settings;
    bare.smoke = 0.0;
    bare.sparks = 0.0;
    const InstantRenderer nothing(bare, spentShot());
    double smokeCover = 0.0;
    for (int j = 0; j < 60; ++j) {
        for (int i = 0; i < 80; ++i) {
            const double x = 900.0 + 8.0 * i, y = 300.0 + 8.0 * j;
            smokeCover += shot.sample(x, y).a;
            // No flame, core or glow once the flash is over.
            EXPECT_EQ(nothing.sample(x, y), Pixel{});
        }
    }
    EXPECT_GT(smokeCover, 1.0);
}

// Without flame light and shadow, every smoke step is lit by the same key
// light, so colour over alpha is that light: 1.2 x smokeBrightness in the
// classic style, the phase-weighted light in the detailed one.
TEST(Sample3D, UnshadowedSmokeCarriesTheKeyLightOfItsStyle) {
    for (const std::int32_t style : {0, 1}) {
        SCOPED_TRACE(style);
        Settings settings;
        settings.sparks = 0.0;
        settings.smoke = 1.0;
        settings.smokeShadow = 0.0;
        settings.renderStyle = style;
        const InstantRenderer shot(settings, spentShot());
        const SpatialData& s = *shot.spatial();
        int covered = 0;
        for (int j = 0; j < 40; ++j) {
            for (int i = 0; i < 60; ++i) {
                const double x = 900.0 + 10.0 * i, y = 300.0 + 10.0 * j;
                const Pixel p = shot.sample(x, y);
                if (p.a < 0.01f) continue;
                ++covered;
                double light = 1.2 * settings.smokeBrightness;
                if (style == 1) {
                    const double a = (x - s.principalPoint.x) / s.focalPixels;
                    const double b = (y - s.principalPoint.y) / s.focalPixels;
                    const double dz = 1.0 / std::sqrt(a * a + b * b + 1.0);
                    const double mu = a * dz * s.lightWorld.x + b * dz * s.lightWorld.y + dz * s.lightWorld.z;
                    light = settings.smokeBrightness * (0.14 + 0.86 * 0.9375 / std::pow(1.0625 - 0.5 * mu, 1.5));
                }
                EXPECT_NEAR(p.r / p.a, light, 1e-5 * light);
                EXPECT_NEAR(p.g / p.r, 0.98, 1e-5);
                EXPECT_NEAR(p.b / p.r, 0.96, 1e-5);
            }
        }
        EXPECT_GT(covered, 10);
    }
}

// Without the blue base and the core the classic flame's colour is its hot
// gas alone: green and blue follow the temperature and fade late in the
// flash by the same factor, red does not.
TEST(Sample3D, ClassicFlameColourFollowsTemperatureAndLateFade) {
    for (const double temperature : {0.0, 0.5, 1.0}) {
        for (const double progress : {0.1, 0.9}) {
            SCOPED_TRACE(testing::Message() << temperature << " " << progress);
            Settings settings = flameOnly();
            settings.renderStyle = 0;
            settings.blueBase = 0.0;
            settings.coreBrightness = 0.0;
            settings.temperature = temperature;
            const InstantRenderer shot(settings, litShot(progress));
            const double late = shot.spatial()->lateFade;
            const Point p = onAxis(shot, 0.3);
            const Pixel pixel = shot.sample(p.x, p.y);
            ASSERT_GT(pixel.r, 0.01f);
            EXPECT_NEAR(pixel.g / pixel.r, late * (20.0 * temperature + 13.0) / 75.0, 1e-5);
            EXPECT_NEAR(pixel.b / pixel.r, late * (3.0 * temperature + 0.5) / 75.0, 1e-5);
        }
    }
}

TEST(Sample3D, PlumeBounceOnlyLightsDetailedSmokeWhileTheFlashIsLit) {
    struct Case {
        std::int32_t style;
        bool lit;
        bool changes;
    };
    for (const Case c : {Case{1, true, true}, Case{1, false, false}, Case{0, true, false}, Case{0, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.lit);
        Settings settings;
        settings.sparks = 0.0;
        settings.smoke = 1.0;
        settings.renderStyle = c.style;
        Settings bounce = settings;
        bounce.plumeBounce = 2.0;
        Event event = c.lit ? litShot() : spentShot();
        event.smokeProgress = 0.1;
        const InstantRenderer plain(settings, event), bounced(bounce, event);
        bool differs = false;
        for (int j = 0; j < 30; ++j) {
            for (int i = 0; i < 40; ++i) {
                const double x = 940.0 + 12.0 * i, y = 360.0 + 12.0 * j;
                const Pixel a = plain.sample(x, y), b = bounced.sample(x, y);
                if (!c.changes) {
                    ASSERT_EQ(a, b) << x << " " << y;
                }
                differs = differs || b.r > a.r;
            }
        }
        EXPECT_EQ(differs, c.changes);
    }
}

std::vector<Settings> variedShots() {
    std::vector<Settings> all;
    Settings s;
    all.push_back(s);
    s.renderStyle = 0;
    all.push_back(s);
    s.projection = 1;
    all.push_back(s);
    Settings t;
    t.rotationY = 90.0;  // barrel straight at the camera
    t.quality = 3;
    all.push_back(t);
    t.rotationY = -75.0;
    t.rotationZ = 40.0;
    t.quality = 0;
    t.smokeBillow = 1.0;
    t.smokeErosion = 1.0;
    t.plumeBounce = 1.0;
    t.flameStretch = 3.0;
    all.push_back(t);
    Settings n;
    n.nearClip = 2000.0;
    n.positionZ = -1990.0;  // the muzzle right at the lens
    all.push_back(n);
    Settings small;
    small.cameraDistance = 1e6;  // a flame too small on screen for its detail levels
    all.push_back(small);
    return all;
}

TEST(Sample3D, FiniteAndBoundedOverTheFrame) {
    for (const Settings& settings : variedShots()) {
        const InstantRenderer shot(settings, litShot(0.6));
        // The whole frame coarsely, the flame's neighbourhood finely.
        for (const auto& [x0, y0, step, nx, ny] :
             {std::tuple{7.0, 3.0, 40.0, 48, 27}, std::tuple{700.0, 300.0, 9.0, 80, 50}}) {
            for (int j = 0; j < ny; ++j) {
                for (int i = 0; i < nx; ++i) {
                    const Pixel p = shot.sample(x0 + i * step, y0 + j * step);
                    ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b)) << i << " " << j;
                    ASSERT_GE(p.a, 0.0f);
                    ASSERT_LE(p.a, 1.0f);
                    ASSERT_GE(std::min({p.r, p.g, p.b}), 0.0f);
                }
            }
        }
    }
}

TEST(Sample3D, SameImageOnAnyNumberOfThreads) {
    const InstantRenderer shot(Settings{}, litShot());
    const int w = 96, h = 54;
    const auto render = [&](int threads) {
        std::vector<Pixel> image(static_cast<std::size_t>(w * h));
        const auto rows = [&](int first) {
            for (int j = first; j < h; j += threads) {
                for (int i = 0; i < w; ++i) {
                    image[static_cast<std::size_t>(j * w + i)] = shot.sample(920.0 + 3.0 * i, 460.0 + 3.0 * j);
                }
            }
        };
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t) workers.emplace_back(rows, t);
        rows(0);
        for (std::thread& worker : workers) worker.join();
        return image;
    };
    const std::vector<Pixel> one = render(1);
    double cover = 0.0;
    for (const Pixel& p : one) cover += p.a;
    EXPECT_GT(cover, 50.0);
    for (int threads : {3, 8}) {
        const std::vector<Pixel> many = render(threads);
        EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(Pixel)), 0) << threads;
    }
}

}  // namespace
}  // namespace torvane
