/*
 * Pins the model's data contracts: what a default settings record holds, the memory order of its
 * fields, when two records count as the same layer, and how the gun profile table is laid out and
 * indexed. Each test builds its own records or reads the constant table, so nothing carries over
 * between them and they can run in any order. Numbers are compared exactly, so even a tiny change
 * to a default or a profile scale fails here. A deliberate change to one has to be made in the
 * model and in this file together.
 */
#include "model/settings.h"
#include "model/profiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace torvane {

// A default-constructed record is compared with literals repeated here, not with the parameter
// definitions themselves. The doubles need no tolerance, because the same decimal literal gives
// the same double on both sides.
TEST(Settings, DefaultsMatchTheParameterDefaults) {
    const Settings s;
    EXPECT_EQ(s.output, 0);
    EXPECT_EQ(s.model, 3);
    EXPECT_EQ(s.timing, 0);
    EXPECT_EQ(s.timebase, 1);
    EXPECT_EQ(s.projection, 2);
    EXPECT_EQ(s.renderStyle, 1);
    EXPECT_EQ(s.detachedTrails, 1);
    EXPECT_EQ(s.temporalQuality, 1);
    EXPECT_EQ(s.size, 240.0);
    EXPECT_EQ(s.glow, 0.12);
    EXPECT_EQ(s.smokeSeconds, 0.65);
    // With the 24 fps default below, 18 ms lasts 0.018 * 24 = 0.432 frames, and the 0.08 attack
    // puts the peak 0.08 * 0.432 = 0.03456 frames after the shot.
    EXPECT_EQ(s.flashMs, 18.0);
    EXPECT_EQ(s.attack, 0.08);
    EXPECT_EQ(s.decay, 3.5);
    // Half of a full 360 degree turn, so the exposure spans half a frame: at time 10 it runs from
    // 10 to 10.5.
    EXPECT_EQ(s.shutterAngle, 180.0);
    EXPECT_EQ(s.gravity, 500.0);
    EXPECT_EQ(s.cameraDistance, 2000.0);
    EXPECT_EQ(s.flameAbsorption, 0.18);
    // The middle of the default 1920 by 1080 project extent checked below. The extra parentheses
    // keep the preprocessor from splitting the macro's arguments at the comma inside the braces.
    EXPECT_EQ(s.center, (Point{960.0, 540.0}));
    EXPECT_EQ(s.rear, (Point{860.0, 540.0}));
    EXPECT_EQ(s.hostFrameRate, 24.0);
    EXPECT_EQ(s.minShutterSamples, 0);
    EXPECT_EQ(s.pixelFootprint, 1.0);
    EXPECT_EQ(s.projectExtent, (Extent{1920.0, 1080.0}));
    EXPECT_EQ(s.projectOffset, (Point{0.0, 0.0}));
}

