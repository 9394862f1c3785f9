#pragma once

#include <cstdint>

#include "base/extent.h"
#include "base/point.h"

namespace torvane {

// Every user control and the facts of the frame being rendered, as one plain
// value. The parameter fields come first, in the order of the parameter table
// and named as its parameters; then the two placement points; then the frame
// facts. Choices hold the 0-based option index and booleans 0 or 1, both as
// int32; everything else is a double, including counts and the seed, which
// their users round or truncate where they use them. A default-constructed
// record holds the parameter defaults.
struct Settings {
    std::int32_t output = 0;  // output mode: composite over source, flash element RGBA, alpha matte
    // gun-look profile index: selects a row of profiles; users clamp it to 0..7
    std::int32_t model = 3;
    double intensity = 1.0;  // emission multiplier; 0 removes the whole effect (volume renderer)
    // emission exposure in stops, applied as a factor of 2 to the power exposure (volume renderer)
    double exposure = 0.0;
    double opacity = 1.0;  // scales colour and alpha of every layer
    // shot length before gun-profile scaling: canonical pixels in Legacy placement, world units in 3D
    double size = 240.0;
    double width = 1.0;  // width multiplier of the plume
    // Legacy barrel direction in degrees; 0 points right (+x), positive turns counter-clockwise
    double rotation = 0.0;
    double viewAngle = 0.0;    // Legacy toward-camera angle in degrees
    double offsetX = 0.0;      // offset of the emitter along the barrel direction (same units as size)
    double offsetY = 0.0;      // offset of the emitter perpendicular to the barrel direction
    std::int32_t timing = 0;   // 0 preview (always lit), 1 single shot, 2 repeated shots
    double start = 0.0;        // host time (frames) at which the first shot fires
    double duration = 1.0;     // flash duration in host frames ("Legacy frames" timebase)
    double interval = 4.0;     // spacing of repeated shots in host frames ("Legacy frames" timebase)
    double shots = 10.0;       // number of repeated shots, rounded down
    double seed = 7.0;         // variation seed; converted to an integer where used
    double turbulence = 0.7;   // flame turbulence 0..1
    double temperature = 0.5;  // flame colour temperature 0..1
    double glow = 0.12;        // optical glow amount
    double sparks = 0.2;       // spark amount 0..1; 0 (or less) produces no sparks
    double smoke = 0.2;        // smoke amount
    double smokeLife = 12.0;   // smoke duration in host frames ("Legacy frames" timebase)
    double lightWrap = 0.0;    // strength of the local light spill, used in composite output only
    // volume render quality: 0 Draft, 1 Fine, 2 High, 3 Hero (volume renderer)
    std::int32_t quality = 1;
    // 0 manual placement, 1 built-in position, 2 built-in position, rotation and scale
    std::int32_t tracking = 0;
    double referenceFrame = 0.0;   // host frame on which center and rear were placed for tracking
    double patchRadius = 10.0;     // tracking template radius in full-resolution pixels
    double searchRadius = 80.0;    // maximum tracked displacement per axis in full-resolution pixels
    double confidence = 0.7;       // minimum accepted tracking confidence
    std::int32_t diagnostics = 0;  // 0 off, 1 draw tracking anchors and status
    std::int32_t timebase = 1;     // 0 "Legacy frames", 1 "Milliseconds / seconds"
    std::int32_t rateMode = 0;     // 0 use hostFrameRate, 1 use fpsOverride
    double fpsOverride = 24.0;     // manual or fallback timeline frames per second
    // 0 normal speed, 1 conformed high-speed capture, 2 custom constant speed
    std::int32_t playback = 0;
    double captureFps = 120.0;    // capture frame rate of footage conformed to the timeline
    double speed = 100.0;         // custom simulation speed in percent
    double flashMs = 18.0;        // flash lifetime in milliseconds ("Milliseconds / seconds" timebase)
    double intervalMs = 100.0;    // spacing of repeated shots in milliseconds
    double smokeSeconds = 0.65;   // smoke lifetime in seconds ("Milliseconds / seconds" timebase)
    double sparkSeconds = 0.12;   // spark lifetime in seconds (both timebases)
    double attack = 0.08;         // fraction of the flash lifetime spent rising to the peak
    double decay = 3.5;           // exponential decay rate of the flash after the peak
    double shutterAngle = 180.0;  // shutter angle in degrees, 0..360
    double shutterPhase = 0.0;    // shutter opening relative to the frame time, in shutter durations
    // 0 compensate exposure duration; 1 brightness follows exposure relative to 24 fps at 180 degrees
    std::int32_t shutterExposure = 0;
    std::int32_t temporalQuality = 1;  // shutter sampling density: 0 Draft, 1 Fine, 2 High
    std::int32_t placementBlur = 1;    // 0 off, 1 re-read the settings at every shutter sample
    double velocityX = 0.0;            // extra motion sweep in canonical pixels per simulated second
    double velocityY = 0.0;            // as velocityX, vertical
    double spinVelocity = 0.0;         // extra rotational sweep in degrees per simulated second
    double coreSize = 0.8;             // white core width (volume renderer)
    double coreBrightness = 1.3;       // white core intensity (volume renderer)
    double flameDensity = 1.0;         // flame density (volume renderer)
    double detail = 0.7;               // fine flame detail (volume renderer)
    double jets = 1.2;                 // strength of the radial muzzle jets (volume renderer)
    double jetLength = 0.8;            // jet length (volume renderer)
    double jetCount = 5.0;             // number of jets, rounded (volume renderer)
    double jetRotation = 12.0;         // jet pattern rotation in degrees (volume renderer)
    double blueBase = 0.12;            // cool emission near the muzzle (volume renderer)
    double variation = 0.25;           // seeded shot-to-shot variation 0..1
    double glowRadius = 0.35;          // glow radius relative to the shot length (volume renderer)
    double sparkCount = 14.0;          // sparks per shot, truncated; at most 64 are generated
    double sparkSpeed = 10.0;          // spark speed in shot lengths per simulated second
    double sparkSpread = 0.3;          // angular spread of sparks about the barrel, 0..1
    double sparkSize = 0.75;           // spark radius: canonical pixels in Legacy, world units in 3D
    double gravity = 500.0;            // downward spark acceleration in units per simulated second squared
    double drag = 2.0;                 // exponential spark velocity decay per simulated second
    double smokeDrift = 0.7;           // axial smoke drift in lengths per simulated second
    double smokeRise = 0.35;           // upward smoke drift in lengths per simulated second
    double smokeExpansion = 1.0;       // smoke puff expansion rate
    double smokeBrightness = 0.09;     // linear neutral smoke value
    double historyLayers = 4.0;        // maximum number of recent shots drawn, 1..12
    double filaments = 0.65;           // flame filament breakup
    double tongueSeparation = 0.9;     // flame tongue separation
    // flame advection speed: the flow distance of a shot is flameFlow × its flash progress
    double flameFlow = 1.0;
    double rollup = 0.7;             // roll-up of the outer flame tongues
    double smokeCurl = 0.75;         // smoke swirl
    double smokeDetail = 0.7;        // fine smoke density structure
    double smokeShadow = 0.65;       // smoke self-shadow density
    double smokeLightAngle = 120.0;  // smoke key-light direction in degrees
    double windX = 0.0;              // wind in units per simulated second, shared by smoke and sparks
    double windY = 0.0;              // as windX, vertical
    double sparkBirthMs = 2.0;       // spread of spark emission times in milliseconds
    double sparkCooling = 1.0;       // spark cooling rate
    double sparkTumble = 0.3;        // seeded brightness modulation from spark rotation
    double sparkDepth = 0.3;         // seeded depth spread of spark trajectories
    double sparkDefocus = 0.6;       // spark defocus radius scale
    // smoke and sparks keep the emitter placement of the moment the shot fired
    std::int32_t detachedTrails = 1;
    // spatial antialiasing: 0 one sample, 1 four samples, 2 nine samples
    std::int32_t edgeQuality = 0;
    double cpuWorkers = 0.0;         // number of render workers, 0 = automatic
    std::int32_t projection = 2;     // 0 Legacy placement, 1 orthographic 3D, 2 perspective 3D
    double positionX = 0.0;          // 3D world offset of the emitter from the reference-plane anchor
    double positionY = 0.0;          // as positionX, up
    double positionZ = 0.0;          // as positionX, away from the camera
    double rotationX = 0.0;          // barrel roll in degrees, applied first
    double rotationY = 0.0;          // toward-camera rotation in degrees, applied second
    double rotationZ = 0.0;          // heading in degrees, applied last
    double offsetZ = 0.0;            // local depth offset of the emitter
    double focalLength = 50.0;       // virtual camera focal length in millimetres
    double sensorWidth = 36.0;       // virtual sensor width in millimetres
    double cameraDistance = 2000.0;  // distance from the camera to the Z = 0 reference plane
    double nearClip = 1.0;           // closest rendered camera-space depth
    double lensShiftX = 0.0;         // optical centre shift as a fraction of the project width
    double lensShiftY = 0.0;         // optical centre shift as a fraction of the project height
    double focusZ = 0.0;             // world Z of the spark focus plane
    double windZ = 0.0;              // world depth wind in units per simulated second
    std::int32_t showAxes = 0;       // draw the local 3D axes into the output
    double flameAbsorption = 0.18;   // 3D flame self-absorption
    std::int32_t renderStyle = 1;    // 3D flame appearance: 0 Classic, 1 Detailed
    double flameStretch = 0.0;       // Detailed 3D ribbon stretch
    double smokeBillow = 0.0;        // Detailed 3D smoke billow
    double smokeErosion = 0.0;       // Detailed 3D smoke edge erosion
    double plumeBounce = 0.0;        // Detailed 3D flame light scattered into smoke
    // primaries of the project's linear working space, for hosts that do not name it
    std::int32_t workingPrimaries = 0;
    std::int32_t pass = 0;  // what the output image carries: 0 the output above, else one pass

    // Placement points (2D parameters), canonical coordinates.
    Point center{960.0, 540.0};  // muzzle position
    Point rear{860.0, 540.0};    // rear barrel anchor, for tracking rotation and scale

    // Frame facts, filled by the render action.
    double hostFrameRate = 24.0;  // frames per second the host reports for the output
    // Floor of the shutter sample budget; not a control and not a frame fact:
    // 0 unless the frame compositor raises it on its own working copy.
    std::int32_t minShutterSamples = 0;
    double pixelFootprint = 1.0;           // larger side of one output pixel, canonical units
    Extent projectExtent{1920.0, 1080.0};  // canonical size of the project
    Point projectOffset{0.0, 0.0};         // canonical lower-left corner of the project

    friend bool operator==(const Settings&, const Settings&) = default;
};

// Whether two records may share one compositor layer: every field except
// minShutterSamples equal, integers exactly and doubles numerically (so +0 and
// -0 match and a NaN matches nothing, keeping a record holding a NaN apart).
bool layerEqual(const Settings& a, const Settings& b);

}  // namespace torvane
