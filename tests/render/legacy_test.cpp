/*
 * Builds shots with projection 0 and checks the pixels they return, partly through rough
 * brightness and colour limits and partly by recomputing the expected value. Each test edits a
 * Settings first and then derives the Event and the InstantRenderer from it, so a later edit needs
 * a new renderer to take effect. Tests that isolate one layer switch the others off through the
 * settings, end the flash through the event, or build a shot from sparks alone. Comparisons with a
 * default Pixel are exact, since an undrawn place must return plain zeros. Loops that skip samples
 * count what they did check, so that they cannot pass without testing anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#include "base/noise.h"
#include "base/scalar.h"
#include "render/instant_renderer.h"
#include "render/shot_hash.h"
#include "tests/render/shots.h"

namespace torvane {
namespace {

bool finite(const Pixel& p) {
    return std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b) && std::isfinite(p.a);
}

double luminance(const Pixel& p) { return 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b; }

// Samples a 96 x 54 grid over the project frame, plus a dense patch around
// the muzzle where every term of the flash is non-zero.
std::vector<Pixel> grid(const InstantRenderer& shot) {
    // The coarse pass samples cell centres from (10, 10) to (1910, 1070). The dense one covers x
    // from 900 to 1223.9 and y from 470 to 614.3, giving 5184 + 3200 = 8384 pixels in a fixed
    // order that the thread test relies on.
    std::vector<Pixel> out;
    for (int j = 0; j < 54; ++j)
        for (int i = 0; i < 96; ++i) out.push_back(shot.sample((i + 0.5) * 20.0, (j + 0.5) * 20.0));
    for (int j = 0; j < 40; ++j)
        for (int i = 0; i < 80; ++i) out.push_back(shot.sample(900.0 + i * 4.1, 470.0 + j * 3.7));
    return out;
}

TEST(LegacySample, DefaultShotHasABrightCoreAtCentreAndFlameTowardPlusX) {
    const Settings s = legacySettings();
    const InstantRenderer shot(s, previewEvent(s));
    const double L = shot.scale().length;

    // Offsets are fractions of the shot's own length, so the probes stay at the same places in the
    // flame if the default size changes.
    const Pixel core = shot.sample(s.center.x + 0.008 * L, s.center.y);
    const Pixel ahead = shot.sample(s.center.x + 0.3 * L, s.center.y);
    const Pixel behind = shot.sample(s.center.x - 0.3 * L, s.center.y);
    const Pixel above = shot.sample(s.center.x + 0.3 * L, s.center.y + 0.5 * L);

    // White-hot at the muzzle: the brightest and most neutral part.
    EXPECT_GT(luminance(core), 2.0 * luminance(ahead));
    EXPECT_GT(core.b / core.r, 0.7f);
    EXPECT_GT(core.a, 0.7f);
    // Flame toward +x, warm (red over blue); only faint glow behind and beside.
    EXPECT_GT(ahead.a, 0.5f);
    EXPECT_GT(ahead.r, 4.0f * ahead.b);
    EXPECT_GT(luminance(ahead), 20.0 * luminance(behind));
    EXPECT_GT(luminance(ahead), 20.0 * luminance(above));
    EXPECT_GT(behind.r, 0.0f);  // the glow reaches behind the muzzle
}

TEST(LegacySample, RotationTurnsTheFlameCounterclockwise) {
    Settings s = legacySettings();
    // The flame moves from +x to +y at 90 degrees, which fixes both the direction of rotation and
    // the unit of the setting. The second probe makes sure that the flame has left its old
    // direction.
    s.rotation = 90.0;
    const InstantRenderer shot(s, previewEvent(s));
    const double L = shot.scale().length;
    EXPECT_GT(shot.sample(s.center.x, s.center.y + 0.3 * L).a, 0.5f);
    EXPECT_LT(shot.sample(s.center.x + 0.3 * L, s.center.y).a, 0.05f);
}

TEST(LegacySample, ZeroIntensityOrOpacityGivesExactlyNothing) {
    struct Case {
        double intensity, opacity;
    };
    // Negative values must behave like zero and not subtract light or coverage. Smoke and sparks
    // are turned up because they can draw without the flame, so they have to obey intensity and
    // opacity too.
    for (const Case c : {Case{0.0, 1.0}, Case{-2.0, 1.0}, Case{1.0, 0.0}, Case{1.0, -0.5}}) {
        Settings s = legacySettings();
        s.intensity = c.intensity;
        s.opacity = c.opacity;
        s.smoke = 1.0;
        s.sparks = 1.0;
        const InstantRenderer shot(s, previewEvent(s));
        for (const Pixel& p : grid(shot)) ASSERT_EQ(p, Pixel{}) << c.intensity << " " << c.opacity;
    }
}

TEST(LegacySample, AlphaStaysInUnitRangeAndNothingIsNaN) {
    struct Case {
        const char* name;
        void (*edit)(Settings&);
    };
    // clang-format off
    const Case cases[] = {
        {"defaults", [](Settings&) {}},
        {"draft", [](Settings& s) { s.quality = 0; }},
        {"hero tilted", [](Settings& s) { s.quality = 3; s.viewAngle = 70.0; }},
        {"side on", [](Settings& s) { s.viewAngle = 90.0; s.rotation = -135.0; }},
        {"hot", [](Settings& s) { s.intensity = 8.0; s.exposure = 4.0; s.smoke = 3.0; s.sparks = 1.0; }},
        {"varied", [](Settings& s) { s.variation = 1.0; s.seed = 12345.0; s.model = 6; s.jetCount = 8.0; }},
        {"degenerate widths", [](Settings& s) { s.glowRadius = 0.0; s.coreSize = 0.0; s.jetLength = 0.0; }},
        {"tongues only", [](Settings& s) { s.tongueSeparation = 1.0; s.filaments = 1.0; }},
        {"body only", [](Settings& s) { s.tongueSeparation = 0.0; s.detail = 0.0; }},
    };
    // clang-format on
    for (const Case& c : cases) {
        Settings s = legacySettings();
        c.edit(s);
        const InstantRenderer shot(s, previewEvent(s));
        // Finiteness is tested first so that a NaN is reported as such. Alpha has an upper limit
        // of 1, while colour has none because bright light may exceed 1.
        for (const Pixel& p : grid(shot)) {
            ASSERT_TRUE(finite(p)) << c.name;
            ASSERT_GE(p.a, 0.0f) << c.name;
            ASSERT_LE(p.a, 1.0f) << c.name;
            ASSERT_GE(p.r, 0.0f) << c.name;
        }
    }
}

TEST(LegacySample, DegenerateGlowAndCoreWidthsAddNothingInsteadOfNaN) {
    Settings s = legacySettings();
    s.glowRadius = 0.0;
    s.coreSize = 0.0;
    s.smoke = 0.0;
    s.sparks = 0.0;
    const InstantRenderer shot(s, previewEvent(s));
    const double L = shot.scale().length;
    // The glow's own centre, where its exponent would be 0/0.
    const Pixel p = shot.sample(s.center.x + 0.13 * L, s.center.y);
    EXPECT_TRUE(finite(p));
}

TEST(LegacySample, BodyOnlyFlameStaysInsideItsTaperedRadius) {
    Settings s = legacySettings();
    s.tongueSeparation = 0.0;
    s.jets = 0.0;
    s.glow = 0.0;
    s.smoke = 0.0;
    s.sparks = 0.0;
    const InstantRenderer shot(s, previewEvent(s));
    // The body is at most 0.085 x + 0.018 flame units wide, plus the axis wander
    // (past the muzzle, where the core and base have faded).
    for (int i = 12; i < 48; ++i) {
        const double u = 0.025 * i;
        const double reach = (0.085 * u + 0.018 + 0.5 * (0.04 * u + 0.007) * s.turbulence) * shot.scale().widthScale;
        EXPECT_EQ(shot.sample(s.center.x + u * shot.scale().length, s.center.y + 1.01 * reach * shot.scale().length),
                  Pixel{})
            << u;
    }
    // A shot that draws nothing would satisfy the loop above, so the axis must still be clearly
    // covered.
    EXPECT_GT(shot.sample(s.center.x + 0.2 * shot.scale().length, s.center.y).a, 0.5f);
}

TEST(LegacySample, TonguesFollowTheirHashedLayout) {
    Settings s = legacySettings();
    s.rollup = 1.3;
    s.flameFlow = 1.7;
    Event e = previewEvent(s);
    e.flashProgress = 0.6;  // late enough for the roots to have detached
    const InstantRenderer shot(s, e);
    // The expected layout is recomputed in double and compared exactly. Regrouping a sum or
    // product on either side can change the last bit and fail the test.
    const double f = 0.6;
    // At f = 0.6 the exponential is about 0.00075, so growth is about 1.169 and the tongues are
    // nearly at full length.
    const double growth = 0.12 + 1.05 * (1.0 - std::exp(-12.0 * f));
    const double flow = s.flameFlow * f;
    auto H = [&](std::uint32_t k) { return unitHash(shot.scale().shotHash + k); };

    int present = 0;
    for (const double d : {-0.05, 0.0, 0.03, 0.11, 0.27, 0.45, 0.62, 0.8, 1.4}) {
        const auto set = shot.classicFlame().tongueSet(d);
        for (std::uint32_t i = 0; i < 7; ++i) {
            // Each tongue reads its hash values from its own block, 131 apart. The offsets 2 to 9
            // therefore never overlap between tongues, and the unsigned sum with the shot hash may
            // wrap.
            const std::uint32_t h = 131 * i;
            // With growth near 1.169, L lies between about 0.65 and 1.26. So -0.05, 0 and 1.4 miss
            // every tongue, while the five positions from 0.03 to 0.62 hit all seven, which gives
            // at least 35 present entries. The floor of 0.01 keeps the division below defined.
            const double L = std::max((0.56 + 0.52 * H(h + 2)) * growth, 0.01);
            const double t = d / L;
            if (!(t > 0.0 && t < 1.0)) {
                EXPECT_EQ(set[i].du, 0.0);
                EXPECT_EQ(set[i].dv, 0.0);
                EXPECT_EQ(set[i].radius, 0.0);
                EXPECT_EQ(set[i].weight, 0.0);
                continue;
            }
            ++present;
            // The tongues are spread evenly around the axis, and the hash then turns each by at
            // most 0.35 radians either way.
            const double phi = 2.0 * std::numbers::pi * i / 7.0 + 0.7 * (H(h + 7) - 0.5);
            const double A = (0.055 + 0.1 * H(h + 3)) * std::pow(t, 0.8);
            const double q = 0.045 * s.rollup * (t * t) * std::sin(6.28 * H(h + 9) + 7.0 * t - 4.0 * flow);
            // Here detach is 0.7 * 0.25 = 0.175, so the root fades in over t from 0.175 to 0.255
            // and the tip fades out from 0.72 to 1. At d = 0.03 t is below 0.05, a place where the
            // root has already let go.
            const double detach = 0.7 * std::max(f - 0.35, 0.0);
            EXPECT_EQ(set[i].du, q + A * std::cos(phi)) << d << " " << i;
            EXPECT_EQ(set[i].dv, 0.65 * q + A * std::sin(phi)) << d << " " << i;
            EXPECT_EQ(set[i].radius, 0.011 + 0.035 * std::sin(std::numbers::pi * t)) << d << " " << i;
            EXPECT_EQ(set[i].weight,
                      (0.6 + 0.4 * H(h + 5)) * smoothstep((t - detach) / 0.08) * (1.0 - smoothstep((t - 0.72) / 0.28)))
                << d << " " << i;
        }
    }
    EXPECT_GT(present, 20);
}

TEST(LegacySample, EndedFlashStillDrawsSparksAndSmoke) {
    Settings s = legacySettings();
    s.sparks = 1.0;
    Event e = previewEvent(s);
    e.flash = 0.0;
    const InstantRenderer shot(s, e);

    int drawn = 0;
    for (const SparkState& spark : shot.shotSparks()) {
        // Only visible sparks promise light at their position. The count after the loop makes sure
        // there was at least one.
        if (!spark.visible) continue;
        const Pixel px = shot.sample(spark.position.x, spark.position.y);
        EXPECT_GT(px.r, 0.0f);
        ++drawn;
    }
    EXPECT_GT(drawn, 0);

    // Without the sparks only neutral grey smoke remains.
    s.sparks = 0.0;
    const InstantRenderer smokeOnly(s, e);
    double bestAlpha = 0.0;
    Pixel smoky;
    // The most opaque of 200 samples is kept, so the colour ratios below are taken where rounding
    // matters least. The alpha assertion comes before them because they divide by red.
    for (int i = 0; i < 200; ++i) {
        const Pixel px = smokeOnly.sample(s.center.x + 0.5 * i, s.center.y + 9.0);
        if (px.a > bestAlpha) bestAlpha = px.a, smoky = px;
    }
    ASSERT_GT(bestAlpha, 0.0);
    EXPECT_NEAR(smoky.g / smoky.r, 0.98, 1e-4);
    EXPECT_NEAR(smoky.b / smoky.r, 0.96, 1e-4);
}

TEST(LegacySample, SparkFootprintEndsAtFourRadii) {
    const Settings s = legacySettings();
    // bright enough to leave coverage at its rim
    const SparkState spark = visibleSpark({100.0, 100.0}, 1.0, 1e7, 1.0);
    const SparkState degenerate = visibleSpark({300.0, 300.0}, 0.0, 1e7, 1.0);
    const InstantRenderer shot = sparksOnlyShot({spark, degenerate});

    // The falloff is exp(-2 d^2) for radius 1, about 1.3e-14 at d = 4. An energy of 1e7 lifts that
    // to about 1.3e-7 times the spark setting, enough to show that the rim itself is included and
    // that the next probe, 1e-9 further out, is cut off.
    const Pixel edge = shot.sample(104.0, 100.0);
    EXPECT_GT(edge.a, 0.0f);
    EXPECT_EQ(shot.sample(104.0 + 1e-9, 100.0), Pixel{});
    // Colour of a fresh spark: 15 : 9.65 : 4.525 at its centre.
    const Pixel centre = shot.sample(100.0, 100.0);
    const double energy = 1e7 * s.sparks;
    EXPECT_FLOAT_EQ(centre.r, static_cast<float>(15.0 * energy));
    EXPECT_FLOAT_EQ(centre.g, static_cast<float>(energy * 9.65));
    EXPECT_FLOAT_EQ(centre.b, static_cast<float>(energy * 4.525));
    EXPECT_EQ(centre.a, 1.0f);
    // A zero footprint draws nothing rather than 0/0.
    EXPECT_EQ(shot.sample(300.0, 300.0), Pixel{});
}

TEST(LegacySample, ColourIsRoundedToSinglePrecisionOnlyAtTheEnd) {
    const Settings s = legacySettings();
    const SparkState spark = visibleSpark({100.0, 100.0}, 1.0, 0.7, 0.6);
    const InstantRenderer shot = sparksOnlyShot({spark, spark});

    // Two equal sparks stacked, evaluated in double throughout.
    const double energy = std::exp(-2.0 * 0.25) * 0.7 * s.sparks * s.intensity;
    double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
    for (int k = 0; k < 2; ++k) {
        r += 15.0 * energy;
        // Green follows the square of the last spark argument and blue its fifth power: 0.6 gives
        // 3.89 and about 0.375 against red 15. An argument of 1 gives the 9.65 and 4.525 of the
        // footprint test.
        g += energy * (9.0 * 0.36 + 0.65);
        b += energy * (4.5 * (0.36 * 0.36 * 0.6) + 0.025);
        // Colour simply adds up, while coverage multiplies what is still uncovered, so two equal
        // sparks leave exp(-4 * energy).
        a = 1.0 - (1.0 - a) * std::exp(-2.0 * energy);
    }
    const Pixel p = shot.sample(100.5, 100.0);
    EXPECT_EQ(p.r, static_cast<float>(r));
    EXPECT_EQ(p.g, static_cast<float>(g));
    EXPECT_EQ(p.b, static_cast<float>(b));
    EXPECT_EQ(p.a, static_cast<float>(a));
}

TEST(LegacySample, CoverageBelowTheThresholdIsDroppedEntirely) {
    // Coverage would be about 2e-10 times the spark setting, which a float can still hold. The
    // zeros therefore come from the threshold and not from rounding, and the colour has to go with
    // the coverage.
    const InstantRenderer shot = sparksOnlyShot({visibleSpark({100.0, 100.0}, 1.0, 1e-10, 0.5)});
    EXPECT_EQ(shot.sample(100.0, 100.0), Pixel{});
}

TEST(LegacySample, SmokeIsSplitHalfBehindAndHalfInFront) {
    Settings s = legacySettings();
    s.smoke = 2.0;
    s.sparks = 0.0;
    Settings clear = s;
    clear.smoke = 0.0;
    const InstantRenderer smoky(s, previewEvent(s));
    const InstantRenderer flameOnly(clear, previewEvent(clear));
    const double L = smoky.scale().length;

    int checked = 0;
    for (int i = 0; i < 60; ++i) {
        const double x = s.center.x + (0.02 + 0.01 * i) * L;
        const double y = s.center.y + 0.02 * L;
        const Pixel smoke = smoky.smokeSample(x, y);
        if (smoke.a < 1e-3) continue;
        const Pixel flame = flameOnly.sample(x, y);
        // Two equal layers of coverage as must add up to the whole smoke, so (1 - as)^2 = 1 -
        // smoke.a. A smoke alpha of 0.75 gives as = 0.5.
        const double as = 1.0 - std::sqrt(1.0 - smoke.a);
        auto expected = [&](double f, double layerValue) {
            // Colour is premultiplied, so a layer takes the share as / smoke.a of it. The flame
            // covers the rear layer and the front layer covers both. Very thin smoke is skipped
            // above because this divides by its alpha.
            const double layer = layerValue * as / smoke.a;
            return (f + (1.0 - flame.a) * layer) * (1.0 - as) + layer;
        };
        const Pixel got = smoky.sample(x, y);
        EXPECT_NEAR(got.r, expected(flame.r, smoke.r), 1e-5 * (1.0 + got.r));
        EXPECT_NEAR(got.b, expected(flame.b, smoke.b), 1e-5 * (1.0 + got.b));
        EXPECT_NEAR(got.a, (flame.a + (1.0 - flame.a) * as) * (1.0 - as) + as, 1e-6);
        ++checked;
    }
    EXPECT_GT(checked, 10);

    // Where there is no flame the two layers give back the smoke itself.
    Event ended = previewEvent(s);
    ended.flash = 0.0;
    const InstantRenderer smokeOnly(s, ended);
    // With smoke alpha 0.75 and no flame, coverage is 0.5 * 0.5 + 0.5 = 0.75. Each layer holds two
    // thirds of the colour, and 2/3 * 0.5 + 2/3 = 1 restores it.
    for (int i = 0; i < 40; ++i) {
        const double x = s.center.x + 0.02 * i * L;
        const Pixel smoke = smokeOnly.smokeSample(x, s.center.y);
        const Pixel got = smokeOnly.sample(x, s.center.y);
        EXPECT_NEAR(got.a, smoke.a, 1e-6);
        EXPECT_NEAR(got.r, smoke.r, 1e-6);
    }
}

TEST(LegacySample, WithoutSmokeTheResultIsTheFlame) {
    Settings s = legacySettings();
    s.smoke = 0.0;
    const InstantRenderer shot(s, previewEvent(s));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(shot.smokeSample(s.center.x + 3.0 * i, s.center.y), Pixel{});
}

TEST(LegacySample, BitIdenticalOnAnyNumberOfThreads) {
    Settings s = legacySettings();
    s.quality = 2;
    s.viewAngle = 25.0;
    s.sparks = 1.0;
    const InstantRenderer shot(s, previewEvent(s));
    const std::vector<Pixel> reference = grid(shot);

    constexpr int threads = 8;
    // The outer vector gets its full size before the threads start and each thread writes only its
    // own element, so no lock is needed. The shared shot is only read.
    std::vector<std::vector<Pixel>> results(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back([&, t] { results[t] = grid(shot); });
    for (std::thread& th : pool) th.join();
    // A second renderer from the same inputs must match too. Its result is appended after the
    // joins, because growing the vector may move elements that threads would still be writing.
    const InstantRenderer rebuilt(s, previewEvent(s));
    results.push_back(grid(rebuilt));

    for (const std::vector<Pixel>& r : results) {
        ASSERT_EQ(r.size(), reference.size());
        // Comparing bytes is stricter than comparing values, since it also tells 0.0 from -0.0.
        EXPECT_EQ(std::memcmp(r.data(), reference.data(), r.size() * sizeof(Pixel)), 0);
    }
}

}  // namespace
}  // namespace torvane