// The parameter table reads into the fields in record order: 116 parameters,
// the two points and the five frame facts, laid out in that order.
TEST(Settings, FieldsAreInRecordOrder) {
    // clang-format off
    constexpr std::array offsets{
        offsetof(Settings, output),
        offsetof(Settings, model),
        offsetof(Settings, intensity),
        offsetof(Settings, exposure),
        offsetof(Settings, opacity),
        offsetof(Settings, size),
        offsetof(Settings, width),
        offsetof(Settings, rotation),
        offsetof(Settings, viewAngle),
        offsetof(Settings, offsetX),
        offsetof(Settings, offsetY),
        offsetof(Settings, timing),
        offsetof(Settings, start),
        offsetof(Settings, duration),
        offsetof(Settings, interval),
        offsetof(Settings, shots),
        offsetof(Settings, seed),
        offsetof(Settings, turbulence),
        offsetof(Settings, temperature),
        offsetof(Settings, glow),
        offsetof(Settings, sparks),
        offsetof(Settings, smoke),
        offsetof(Settings, smokeLife),
        offsetof(Settings, lightWrap),
        offsetof(Settings, quality),
        offsetof(Settings, tracking),
        offsetof(Settings, referenceFrame),
        offsetof(Settings, patchRadius),
        offsetof(Settings, searchRadius),
        offsetof(Settings, confidence),
        offsetof(Settings, diagnostics),
        offsetof(Settings, timebase),
        offsetof(Settings, rateMode),
        offsetof(Settings, fpsOverride),
        offsetof(Settings, playback),
        offsetof(Settings, captureFps),
        offsetof(Settings, speed),
        offsetof(Settings, flashMs),
        offsetof(Settings, intervalMs),
        offsetof(Settings, smokeSeconds),
        offsetof(Settings, sparkSeconds),
        offsetof(Settings, attack),
        offsetof(Settings, decay),
        offsetof(Settings, shutterAngle),
        offsetof(Settings, shutterPhase),
        offsetof(Settings, shutterExposure),
        offsetof(Settings, temporalQuality),
        offsetof(Settings, placementBlur),
        offsetof(Settings, velocityX),
        offsetof(Settings, velocityY),
        offsetof(Settings, spinVelocity),
        offsetof(Settings, coreSize),
        offsetof(Settings, coreBrightness),
        offsetof(Settings, flameDensity),
        offsetof(Settings, detail),
        offsetof(Settings, jets),
        offsetof(Settings, jetLength),
        offsetof(Settings, jetCount),
        offsetof(Settings, jetRotation),
        offsetof(Settings, blueBase),
        offsetof(Settings, variation),
        offsetof(Settings, glowRadius),
        offsetof(Settings, sparkCount),
        offsetof(Settings, sparkSpeed),
        offsetof(Settings, sparkSpread),
        offsetof(Settings, sparkSize),
        offsetof(Settings, gravity),
        offsetof(Settings, drag),
        offsetof(Settings, smokeDrift),
        offsetof(Settings, smokeRise),
        offsetof(Settings, smokeExpansion),
        offsetof(Settings, smokeBrightness),
        offsetof(Settings, historyLayers),
        offsetof(Settings, filaments),
        offsetof(Settings, tongueSeparation),
        offsetof(Settings, flameFlow),
        offsetof(Settings, rollup),
        offsetof(Settings, smokeCurl),
        offsetof(Settings, smokeDetail),
        offsetof(Settings, smokeShadow),
        offsetof(Settings, smokeLightAngle),
        offsetof(Settings, windX),
        offsetof(Settings, windY),
        offsetof(Settings, sparkBirthMs),
        offsetof(Settings, sparkCooling),
        offsetof(Settings, sparkTumble),
        offsetof(Settings, sparkDepth),
        offsetof(Settings, sparkDefocus),
        offsetof(Settings, detachedTrails),
        offsetof(Settings, edgeQuality),
        offsetof(Settings, cpuWorkers),
        offsetof(Settings, projection),
        offsetof(Settings, positionX),
        offsetof(Settings, positionY),
        offsetof(Settings, positionZ),
        offsetof(Settings, rotationX),
        offsetof(Settings, rotationY),
        offsetof(Settings, rotationZ),
        offsetof(Settings, offsetZ),
        offsetof(Settings, focalLength),
        offsetof(Settings, sensorWidth),
        offsetof(Settings, cameraDistance),
        offsetof(Settings, nearClip),
        offsetof(Settings, lensShiftX),
        offsetof(Settings, lensShiftY),
        offsetof(Settings, focusZ),
        offsetof(Settings, windZ),
        offsetof(Settings, showAxes),
        offsetof(Settings, flameAbsorption),
        offsetof(Settings, renderStyle),
        offsetof(Settings, flameStretch),
        offsetof(Settings, smokeBillow),
        offsetof(Settings, smokeErosion),
        offsetof(Settings, plumeBounce),
        offsetof(Settings, workingPrimaries),
        offsetof(Settings, pass),
        offsetof(Settings, center),
        offsetof(Settings, rear),
        offsetof(Settings, hostFrameRate),
        offsetof(Settings, minShutterSamples),
        offsetof(Settings, pixelFootprint),
        offsetof(Settings, projectExtent),
        offsetof(Settings, projectOffset)};
    // clang-format on
    static_assert(offsets.size() == 116 + 2 + 5);
    // Each offset is compared with its neighbour, so a swapped pair or a field listed twice fails,
    // and the index in the message names the later of the two. Only the order of the listed fields
    // is compared; a new field has to be entered in the list at its place and counted in the sum
    // above.
    for (std::size_t i = 1; i < offsets.size(); ++i) EXPECT_LT(offsets[i - 1], offsets[i]) << "field " << i;
}

