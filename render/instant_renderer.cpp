#include "render/instant_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "base/det_math.h"
#include "base/noise.h"
#include "base/scalar.h"
#include "model/choices.h"
#include "model/placement.h"
#include "model/timing.h"
#include "render/camera.h"
#include "render/flame_extent.h"
#include "render/flame_noise.h"
#include "render/jet_count.h"
#include "render/shot_hash.h"

namespace torvane {

namespace {

constexpr double kPi = std::numbers::pi;

// Widens box so that it holds centre +- extent on every axis.
void widen(Box3D& box, const Vec3& centre, const Vec3& extent) {
    box.min.x = std::min(box.min.x, centre.x - extent.x);
    box.min.y = std::min(box.min.y, centre.y - extent.y);
    box.min.z = std::min(box.min.z, centre.z - extent.z);
    box.max.x = std::max(box.max.x, centre.x + extent.x);
    box.max.y = std::max(box.max.y, centre.y + extent.y);
    box.max.z = std::max(box.max.z, centre.z + extent.z);
}

bool projectable(const SpatialData& s, double depth) { return std::isfinite(depth) && depth >= s.nearDepth; }

// Projection scale of a camera depth: 0 when the depth is clipped or not finite.
double projectionScale(const SpatialData& s, double depth) {
    if (!projectable(s, depth)) return 0.0;
    return s.focalPixels / (s.perspective ? depth : s.viewDistance);
}

}  // namespace

InstantRenderer::InstantRenderer(const Settings& settings_, const Event& event_)
    : InstantRenderer(settings_, event_, settings_) {}

InstantRenderer::InstantRenderer(const Settings& settings_, const Event& event_, const Settings& emitter_)
    : settings(settings_), emitter(emitter_), event(event_), profile(profileFor(settings_.model)) {
    const GunProfile& emitterProfile = profileFor(emitter.model);

    // Every point whose swirled and billowed position can fall inside a puff's cut-off.
    Box3D smokeBounds{{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}};
    std::vector<Puff> puffs;
    smokeReach = 0.0;
    smokeAge = 0.0;
    billow = 0.0;

    rotationCos = math::cos(settings.rotation * kPi / 180.0);
    rotationSin = math::sin(settings.rotation * kPi / 180.0);
    emitterRotationCos = math::cos(emitter.rotation * kPi / 180.0);
    emitterRotationSin = math::sin(emitter.rotation * kPi / 180.0);

    shotHash = torvane::shotHash(settings, event);

    // Seeded per-shot variation; the emitter's length shares the draw so that
    // smoke and flame of one shot vary together.
    const double vL = unitHashAt(18) - 0.5;
    const double vW = unitHashAt(39) - 0.5;
    length = (1.0 + settings.variation * vL * 0.5) * profile.lengthScale * std::max(settings.size, 1.0);
    widthScale = (1.0 + settings.variation * vW * 0.45) * profile.widthScale * std::max(settings.width, 0.1);
    emitterLength = std::max(emitter.size, 1.0) * emitterProfile.lengthScale * (1.0 + emitter.variation * vL * 0.5);
    emitterWidthScale = profile.widthScale * std::max(emitter.width, 0.1);

    // Sparks keep the emitter's placement, so detached trails hold them too;
    // they are still seen through this sample's camera.
    Settings sparkSettings = settings;
    applyPlacement(sparkSettings, placementOf(emitter));
    shotSparks = sparksAt(sparkSettings, event, emitter);

    smokeAge = event.smokeProgress * smokeLifetime(settings);

    const bool isDetailed = detailed();
    if (isDetailed) billow = settings.smokeBillow * 0.055 * smoothstep(smokeAge / 0.035);

    if (event.smoke > 0.0 && settings.smoke > 0.0) {
        const int n = isDetailed ? 14 : 7;
        const double k1 = isDetailed ? 0.012 : 0.018;
        const double k2 = isDetailed ? 0.02 : 0.035;
        const double t = smokeAge;
        const double sq = std::sqrt(std::max(t, 0.0));
        const double g = 1.0 + settings.smokeExpansion * sq * 2.2;
        const double depthScale = spatialModeOf(settings) != SpatialMode::Legacy ? emitterWidthScale : 1.0;
        const double m = std::abs(0.028 * settings.smokeCurl) + billow + 1e-9;
        puffs.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const std::uint32_t u = 9u + 211u * static_cast<std::uint32_t>(i);
            const double a = 2.0 * kPi * unitHashAt(u);
            const double b = unitHashAt(u - 4);
            const double c = unitHashAt(u - 3);
            const double e = unitHashAt(u - 7);
            const double spread = i == 0 ? 0.0 : (isDetailed ? 0.25 * sq + 0.025 : 0.12 * sq + 0.015);
            Puff puff;
            puff.axial = settings.smokeDrift * t * (isDetailed ? 1.2 * c + 0.4 : 0.5 * c + 0.7) + i * k1 + 0.06;
            puff.radius = (0.035 * b + k2) * g;
            const double phi = t * settings.smokeCurl * 5.0 + a;
            puff.lateral = spread * math::cos(phi);
            puff.depth = spread * math::sin(phi);
            double D = 1.0;
            if (isDetailed) {
                const double ratio = (0.035 * b + 0.035) / (0.035 * b + 0.02);
                D = 0.5 * (ratio * ratio * ratio);
            }
            puff.density = (0.5 * e + 0.65) * D / math::pow(g, 1.7);
            puff.axialRadius = 1.5 * puff.radius;
            puff.lateralRadius = emitterWidthScale * puff.radius;
            puff.depthRadius = depthScale * puff.radius;
            puffs.push_back(puff);
            widen(smokeBounds, {puff.axial, puff.lateral, puff.depth},
                  {3.0 * puff.axialRadius + m, 3.0 * puff.lateralRadius + m, 3.0 * puff.depthRadius + m});
            smokeReach = std::max(smokeReach, 3.0 * puff.radius + std::abs(puff.depth));
        }
    }
    smokeDensity = SmokeField(
        std::move(puffs), smokeBounds,
        {smokeAge, settings.smokeCurl, billow, settings.smokeDetail, settings.smokeErosion, isDetailed, shotHash});

