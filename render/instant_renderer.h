#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/pixel.h"
#include "base/point.h"
#include "model/event.h"
#include "model/profiles.h"
#include "model/settings.h"
#include "render/flame_sample.h"
#include "render/screen_reach.h"
#include "render/smoke_field.h"
#include "render/space3d.h"
#include "render/sparks.h"

namespace torvane {

// Everything of a shot that only the two 3D placement modes need: the camera,
// the flame and smoke poses, the flame's growth and jets, the smoke's key light
// and shadow probes, the emission and glow of the shot, and the boxes that
// bound the ray march. Built once per shot, shared read-only.
struct SpatialData {
    struct Jet {
        double length = 0.0;
        double width = 0.0;
        double angleCos = 0.0;
        double angleSin = 0.0;
    };

    // Camera values of the shot's settings.
    Point principalPoint;
    Point frameCenter;
    double focalPixels = 0.0;
    double viewDistance = 0.0;
    double nearDepth = 0.0;
    bool perspective = false;

    Pose3D pose;         // flame: emitter pose of the sample's settings
    Pose3D emitterPose;  // smoke: emitter pose at emission, moved by wind and rise
    Box3D flameBox;      // in pose's local frame, flame-scale units
    Box3D smokeBox;      // in emitterPose's local frame, flash lengths
    Vec3 flameScale;     // (length, length * widthScale, length * widthScale)
    Vec3 smokeScale;     // emitterLength on all three axes

    double flashProgress = 0.0;  // event.flashProgress, at most 1
    double growth = 0.0;
    double flow = 0.0;
    double flameReach = 0.0;   // axial extent of flameBox
    double flameRadius = 0.0;  // radial extent of flameBox
    double mediumDetailFade = 1.0;
    double fineDetailFade = 1.0;

    std::array<Jet, 8> jetTable{};
    int jetsUsed = 0;  // valid entries of jetTable, 2..8

    // The detailed flame's radial reach bounded over equal axial slabs of
    // (0, flameReach]: squared, widened for rounding, +inf where unbounded.
    // A point with y^2 + z^2 above its slab's entry has no flame.
    static constexpr int kReachSlabs = 64;
    std::array<double, kReachSlabs> slabReachSquared{};
    double slabsPerUnit = 0.0;  // kReachSlabs / flameReach

    Vec3 lightLocal;  // key light in emitterPose's frame, not normalised
    Vec3 lightWorld;  // key light direction in world space, unit length
    std::array<Vec3, 8> shadowOffsets{};
    int shadowSteps = 0;  // valid entries of shadowOffsets, 4 or 8
    double shadowStep = 0.0;

    double emission = 0.0;
    double lateFade = 0.0;
    double exposureGain = 1.0;

    Point glowCenter;
    double glowRadiusSquared = 1.0;
    double glowAmount = 0.0;
    bool glowVisible = false;

    Vec3 lightPoint;  // world point of the flame's light on the smoke
    double ribbonCompress = 1.0;
    double ribbonFrequency = 1.0;
};

// One shot frozen at one instant. Everything that depends on the shot but not
// on the image point is computed by the constructor; afterwards the object is
// read-only and may be sampled from any number of threads at once.
class InstantRenderer {
public:
    using Puff = SmokeField::Puff;

    // settings: at the sample time; event: the shot; emitter: at the shot's
    // emission time, where smoke and sparks take their placement from.
    InstantRenderer(const Settings& settings, const Event& event, const Settings& emitter);
    InstantRenderer(const Settings& settings, const Event& event);

    InstantRenderer(InstantRenderer&&) noexcept = default;
    InstantRenderer& operator=(InstantRenderer&&) noexcept = default;
    InstantRenderer(const InstantRenderer&) = delete;
    InstantRenderer& operator=(const InstantRenderer&) = delete;

    // Premultiplied scene-linear colour of the shot at a canonical image point.
    Pixel sample(double x, double y) const;
    // False only where sample(x, y) is exactly Pixel{}, so a caller may skip it.
    bool reaches(double x, double y) const { return reach.contains(x, y); }

private:
    friend struct InstantRendererProbe;  // lets tests inspect the per-shot state

