/*
 * Probes the flame of single shots point by point, comparing shots that differ in a setting or two
 * ways of computing the same field. A shot comes from styled settings and a flash progress, and
 * flameField3D then picks the classic or the detailed field by the style the shot carries.
 * Positions are in flame lengths, with x along the barrel and the muzzle at x = 0. Several tests
 * keep a running sum or counter beside their point checks, so that a field that is zero everywhere
 * cannot pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "model/event.h"
#include "model/profiles.h"
#include "model/settings.h"
#include "render/classic_flame.h"
#include "render/detailed_flame.h"
#include "render/instant_renderer.h"
#include "tests/render/shots.h"

namespace torvane {
namespace {

Event shotAt(double flashProgress) { return liveShot(flashProgress, 0.1); }

Settings styled(std::int32_t style) {
    Settings s;
    s.renderStyle = style;
    return s;
}

// The shot's own flame providers, and the field of its style.
const DetailedFlame& detailedOf(const InstantRenderer& shot) { return shot.spatial()->detailedFlame; }
// The style is read from the shot, and anything but 1 means classic. The detailed branch
// dereferences spatial(), which is null without a 3D projection, so a style 1 shot passed here
// needs one; the Settings defaults provide it.
FlameSample flameField3D(const InstantRenderer& shot, double x, double y, double z) {
    return shot.sampleSettings().renderStyle == 1 ? detailedOf(shot).turbulentFlame(x, y, z)
                                                  : shot.classicFlame().field(x, y, z);
}

// Exact comparison with zero: -0.0 counts as empty, a tiny residue or a NaN does not.
bool empty(const FlameSample& f) { return f.density == 0.0 && f.core == 0.0 && f.heatOrBase == 0.0; }

// Sum of the densities over a cross-section grid at axial position x.
double crossSection(const InstantRenderer& shot, double x, double half, bool detailedField) {
    // The sum is unweighted over 25 by 25 points, so its size depends on half as well as on the
    // flame. With half = 0.3 the spacing is 0.3 / 12 = 0.025, and j = k = 0 puts one point on the
    // axis.
    double sum = 0.0;
    for (int j = -12; j <= 12; ++j) {
        for (int k = -12; k <= 12; ++k) {
            const double y = half * j / 12.0, z = half * k / 12.0;
            const FlameSample f =
                detailedField ? detailedOf(shot).turbulentFlame(x, y, z) : flameField3D(shot, x, y, z);
            sum += f.density;
        }
    }
    return sum;
}

TEST(FlameField, NothingOnOrBehindTheMuzzlePlaneInEitherStyle) {
    for (const std::int32_t style : {0, 1}) {
        const InstantRenderer shot(styled(style), shotAt(0.4));
        for (const double x : {0.0, -1e-9, -0.02}) {
            for (int j = -4; j <= 4; ++j) {
                for (int k = -4; k <= 4; ++k) {
                    EXPECT_TRUE(empty(flameField3D(shot, x, 0.01 * j, 0.01 * k))) << style << " " << x;
                }
            }
        }
    }
}

TEST(FlameField, DetailedFieldEndsBeforeTheBoxEnd) {
    const InstantRenderer shot(styled(1), shotAt(0.4));
    const Box3D& box = detailedOf(shot).bounds();
    const double reach = box.max.x, radius = box.max.y;
    for (int j = -6; j <= 6; ++j) {
        for (int k = -6; k <= 6; ++k) {
            EXPECT_TRUE(empty(detailedOf(shot).turbulentFlame(reach, 0.02 * j, 0.02 * k)));
        }
    }
    // The classic field keeps the box end itself, and both styles share the box.
    const InstantRenderer classic(styled(0), shotAt(0.4));
    EXPECT_EQ(classic.classicFlame().bounds().max.x, reach);
    EXPECT_EQ(classic.classicFlame().bounds().min.z, -radius);
    // On the axis at x = reach the classic field is still alive, where the detailed one above was
    // empty, so a box test for the classic field must not reject x equal to reach.
    EXPECT_FALSE(empty(flameField3D(classic, reach, 0.0, 0.0)));
    // Outside the box both styles are empty.
    for (const std::int32_t style : {0, 1}) {
        const InstantRenderer styledShot(styled(style), shotAt(0.4));
        EXPECT_EQ(styledShot.spatial()->flameBox.max.x, reach);
        EXPECT_TRUE(empty(flameField3D(styledShot, reach * 1.001, 0.0, 0.0)));
        EXPECT_TRUE(empty(flameField3D(styledShot, 0.2, radius * 1.001, 0.0)));
        EXPECT_TRUE(empty(flameField3D(styledShot, 0.2, 0.0, -radius * 1.001)));
    }
}

TEST(FlameField, StylesDrawDifferentFlamesFromTheSameShot) {
    const InstantRenderer classic(styled(0), shotAt(0.4));
    const InstantRenderer detailed(styled(1), shotAt(0.4));
    int differ = 0;
    for (int i = 1; i <= 20; ++i) {
        const FlameSample a = flameField3D(classic, 0.04 * i, 0.02, -0.01);
        const FlameSample b = flameField3D(detailed, 0.04 * i, 0.02, -0.01);
        differ += a.density != b.density;
        // The classic third value is the blue base; the detailed one is heat in [0, 1].
        EXPECT_GE(b.heatOrBase, 0.0);
        EXPECT_LE(b.heatOrBase, 1.0);
    }
    // Points that are empty in both styles count as equal, so more than 10 of the 20 must differ,
    // not all.
    EXPECT_GT(differ, 10);
    // The classic blue base peaks at the muzzle, 0.02 lengths out.
    EXPECT_DOUBLE_EQ(flameField3D(classic, 0.02, 0.0, 0.0).heatOrBase, 1.0);
}

// With both detail fades at zero no detail noise is evaluated and the field
// is the limit of vanishing fades.
TEST(FlameField, ZeroDetailFadesAreTheLimitOfVanishingDetail) {
    const Settings settings = styled(1);
    const InstantRenderer built(settings, shotAt(0.4));
    // Both flames take the seed and jet scale of a built shot, which leaves the fades as the one
    // difference between them.
    const std::uint32_t seed = built.scale().shotHash;
    const double jetScale = profileFor(settings.model).jetScale;
    const DetailedFlame shot(settings, seed, 0.4, jetScale, {0.0, 0.0});
    const DetailedFlame nearly(settings, seed, 0.4, jetScale, {1e-13, 1e-13});
    double total = 0.0;
    for (int i = 1; i <= 30; ++i) {
        for (int j = -5; j <= 5; ++j) {
            const double x = 0.03 * i, y = 0.015 * j, z = 0.007 * j;
            const FlameSample a = shot.turbulentFlame(x, y, z);
            const FlameSample b = nearly.turbulentFlame(x, y, z);
            // The tolerance of 1e-10 is a thousand times the fade of 1e-13: room for the noise's
            // tiny share, but not for a step where its evaluation is skipped. The core must match
            // exactly, so fades this small may not touch it.
            EXPECT_NEAR(a.density, b.density, 1e-10);
            EXPECT_NEAR(a.heatOrBase, b.heatOrBase, 1e-10);
            EXPECT_EQ(a.core, b.core);
            total += a.density;
        }
    }
    EXPECT_GT(total, 0.0);
}

TEST(FlameField, JetsOffRemovesJetsInBothStyles) {
    for (const std::int32_t style : {0, 1}) {
        SCOPED_TRACE(style);
        Settings settings = styled(style);
        Settings noJets = settings;
        noJets.jets = 0.0;
        const InstantRenderer with(settings, shotAt(0.4)), without(noJets, shotAt(0.4));
        double gained = 0.0;
        for (int i = 1; i <= 16; ++i) {
            const double x = 0.02 * i;
            const double a = crossSection(with, x, 0.3, false);
            const double b = crossSection(without, x, 0.3, false);
            // Jets may add density to a slice but not take any away; 1e-12 allows for rounding in
            // sums of 625 terms. A slice the jets miss gains about 0, so the gain is judged over
            // all 16 slices.
            EXPECT_GE(a, b - 1e-12);
            gained += a - b;
        }
        EXPECT_GT(gained, 0.0);
    }
}

// Outside the flame's radius profile the detailed field lives only on its jets.
TEST(FlameField, DetailedJetsKeepTheFieldAliveBeyondTheEnvelope) {
    Settings settings = styled(1);
    settings.jetLength = 2.0;
    settings.jets = 3.0;
    Settings noJets = settings;
    noJets.jets = 0.0;
    const InstantRenderer with(settings, shotAt(0.4)), without(noJets, shotAt(0.4));
    const DetailedFlame& flame = detailedOf(with);
    double beyond = 0.0;
    for (int i = 1; i <= 40; ++i) {
        const double x = 0.01 * i;
        for (const DetailedFlame::Jet& jet : flame.jets()) {
            // The probe lies in the jet's own direction at a radius growing linearly with x: 0.002
            // widths at x = 0.01, 0.392 widths at x = 0.40. Starting at 0.01 keeps x - 0.008
            // positive; a negative radius would land on the opposite side of the axis.
            const double r = jet.width * (x - 0.008);
            const double y = jet.angleCos * r, z = jet.angleSin * r;
            beyond += flame.turbulentFlame(x, y, z).density;
            EXPECT_GE(flame.turbulentFlame(x, y, z).density, detailedOf(without).turbulentFlame(x, y, z).density);
        }
    }
    EXPECT_GT(beyond, 0.0);
}

// Late in the flash the detailed flame's root leaves the muzzle.
TEST(FlameField, LateRootDetachesFromTheMuzzle) {
    Settings settings = styled(1);
    // Jets add density close to the muzzle, which would hide the gap that the detaching root
    // leaves.
    settings.jets = 0.0;
    const InstantRenderer late(settings, shotAt(1.0));
    const InstantRenderer early(settings, shotAt(0.3));
    const double growth = detailedOf(late).growth();
    double earlyRoot = 0.0;
    // u below 0.9 x (1 - 0.32) = 0.612 has no reaction texture left.
    for (int i = 1; i <= 12; ++i) {
        // Scaling by growth puts u = x / growth at 0.05 to 0.60, below the limit of 0.612 in every
        // slice.
        const double x = 0.05 * i * growth;
        EXPECT_EQ(crossSection(late, x, 0.2, true), 0.0) << x;
        // Rescaled to the early shot's growth, so both shots are probed at the same u and the
        // flame's size plays no part.
        earlyRoot += crossSection(early, x * detailedOf(early).growth() / growth, 0.2, true);
    }
    EXPECT_GT(earlyRoot, 0.0);
    // At u = 0.75, past the detached root, the late flame must still burn; otherwise the zeros
    // above would also fit a flame that had gone out.
    EXPECT_GT(crossSection(late, 0.75 * growth, 0.3, true), 0.0);
}

// Far from the axis the classic field leaves out the tongues, which cannot
// reach there: the result is the same as with every tongue evaluated, also
// just outside the tongues' outermost edge.
TEST(FlameField, ClassicFieldLeavesOutOnlyTonguesThatCannotReach) {
    for (const double rollup : {0.0, 2.0}) {
        for (const double turbulence : {0.0, 1.0}) {
            Settings settings = styled(0);
            settings.rollup = rollup;
            settings.turbulence = turbulence;
            const InstantRenderer shot(settings, shotAt(0.4));
            const ClassicFlame& flame = shot.classicFlame();
            const double growth = flame.growth();
            for (int i = 1; i <= 6; ++i) {
                const double x = 0.14 * growth * i;
                for (int a = 0; a < 48; ++a) {
                    const double angle = 2.0 * std::numbers::pi * a / 48.0;
                    for (int k = 0; k < 100; ++k) {
                        // Radii from 0.1 to 0.397 in steps of 0.003, in 48 directions 7.5 degrees
                        // apart, cross the outermost edge finely enough to show a cut-off placed
                        // slightly too far in.
                        const double r = 0.1 + 0.003 * k;
                        const double y = r * std::cos(angle), z = r * std::sin(angle);
                        const FlameSample got = flame.field(x, y, z);
                        const ClassicFlame::Terms all = flame.terms(x, y, z, flame.tongueSet(x));
                        // The density from terms does not yet include flameDensity, so the factor
                        // is supplied here. ASSERT stops at the first mismatch, as one combination
                        // alone checks 6 x 48 x 100 = 28800 points.
                        ASSERT_EQ(got.density, all.density * settings.flameDensity)
                            << rollup << " " << turbulence << " " << x << " " << y << " " << z;
                        ASSERT_EQ(got.core, all.core);
                        ASSERT_EQ(got.heatOrBase, all.base);
                    }
                }
            }
        }
    }
}

TEST(FlameField, DensityScalesWithFlameDensity) {
    for (const std::int32_t style : {0, 1}) {
        Settings settings = styled(style);
        const InstantRenderer one(settings, shotAt(0.4));
        settings.flameDensity = 2.5;
        const InstantRenderer more(settings, shotAt(0.4));
        for (int i = 1; i <= 10; ++i) {
            const FlameSample a = flameField3D(one, 0.05 * i, 0.01, 0.0);
            const FlameSample b = flameField3D(more, 0.05 * i, 0.01, 0.0);
            // The factor 2.5 is the ratio of the two settings, which presumes a default
            // flameDensity of 1. The core is compared exactly because the density factor must not
            // reach it.
            EXPECT_DOUBLE_EQ(b.density, 2.5 * a.density);
            EXPECT_EQ(a.core, b.core);
        }
    }
}

// The per-slab radial bounds only skip points whose field is empty: with the
// slabs unbounded the detailed field is bit for bit the same, across shots
// that stress each term of the bound (warp, roll-up, core, jets, late flash).
TEST(FlameField, SlabBoundsLeaveTheDetailedFieldUnchanged) {
    struct Look {
        double turbulence, rollup, coreSize, jetLength, progress;
    };
    const Look looks[] = {
        {0.7, 0.7, 0.8, 1.0, 0.4}, {1.0, 1.5, 0.2, 2.0, 0.1}, {0.0, 0.0, 2.0, 0.5, 0.9}, {0.3, 1.0, 0.8, 3.0, 0.02}};
    for (const Look& look : looks) {
        Settings settings = styled(1);
        settings.turbulence = look.turbulence;
        settings.rollup = look.rollup;
        settings.coreSize = look.coreSize;
        settings.jetLength = look.jetLength;
        const InstantRenderer shot(settings, shotAt(look.progress));
        const DetailedFlame& bounded = detailedOf(shot);
        const DetailedFlame unbounded = bounded.withoutSlabBounds();
        const double reach = bounded.bounds().max.x, radius = bounded.bounds().max.y;
        int skipped = 0;
        int live = 0;
        for (int i = 1; i <= 60; ++i) {
            // Dividing by 61 keeps i = 60 inside the box, at 60/61 of reach, since the detailed
            // field is empty at the end itself.
            const double x = reach * i / 61.0;
            EXPECT_EQ(unbounded.slabReachSquared(x), std::numeric_limits<double>::infinity());
            for (int j = -20; j <= 20; ++j) {
                for (int m = 0; m <= 20; m += 4) {
                    const double y = radius * j / 20.0, z = radius * m / 20.0;
                    const FlameSample a = bounded.turbulentFlame(x, y, z);
                    const FlameSample b = unbounded.turbulentFlame(x, y, z);
                    EXPECT_EQ(a.density, b.density);
                    EXPECT_EQ(a.core, b.core);
                    EXPECT_EQ(a.heatOrBase, b.heatOrBase);
                    // The bound is exercised by points beyond it, and equality means something
                    // where the unbounded field is alive, so both kinds are counted and each look
                    // must have some of each.
                    skipped += y * y + z * z > bounded.slabReachSquared(x);
                    live += !empty(b);
                }
            }
        }
        EXPECT_GT(skipped, 0);
        EXPECT_GT(live, 0);
    }
}

}  // namespace
}  // namespace torvane