    {
        const double f = std::min(event.flashProgress, 1.0);
        flameConstants = flameShape(f, flameGrowth(f), settings.flameFlow * f);
    }

    if (spatialModeOf(settings) == SpatialMode::Legacy) return;

    auto s = std::make_shared<SpatialData>();
    const Camera camera(settings);
    s->principalPoint = camera.principalPoint;
    s->frameCenter = camera.frameCenter;
    s->focalPixels = camera.focalPixels;
    s->viewDistance = camera.viewDistance;
    s->nearDepth = camera.nearDepth;
    s->perspective = camera.perspective;

    s->pose = Pose3D(settings);
    s->emitterPose = Pose3D(emitter);

    const double f = std::min(event.flashProgress, 1.0);
    s->flashProgress = f;
    s->growth = flameGrowth(f);
    s->flow = settings.flameFlow * f;

    s->flameReach = flameReach(s->growth, settings.jetLength);
    // 0.62 * 0.65 rounds first here, unlike the image-plane sampler's radius, so
    // the two radii stay separate formulas.
    s->flameRadius = std::max(0.06 + 0.62 * 0.65 * s->growth * settings.jetLength + 0.025 * settings.rollup,
                              0.21 + 0.06 * settings.rollup);

    s->flameScale = {length, length * widthScale, length * widthScale};
    s->smokeScale = {emitterLength, emitterLength, emitterLength};

    s->exposureGain = math::exp2(settings.exposure);
    s->emission = shotEmission(s->exposureGain);

    s->lightPoint = s->pose.toWorld({0.32 * s->growth * length, 0.0, 0.0});

    s->lateFade = 1.0 - 0.55 * smoothstep(f);

    // Glow centred a little way down the barrel; hidden when that point is clipped.
    const Vec3 glowPoint = s->pose.origin + (0.13 * length) * s->pose.axisX;
    const double glowDepth = glowPoint.z + s->viewDistance;
    const double glowScale = projectionScale(*s, glowDepth);
    if (!projectable(*s, glowDepth)) {
        s->glowCenter = {0.0, 0.0};
        s->glowVisible = false;
    } else {
        s->glowCenter = {s->principalPoint.x + glowScale * glowPoint.x, s->principalPoint.y + glowScale * glowPoint.y};
        s->glowVisible = std::isfinite(s->glowCenter.x) && std::isfinite(s->glowCenter.y) && event.flash > 0.0 &&
                         settings.glow > 0.0;
    }
    const double glowRadius = std::max(settings.glowRadius * length * glowScale, 0.01);
    s->glowRadiusSquared = glowRadius * glowRadius;
    s->glowAmount = settings.glow * (renderStyleOf(settings) == RenderStyle::Detailed ? 0.22 : 1.0) * event.flash;