    // One rounded flame tongue at one axial position, flash lengths.
    struct Tongue {
        double du = 0.0;  // centre offset across the barrel
        double dv = 0.0;  // centre offset in depth
        double radius = 0.0;
        double weight = 0.0;  // 0 when the tongue does not reach this position
    };
    using TongueSet = std::array<Tongue, 7>;

    // Constants of the rounded-tongue flame for one flash progress, hoisted out
    // of the per-point terms: the hashed tongue and jet parameters.
    struct FlameShape {
        struct TongueSeed {
            double length = 0.0;  // axial reach of the tongue
            double directionCos = 0.0;
            double directionSin = 0.0;
            double spread = 0.0;  // spread before the t^0.8 growth
            double phase = 0.0;   // roll-up wobble phase
            double strength = 0.0;
        };
        struct JetSeed {
            double length = 0.0;
            double reach = 0.0;  // radial reach per axial length
            double angleCos = 0.0;
            double angleSin = 0.0;
        };
        double f = 0.0;  // flash progress, at most 1
        double growth = 0.0;
        double flow = 0.0;
        std::array<TongueSeed, 7> tongues{};
        std::array<JetSeed, 8> jets{};
        int jetCount = 0;
    };

    // Per-point terms of the rounded-tongue flame at (x3, vw, z3): emitting
    // density before flameDensity (jets included), core and blue base.
    struct FlameTerms {
        double density = 0.0;
        double core = 0.0;
        double base = 0.0;
    };

    // Image-plane evaluation of "Legacy placement" (render/legacy.cpp).
    Pixel legacySample(double x, double y) const;
    FlameShape flameShape(double f, double growth, double flow) const;
    TongueSet tongueSet(double d, const FlameShape& shape) const;
    FlameTerms flameTerms(double x3, double vw, double z3, const FlameShape& shape, const TongueSet& tongues) const;

    // Smoke: density at a smoke-local point (render/smoke_field.cpp), and the
    // Legacy smoke of one image point (render/smoke.cpp).
    double smokeField(double x, double y, double z) const { return smokeDensity.density(x, y, z); }
    Pixel smokeSample(double x, double y) const;

    // 3D modes (render/volume.cpp, render/flame_field.cpp).
    Pixel sample3D(double x, double y) const;
    FlameSample flameField3D(double x, double y, double z) const;
    FlameSample turbulentFlame(double x, double y, double z) const;
    static void boundFlameSlabs(SpatialData& s, const Settings& settings);  // fills the slab reaches
    ScreenReach screenReach3D() const;                                      // render/screen_reach.cpp

    bool detailed() const;                           // a 3D mode with the "Detailed flame" style
    double unitHashAt(std::uint32_t k) const;        // unitHash(shotHash + k)
    double shotEmission(double exposureGain) const;  // the flame's brightness, varied per shot

    Settings settings;
    Settings emitter;
    Event event;
    GunProfile profile;
    double rotationCos = 1.0;
    double rotationSin = 0.0;
    double length = 1.0;
    double widthScale = 1.0;
    double emitterRotationCos = 1.0;
    double emitterRotationSin = 0.0;
    double emitterLength = 1.0;
    double emitterWidthScale = 1.0;
    std::uint32_t shotHash = 0;
    std::vector<SparkState> shotSparks;
    SmokeField smokeDensity;  // the smoke as a density provider
    double smokeReach = 0.0;
    double smokeAge = 0.0;
    double billow = 0.0;
    std::shared_ptr<const SpatialData> spatial;

    // The rounded-tongue flame's hashed tongue and jet constants of this shot,
    // shared by every pixel in Legacy placement and every march step of the
    // classic 3D style.
    FlameShape flameConstants;

    // Where the shot can give anything; the whole plane in Legacy placement.
    ScreenReach reach = ScreenReach::everywhere();
};

}  // namespace torvane