TEST(Settings, LayerEqualIgnoresOnlyTheSampleFloor) {
    const Settings a;
    Settings b;
    EXPECT_TRUE(layerEqual(a, b));
    b.minShutterSamples = 40;
    EXPECT_TRUE(layerEqual(a, b));
    EXPECT_TRUE(layerEqual(b, a));

    // One field changed each time, from the frame's facts to the first and last parameter.
    struct Case {
        // Serves only to label a failure; the lambda beside it picks the field that is really
        // changed.
        const char* field;
        // A lambda without captures converts to this plain function pointer, so every row can hold
        // its own edit.
        void (*change)(Settings&);
    } cases[] = {
        {"hostFrameRate", [](Settings& c) { c.hostFrameRate = 25.0; }},
        {"projectExtent.height", [](Settings& c) { c.projectExtent.height = 1081.0; }},
        {"pixelFootprint", [](Settings& c) { c.pixelFootprint = 2.0; }},
        {"projectOffset.x", [](Settings& c) { c.projectOffset.x = 1.0; }},
        {"plumeBounce", [](Settings& c) { c.plumeBounce = 1e-300; }},
        {"workingPrimaries", [](Settings& c) { c.workingPrimaries = 1; }},
        {"pass, the last parameter", [](Settings& c) { c.pass = 1; }},
        {"output, the first parameter", [](Settings& c) { c.output = 1; }},
        {"rear.y", [](Settings& c) { c.rear.y = 541.0; }},
    };
    // Every case starts from a fresh default record. If the edits piled up in one record, the
    // first difference would keep the two unequal and hide a later field that the comparison had
    // dropped.
    for (const Case& k : cases) {
        Settings c;
        k.change(c);
        EXPECT_FALSE(layerEqual(a, c)) << k.field;
    }

    // Negative zero has a different bit pattern from zero, so comparing the records as raw bytes
    // would fail here. The check relies on offsetX being zero by default.
    Settings c;
    c.offsetX = -0.0;  // numeric comparison: negative zero equals zero
    EXPECT_TRUE(layerEqual(a, c));
}

// NaN is unequal to itself, so a record holding one doesn't even match itself. A shortcut that
// returns true for the same address, or a byte comparison, would break this.
TEST(Settings, LayerEqualNeverMatchesNaN) {
    Settings a;
    a.speed = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(layerEqual(a, a));
    Settings b;
    // The second NaN sits inside a nested point, so the rule has to hold for members of members as
    // well as for plain fields.
    b.center.x = std::nan("");
    EXPECT_FALSE(layerEqual(b, b));
}

TEST(Profiles, TableRowsInModelOrder) {
    // Stops the test at once on a wrong size, since the lines below index up to row 7 and would
    // read past the end of a shorter table.
    ASSERT_EQ(profiles.size(), 8u);
    EXPECT_EQ(profiles[0].label, "9mm pistol");
    EXPECT_EQ(profiles[3].label, "M4-style carbine");
    EXPECT_EQ(profiles[7].label, "Suppressed");
    // Row 3 is also the default model, so these scales are the ones an untouched record selects.
    const GunProfile& carbine = profiles[3];
    EXPECT_EQ(carbine.lengthScale, 1.0);
    EXPECT_EQ(carbine.widthScale, 0.65);
    EXPECT_EQ(carbine.jetScale, 0.65);
    EXPECT_EQ(carbine.brightnessScale, 1.2);
    EXPECT_EQ(carbine.smokeScale, 0.8);
    const GunProfile& shotgun = profiles[6];
    EXPECT_EQ(shotgun.widthScale, 1.5);
    EXPECT_EQ(shotgun.smokeScale, 1.5);
    EXPECT_EQ(profiles[7].lengthScale, 0.25);
    EXPECT_EQ(profiles[7].jetScale, 0.1);
}

// Addresses are compared, so the function must return a reference to the table's own row, not an
// equal copy. Below the range -5 gives row 0, inside it 3 stays 3, and past the end 99 gives row
// 7, the last of eight.
TEST(Profiles, ProfileForClampsTheIndex) {
    EXPECT_EQ(&profileFor(-5), &profiles[0]);
    EXPECT_EQ(&profileFor(3), &profiles[3]);
    EXPECT_EQ(&profileFor(99), &profiles[7]);
}

}  // namespace torvane