    s->jetsUsed = jetCountOf(settings.jetCount);
    for (int j = 0; j < s->jetsUsed; ++j) {
        const std::uint32_t h = 19u * static_cast<std::uint32_t>(j);
        SpatialData::Jet& jet = s->jetTable[static_cast<std::size_t>(j)];
        jet.length = (0.18 + 0.19 * unitHashAt(h + 41)) * settings.jetLength * s->growth;
        jet.width = 0.48 + 0.35 * unitHashAt(h);
        const double angle = jetAngle(j, s->jetsUsed, settings.jetRotation);
        jet.angleCos = math::cos(angle);
        jet.angleSin = math::sin(angle);
    }

    // Key light fixed in the screen plane, leaning toward the camera.
    const double lightAngle = settings.smokeLightAngle * kPi / 180.0;
    const Vec3 key{0.06 * math::cos(lightAngle), 0.06 * math::sin(lightAngle), -0.07};
    const Pose3D& ep = s->emitterPose;
    s->lightLocal = {dot(key, ep.axisX), dot(key, ep.axisY), dot(key, ep.axisZ)};
    const double lightNorm = std::sqrt(dot(s->lightLocal, s->lightLocal));
    const Vec3 unit{s->lightLocal.x / lightNorm, s->lightLocal.y / lightNorm, s->lightLocal.z / lightNorm};
    s->lightWorld = unit.x * ep.axisX + unit.y * ep.axisY + unit.z * ep.axisZ;
    // "High" and "Hero" probe twice as finely; every other value gets four probes.
    s->shadowSteps = qualityOf(settings) == Quality::High || qualityOf(settings) == Quality::Hero ? 8 : 4;
    s->shadowStep = 0.32 / s->shadowSteps;
    for (int k = 0; k < s->shadowSteps; ++k) {
        s->shadowOffsets[static_cast<std::size_t>(k)] = ((k + 0.5) * s->shadowStep) * unit;
    }

    // Finer flame detail fades in only once the flame is wide enough on screen.
    const double s0 = projectionScale(*s, s->pose.origin.z + s->viewDistance);
    const double wpx = length * widthScale * std::max(s0, 0.001) / std::max(settings.pixelFootprint, 0.001);
    s->ribbonCompress = 1.0 / (1.5 * settings.flameStretch + 1.0);
    s->ribbonFrequency = 0.6 * settings.flameStretch + 1.0;
    s->mediumDetailFade = smoothstep((wpx / (kMediumCrossFrequency * s->ribbonFrequency) - 0.35) / 1.4);
    s->fineDetailFade = smoothstep((wpx / (kFineCrossFrequency * s->ribbonFrequency) - 0.35) / 1.4);

    boundFlameSlabs(*s, settings);

    s->flameBox.min = {0.0, -s->flameRadius, -s->flameRadius};
    s->flameBox.max = {s->flameReach, s->flameRadius, s->flameRadius};

    // The smoke's muzzle drifts with the wind and rises over the smoke's age.
    const double t = smokeAge;
    s->emitterPose.origin.x += settings.windX * t;
    s->emitterPose.origin.y += (settings.smokeRise * emitterLength + settings.windY) * t;
    s->emitterPose.origin.z += settings.windZ * t;

    s->smokeBox.min = {1e20, 1e20, 1e20};
    s->smokeBox.max = {-1e20, -1e20, -1e20};
    const double m2 = std::abs(billow) + 0.04 * settings.smokeCurl;
    for (const Puff& puff : smokeDensity.puffs()) {
        const double across = 3.0 * emitterWidthScale * puff.radius + m2;
        widen(s->smokeBox, {puff.axial, puff.lateral, puff.depth}, {4.5 * puff.radius + m2, across, across});
    }

    spatial = std::move(s);
    reach = screenReach3D();
}

Pixel InstantRenderer::sample(double x, double y) const {
    if (settings.intensity <= 0.0 || settings.opacity <= 0.0) return Pixel{};
    if (spatialModeOf(settings) != SpatialMode::Legacy) return sample3D(x, y);
    return legacySample(x, y);
}

bool InstantRenderer::detailed() const {
    return spatialModeOf(settings) != SpatialMode::Legacy && renderStyleOf(settings) == RenderStyle::Detailed;
}

double InstantRenderer::unitHashAt(std::uint32_t k) const { return unitHash(shotHash + k); }

double InstantRenderer::shotEmission(double exposureGain) const {
    return settings.intensity * event.flash * profile.brightnessScale * exposureGain *
           (1.0 + 0.7 * settings.variation * (unitHashAt(90) - 0.5));
}

}  // namespace torvane
