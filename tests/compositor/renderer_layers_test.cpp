/*
 * Checks how a renderer divides the exposure of one frame into weighted layers, each holding the
 * settings of its sample time and the shots alive then. Settings come either from the constructor
 * argument alone or from a provider that is called with a frame time, which lets a test animate
 * them or record the calls. The tests follow the layers through sample count, merging, dropping
 * and light projection, mostly by reading layers(). The trail tests instead rebuild the stack of
 * shots by hand and require sample() to match it exactly.
 */
#include "compositor/renderer.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "model/timing.h"
#include "tests/render/shots.h"

namespace torvane {
namespace {

// Falls below 1 when samples were dropped, because the remaining layers keep their original
// weights.
double weightSum(const Renderer& renderer) {
    double sum = 0.0;
    for (const Renderer::Layer& layer : renderer.layers()) sum += layer.weight;
    return sum;
}

// The stacked shots of one layer built by hand, for comparison with the renderer.
Pixel stackedByHand(const std::vector<InstantRenderer>& instants, double x, double y) {
    // Starts from an empty pixel and puts each later instant over the result so far, so the order
    // of the vector matters. No instants give the empty pixel.
    Pixel stacked;
    for (const InstantRenderer& instant : instants) stacked = over(instant.sample(x, y), stacked);
    return stacked;
}

// The weights must share out one full exposure whatever the quality, shutter angle, phase or
// motion. The 200 ms flash lasts 4.8 frames at 24 fps, which keeps the single shots alive; a dead
// sample would be dropped and lower the sum.
TEST(RendererLayers, ShutterWeightsOfLayersSumToOne) {
    struct Case {
        int32_t timing;
        int32_t temporalQuality;
        double shutterAngle;
        double shutterPhase;
        double velocityX;
        double time;
    };
    // Single shots fired well before the exposure, so every sample sees it alive.
    const Case cases[] = {
        {0, 0, 180.0, 0.0, 300.0, 3.0}, {0, 1, 180.0, -0.5, 300.0, 3.0}, {0, 2, 360.0, -1.0, 300.0, 3.0},
        {0, 1, 90.0, 0.0, 0.0, 3.0},    {1, 1, 180.0, 0.0, 0.0, 0.2},    {1, 2, 270.0, -0.5, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        Settings s = legacySettings();
        s.timing = c.timing;
        s.temporalQuality = c.temporalQuality;
        s.shutterAngle = c.shutterAngle;
        s.shutterPhase = c.shutterPhase;
        s.velocityX = c.velocityX;
        s.flashMs = 200.0;
        const Renderer renderer(s, c.time);
        ASSERT_FALSE(renderer.layers().empty());
        EXPECT_NEAR(weightSum(renderer), 1.0, 1e-12) << "timing " << c.timing << " angle " << c.shutterAngle;
    }
}

// The expected counts fit one sample per 3, 1.25 or 0.6 pixels of sweep for Draft, Fine and High,
// rounded up. A sweep of 20.83 pixels gives 6.94, 16.67 and 34.7, hence 7, 17 and 35.
TEST(RendererLayers, MotionSweepRaisesTheSampleFloorByQuality) {
    // At 24 fps and 180 degrees the exposure lasts 1/48 s. Legacy placement, size 240.
    // clang-format off
    const struct {
        const char* what;
        void (*set)(Settings&);
        size_t layers[3];  // Draft, Fine, High
    } cases[] = {
        // 1000 canonical pixels per second sweep 20.83 pixels.
        {"velocity along x", [](Settings& s) { s.velocityX = 1000.0; }, {7, 17, 35}},
        {"velocity of length 1000", [](Settings& s) { s.velocityX = -600.0; s.velocityY = 800.0; }, {7, 17, 35}},
        // A turn of 7.5 degrees at 240 pixels from the pivot sweeps 10 pi = 31.42 pixels.
        {"spin", [](Settings& s) { s.spinVelocity = -360.0; }, {11, 26, 53}},
        // Sparks at 10 lengths per second travel 240 x 10 / 48 = 50 pixels; the shot fired
        // 10 frames earlier, so no shot breakpoint falls inside the exposure.
        {"spark travel", [](Settings& s) { s.timing = 1; s.start = -10.0; }, {17, 40, 84}},
    };
    // clang-format on
    for (const auto& c : cases) {
        for (int32_t quality = 0; quality < 3; ++quality) {
            Settings s = legacySettings();
            c.set(s);
            s.temporalQuality = quality;
            const Renderer renderer(s, 0.0);
            EXPECT_EQ(renderer.layers().size(), c.layers[quality]) << c.what << ", quality " << quality;
        }
    }
}

// Motion that exists only in the provider's keys must raise the count as the motion settings do.
// Turning 10 degrees at size 240 sweeps 41.89 pixels, and 41.89 / 1.25 = 33.5 gives 34 samples; a
// size growing by 10 gives 10 / 1.25 = 8.
TEST(RendererLayers, KeyedPlacementRaisesTheSampleFloor) {
    // Keys animated linearly over the exposure 0 .. 0.5 at Fine (1.25 pixels per sample).
    const struct {
        const char* what;
        int32_t projection;
        void (*key)(Settings&, double t);
        size_t layers;
    } cases[] = {
        {"centre moving 30 pixels", 0, [](Settings& r, double t) { r.center.x += 60.0 * t; }, 24},
        {"Legacy turn of 10 degrees", 0, [](Settings& r, double t) { r.rotation = 20.0 * t; }, 34},
        {"size growing by 10", 0, [](Settings& r, double t) { r.size += 20.0 * t; }, 8},
        // 240 world units at 4/3 pixels per unit turning 10 degrees sweep 55.85 pixels.
        {"3D heading turn of 10 degrees", 2, [](Settings& r, double t) { r.rotationZ = 20.0 * t; }, 45},
        // 25 world units sideways at 4/3 pixels per unit: every probe moves 33.33 pixels.
        {"3D sideways move", 2, [](Settings& r, double t) { r.positionX = 50.0 * t; }, 27},
        {"orthographic sideways move", 1, [](Settings& r, double t) { r.positionX = 50.0 * t; }, 27},
    };
    for (const auto& c : cases) {
        Settings s;
        s.projection = c.projection;
        // Each call starts from a fresh copy of s, so a key written with += depends on t alone and
        // not on how often or in what order the renderer asks.
        const Renderer renderer(s, 0.0, [&](double t) {
            Settings r = s;
            c.key(r, t);
            return r;
        });
        EXPECT_EQ(renderer.layers().size(), c.layers) << c.what;
        // More samples must split the same exposure more finely, not add light.
        EXPECT_NEAR(weightSum(renderer), 1.0, 1e-12) << c.what;
    }
}

// The motion is slow enough to stay within Fine's six samples: 240 pixels per second over 1/48 s
// is 5 pixels, needing 4. The first sample then lies 0.42 pixels from the start and the last 4.58.
TEST(RendererLayers, PreviewMotionShiftsEachLayerByItsOwnTimeOffset) {
    // Fine: six samples at 10 + (2j + 1) / 24, none of them merging; d = (t - 10) / 24 seconds.
    const struct {
        const char* what;
        int32_t projection;
        double velocityX, spinVelocity;
        // The angle expected to turn, or null when the centre is expected to move instead; the
        // loop below picks its checks by this.
        double Settings::*moved;
        double perSecond;
    } cases[] = {
        {"velocity moves the centre", 0, 240.0, 0.0, nullptr, 240.0},
        {"spin turns the Legacy rotation", 0, 0.0, 60.0, &Settings::rotation, 60.0},
        {"spin turns the 3D heading", 2, 0.0, 60.0, &Settings::rotationZ, 60.0},
    };
    for (const auto& c : cases) {
        Settings s;
        s.projection = c.projection;
        s.velocityX = c.velocityX;
        s.spinVelocity = c.spinVelocity;
        const Renderer renderer(s, 10.0);
        ASSERT_EQ(renderer.layers().size(), 6u) << c.what;
        for (size_t j = 0; j < 6; ++j) {
            const Settings& got = renderer.layers()[j].settings;
            const double d = (10.0 + (j + 0.5) * 0.5 / 6.0 - 10.0) * (1.0 / 24.0);
            if (c.moved) {
                EXPECT_NEAR(got.*c.moved, d * c.perSecond, 1e-9) << c.what;
                EXPECT_EQ(got.center, s.center) << c.what;
            } else {
                EXPECT_NEAR(got.center.x, 960.0 + d * c.perSecond, 1e-9) << c.what;
                EXPECT_EQ(got.center.y, 540.0) << c.what;
            }
            // Only the mode's own angle turns.
            EXPECT_EQ(c.projection == 0 ? got.rotationZ : got.rotation, 0.0) << c.what;
        }
    }
}

// The scale is the exposure time relative to 180 degrees at 24 fps, that is angle / 180 x 24 /
// fps. So 180 degrees at 48 fps gives 0.5. With shutterExposure off it stays 1, and a zero angle
// also gives 1, since a scale of 0 would turn the frame black.
TEST(RendererLayers, ExposureScaleFollowsExposureTime) {
    const struct {
        int32_t shutterExposure;
        double angle;
        double fps;
        double scale;
    } cases[] = {{1, 180.0, 24.0, 1.0},
                 {1, 360.0, 24.0, 2.0},
                 {1, 180.0, 48.0, 0.5},
                 {0, 360.0, 48.0, 1.0},
                 {1, 0.0, 24.0, 1.0}};
    for (const auto& c : cases) {
        Settings s = legacySettings();
        s.shutterExposure = c.shutterExposure;
        s.shutterAngle = c.angle;
        s.hostFrameRate = c.fps;
        EXPECT_DOUBLE_EQ(Renderer(s, 0.0).exposureScale(), c.scale) << c.angle << " degrees at " << c.fps;
    }
}

// Comparing the whole list of requested times pins both the number of calls and their value: one
// read, at the frame time itself, with no probes around it.
TEST(RendererLayers, ZeroShutterAngleGivesOneFullLayerWithoutPlacementSweep) {
    Settings s = legacySettings();
    s.shutterAngle = 0.0;
    std::vector<double> asked;
    const Renderer renderer(s, 5.0, [&](double t) {
        asked.push_back(t);
        return s;
    });
    ASSERT_EQ(renderer.layers().size(), 1u);
    EXPECT_EQ(renderer.layers()[0].weight, 1.0);
    EXPECT_EQ(asked, std::vector<double>{5.0});
}

// --- preview merging -------------------------------------------------------

TEST(RendererMerge, UnanimatedPreviewCollapsesIntoOneLayer) {
    // Samples with equal settings show the same preview image, so they become one layer that
    // carries their summed weight. Its shot must stay single; adding up the instants as well would
    // stack the flash over itself. Both ways of supplying settings have to end up here.
    const Settings s = legacySettings();
    for (const bool withProvider : {false, true}) {
        const Renderer renderer = withProvider ? Renderer(s, 0.0,
                                                          [&](double) {
                                                              Settings r = s;
                                                              r.minShutterSamples = 99;  // ignored by the comparison
                                                              return r;
                                                          })
                                               : Renderer(s, 0.0);
        ASSERT_EQ(renderer.layers().size(), 1u);
        EXPECT_DOUBLE_EQ(renderer.layers()[0].weight, 1.0);
        EXPECT_EQ(renderer.layers()[0].instants.size(), 1u);
    }
}

// The six samples lie at (2j + 1) / 24, three on each side of 0.25, so the shifted centre leaves
// two groups and two layers. The shift of 1e-12 survives the addition because doubles near 960 are
// about 1.1e-13 apart. NaN is unequal to itself, so those samples stay six separate layers.
TEST(RendererMerge, ComparisonIsExactAndNaNNeverMerges) {
    const Settings s = legacySettings();
    const struct {
        const char* what;
        void (*change)(Settings&, double t);
    } cases[] = {
        {"center moved by 1e-12 at later samples", [](Settings& r, double t) { r.center.x += t > 0.25 ? 1e-12 : 0.0; }},
        {"NaN glow", [](Settings& r, double) { r.glow = std::numeric_limits<double>::quiet_NaN(); }},
        {"NaN frame fact", [](Settings& r, double) { r.pixelFootprint = std::numeric_limits<double>::quiet_NaN(); }},
    };
    const size_t expected[] = {2, 6, 6};
    for (size_t k = 0; k < 3; ++k) {
        const Renderer renderer(s, 0.0, [&](double t) {
            Settings r = s;
            cases[k].change(r, t);
            return r;
        });
        EXPECT_EQ(renderer.layers().size(), expected[k]) << cases[k].what;
        EXPECT_NEAR(weightSum(renderer), 1.0, 1e-12) << cases[k].what;
    }
}

// The settings are the same at every sample, yet a fired shot has a different age at each, so
// merging would lose its development during the exposure.
TEST(RendererMerge, OnlyPreviewMerges) {
    Settings s = legacySettings();
    s.timing = 1;
    s.flashMs = 500.0;
    s.sparks = 0.0;  // spark travel would raise the sample floor
    const Renderer renderer(s, 2.0);
    EXPECT_EQ(renderer.layers().size(), 6u);
}

// --- detached trails and dropped layers ------------------------------------

// A single shot fired at frame 0 whose muzzle is keyed to move 40 pixels per frame.
struct KeyedShot {
    // The zero shutter angle leaves one sample of weight 1, so the renderer's output can be
    // compared directly with a single stack. Tests may alter base before use, since at() copies it
    // on each call.
    Settings base = [] {
        Settings s = legacySettings();
        s.timing = 1;
        s.shutterAngle = 0.0;
        s.smokeSeconds = 2.0;
        return s;
    }();
    Settings at(double t) const {
        Settings r = base;
        r.center.x = 900.0 + 40.0 * t;
        return r;
    }
};

// The shot's age is 3 frames, or 0.125 s, and dividing by the seconds per frame leads back to
// frame 0. The trails therefore take the placement with the muzzle at x 900, while the sample
// itself has it at 1020.
TEST(RendererTrails, DetachedTrailsTakeThePlacementOfTheFiringTime) {
    const KeyedShot shot;
    const double time = 3.0;
    const Renderer renderer(shot.base, time, [&](double t) { return shot.at(t); });
    ASSERT_EQ(renderer.layers().size(), 1u);
    const Renderer::Layer& layer = renderer.layers()[0];
    EXPECT_EQ(layer.settings.center.x, 1020.0);  // the sample keeps the current placement

    const Settings sample = shot.at(time);
    const std::vector<Event> live = events(sample, time);
    ASSERT_EQ(live.size(), 1u);
    std::vector<InstantRenderer> detached;
    // The third argument is the placement for the trails. The attached version below passes the
    // sample itself, and that is the sole difference between the two stacks.
    detached.emplace_back(sample, live[0], shot.at(time - live[0].age / secondsPerFrame(sample)));
    std::vector<InstantRenderer> attached;
    attached.emplace_back(sample, live[0], sample);

    bool differs = false;
    // The grid spans both muzzle positions, 900 and 1020, and the space beyond them, where the two
    // stacks can differ.
    for (double x = 850.0; x <= 1400.0; x += 25.0) {
        for (double y = 440.0; y <= 700.0; y += 20.0) {
            const Pixel got = renderer.sample(x, y);
            EXPECT_EQ(got, stackedByHand(detached, x, y)) << x << ", " << y;
            differs = differs || !(got == stackedByHand(attached, x, y));
        }
    }
    EXPECT_TRUE(differs) << "the fixture does not tell detached from attached trails";
}

// A nonzero tracking mode or detachedTrails 0 must keep the trails at the sample's placement. The
// read count proves it from the other side: looking up the firing time would call the provider a
// second time.
TEST(RendererTrails, TrailsStayAttachedWithBuiltInTrackingOrWhenTurnedOff) {
    const struct {
        int32_t tracking;
        int32_t detachedTrails;
    } cases[] = {{1, 1}, {2, 1}, {0, 0}};
    for (const auto& c : cases) {
        KeyedShot shot;
        shot.base.tracking = c.tracking;
        shot.base.detachedTrails = c.detachedTrails;
        const double time = 3.0;
        int reads = 0;
        const Renderer renderer(shot.base, time, [&](double t) {
            ++reads;
            return shot.at(t);
        });
        EXPECT_EQ(reads, 1) << "only the sample itself is re-read";
        const Settings sample = shot.at(time);
        std::vector<InstantRenderer> attached;
        // Using at(0) makes an empty event list throw instead of reading past the end.
        attached.emplace_back(sample, events(sample, time).at(0), sample);
        for (double x = 850.0; x <= 1400.0; x += 50.0)
            EXPECT_EQ(renderer.sample(x, 560.0), stackedByHand(attached, x, 560.0));
    }
}

// Half of the exposure precedes the shot, so half of the weight disappears. The sum must stay 0.5,
// as a flash that is lit for half the exposure gives half the light; scaling back to 1 would hide
// that.
TEST(RendererLayers, SamplesWithoutLiveShotsAreDroppedWithoutRenormalising) {
    Settings s = legacySettings();
    s.timing = 1;
    s.start = 10.0;
    // The exposure 9.75 .. 10.25 opens before the shot fires at frame 10.
    const Renderer renderer(s, 9.75);
    ASSERT_FALSE(renderer.layers().empty());
    EXPECT_GE(renderer.layers().size(), 3u);
    EXPECT_NEAR(weightSum(renderer), 0.5, 1e-12);
    for (const Renderer::Layer& layer : renderer.layers()) EXPECT_FALSE(layer.instants.empty());
}

// The trails last 0.01 s, or 0.24 frames, so the first shot is gone by frame 1 and the next comes
// at 2.4. With no layers at all, each query must return zero rather than fail.
TEST(RendererLayers, FrameBetweenRepeatedShotsHasNoLayers) {
    Settings s = legacySettings();
    s.timing = 2;
    s.smokeSeconds = 0.01;
    s.sparkSeconds = 0.01;
    // Shots fire every 100 ms (2.4 frames); the exposure 1.0 .. 1.5 lies between the first two.
    const Renderer renderer(s, 1.0);
    EXPECT_TRUE(renderer.layers().empty());
    EXPECT_EQ(renderer.sample(960.0, 540.0), Pixel{});
    EXPECT_EQ(renderer.samplePixel(960.0, 540.0, 1.0, 1.0), Pixel{});
    EXPECT_EQ(renderer.illumination(960.0, 540.0), 0.0);
}

// --- 3D placement -----------------------------------------------------------

TEST(RendererLayers, MuzzleCrossingTheNearPlaneAsksForTheSampleCap) {
    // The muzzle travels from z -1000 to -3000 and passes the camera, 2000 units away, at t =
    // 0.25. No finite sweep can be measured across that point, so the count goes to the cap of the
    // quality level instead.
    const struct {
        int32_t quality;
        size_t cap;
    } cases[] = {{0, 24}, {1, 64}};
    for (const auto& c : cases) {
        Settings s;  // perspective 3D
        s.temporalQuality = c.quality;
        s.sparks = 0.0;
        s.smoke = 0.0;
        // The muzzle moves from in front of the camera to behind it during the exposure.
        const Renderer renderer(s, 0.0, [&](double t) {
            Settings r = s;
            r.positionZ = -1000.0 - 4000.0 * t;
            return r;
        });
        EXPECT_EQ(renderer.layers().size(), c.cap) << "quality " << c.quality;
    }
}

// At z -2500 the muzzle is 500 units past the camera and has no projected position. The layer
// itself stays, but lightVisible is false and illumination must skip it even with lightWrap at
// full.
TEST(RendererLightSpill, MuzzleBehindTheNearPlaneHasNoLightSpill) {
    Settings s;
    s.lightWrap = 1.0;
    s.positionZ = -2500.0;
    const Renderer renderer(s, 0.0);
    ASSERT_EQ(renderer.layers().size(), 1u);
    EXPECT_FALSE(renderer.layers()[0].lightVisible);
    EXPECT_EQ(renderer.illumination(960.0, 540.0), 0.0);
}

// An unmoved muzzle must land on center even when that is off the middle of the frame. The radius
// works out to 240 x 2666.67 / 2000 = 320 pixels, and the intensity equals lightWrap because the
// other factors are 1.
TEST(RendererLightSpill, PerspectiveMuzzleProjectsOntoCenter) {
    Settings s;
    s.lightWrap = 0.5;
    s.center = {1060.0, 500.0};
    const Renderer renderer(s, 0.0);
    ASSERT_EQ(renderer.layers().size(), 1u);
    const Renderer::Layer& layer = renderer.layers()[0];
    EXPECT_TRUE(layer.lightVisible);
    EXPECT_NEAR(layer.lightCenter.x, 1060.0, 1e-9);
    EXPECT_NEAR(layer.lightCenter.y, 500.0, 1e-9);
    // 240 world units at 2000 from a 2666.67-pixel focal length.
    EXPECT_NEAR(layer.lightRadius, 240.0 * (1920.0 * 50.0 / 36.0) / 2000.0, 1e-9);
    EXPECT_DOUBLE_EQ(layer.lightIntensity, 0.5);
}

}  // namespace
}  // namespace torvane
