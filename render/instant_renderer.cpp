/*
 * Builds one shot at one instant from settings, event and emitter settings, then answers image
 * points from it. shotPartsOf derives scale, sparks and smoke; the constructor makes the classic
 * flame from them and, outside Legacy placement, fills one SpatialData block and the screen reach.
 * Inside spatialData() the helpers depend on each other: camera and poses come first, since the
 * glow, key light and detail fades read them. The sample() overloads share the same empty-pixel
 * test and choice between Legacy and 3D, and differ in what they deliver beside the pixel.
 */
#include "render/instant_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/det_math.h"
#include "base/noise.h"
#include "base/scalar.h"
#include "model/choices.h"
#include "model/placement.h"
#include "render/camera.h"

namespace torvane {

namespace {

constexpr double kPi = std::numbers::pi;

// isfinite also turns away NaN and infinity; a depth exactly at nearDepth still passes.
bool projectable(const SpatialData& s, double depth) { return std::isfinite(depth) && depth >= s.nearDepth; }

// Projection scale of a camera depth: 0 when the depth is clipped or not finite.
double projectionScale(const SpatialData& s, double depth) {
    if (!projectable(s, depth)) return 0.0;
    // Without perspective the scale ignores depth and equals the perspective scale at
    // viewDistance. With focalPixels 1000 and viewDistance 2, a point at depth 4 gets 250 in
    // perspective and 500 without.
    return s.focalPixels / (s.perspective ? depth : s.viewDistance);
}

// Must run before projectionScale() or placeGlow() is used, as both read these fields.
void placeCamera(SpatialData& s, const Settings& settings) {
    const Camera camera(settings);
    s.principalPoint = camera.principalPoint;
    s.frameCenter = camera.frameCenter;
    s.focalPixels = camera.focalPixels;
    s.viewDistance = camera.viewDistance;
    s.nearDepth = camera.nearDepth;
    s.perspective = camera.perspective;
}

// Glow centred a little way down the barrel; hidden when that point is clipped.
void placeGlow(SpatialData& s, const Settings& settings, const Event& event, double length) {
    const Vec3 glowPoint = s.pose.origin + (0.13 * length) * s.pose.axisX;
    const double glowDepth = glowPoint.z + s.viewDistance;
    const double glowScale = projectionScale(s, glowDepth);
    // Tested apart from the scale: a clipped point has scale 0, which would put the centre on the
    // principal point, a finite and plausible position.
    if (!projectable(s, glowDepth)) {
        s.glowCenter = {0.0, 0.0};
        s.glowVisible = false;
    } else {
        s.glowCenter = {s.principalPoint.x + glowScale * glowPoint.x, s.principalPoint.y + glowScale * glowPoint.y};
        s.glowVisible =
            std::isfinite(s.glowCenter.x) && std::isfinite(s.glowCenter.y) && event.flash > 0.0 && settings.glow > 0.0;
    }
    // The floor keeps the squared radius at 1e-4 or more even when the scale is 0, because
    // glowFalloff() divides by it.
    const double glowRadius = std::max(settings.glowRadius * length * glowScale, 0.01);
    s.glowRadiusSquared = glowRadius * glowRadius;
    s.glowAmount = settings.glow * (renderStyleOf(settings) == RenderStyle::Detailed ? 0.22 : 1.0) * event.flash;
}

// Key light fixed in the screen plane, leaning toward the camera, and the
// shadow probes along it.
void placeKeyLight(SpatialData& s, const Settings& settings) {
    const double lightAngle = settings.smokeLightAngle * kPi / 180.0;
    // The screen part has length 0.06 at every angle and z is fixed, so the vector's length is
    // about 0.092 and cannot vanish before the normalisation below.
    const Vec3 key{0.06 * math::cos(lightAngle), 0.06 * math::sin(lightAngle), -0.07};
    const Pose3D& ep = s.emitterPose;
    // Dot products with the emitter's axes give the light in the emitter's own frame, so
    // emitterPose must already be set. The shadow offsets stay in that frame, while lightWorld
    // turns the unit vector back.
    s.lightLocal = {dot(key, ep.axisX), dot(key, ep.axisY), dot(key, ep.axisZ)};
    const double lightNorm = std::sqrt(dot(s.lightLocal, s.lightLocal));
    const Vec3 unit{s.lightLocal.x / lightNorm, s.lightLocal.y / lightNorm, s.lightLocal.z / lightNorm};
    s.lightWorld = unit.x * ep.axisX + unit.y * ep.axisY + unit.z * ep.axisZ;
    // "High" and "Hero" probe twice as finely; every other value gets four probes.
    s.shadowSteps = qualityOf(settings) == Quality::High || qualityOf(settings) == Quality::Hero ? 8 : 4;
    // The probes cover a length of 0.32 whatever their number, each in the middle of its step:
    // four sit at 0.04, 0.12, 0.20 and 0.28, eight start at 0.02 and end at 0.30.
    s.shadowStep = 0.32 / s.shadowSteps;
    for (int k = 0; k < s.shadowSteps; ++k) {
        s.shadowOffsets[static_cast<std::size_t>(k)] = ((k + 0.5) * s.shadowStep) * unit;
    }
}

// The smoke's box around its puffs, with room for the swirl and billow.
Box3D smokeBoxOf(const ShotSmoke& smoke, const Settings& settings, double emitterWidthScale) {
    // Starts inverted, the first corner above the second, so without puffs the box remains empty.
    Box3D box{{1e20, 1e20, 1e20}, {-1e20, -1e20, -1e20}};
    const double m2 = std::abs(smoke.billow) + 0.04 * settings.smokeCurl;
    for (const SmokeField::Puff& puff : smoke.field.puffs()) {
        // With radius 0.1, width scale 1, no billow and smokeCurl 0.5, the margin m2 is 0.02 and
        // the half sizes are 0.47 along the axis and 0.32 across.
        const double across = 3.0 * emitterWidthScale * puff.radius + m2;
        widen(box, {puff.axial, puff.lateral, puff.depth}, {4.5 * puff.radius + m2, across, across});
    }
    return box;
}

}  // namespace

ShotParts shotPartsOf(const Settings& settings, const Event& event, const Settings& emitter) {
    ShotParts parts;
    parts.scale = shotScaleOf(settings, event, emitter);
    // Sparks keep the emitter's placement, so detached trails hold them too;
    // they are still seen through this sample's camera.
    Settings sparkSettings = settings;
    applyPlacement(sparkSettings, placementOf(emitter));
    parts.shotSparks = sparksAt(sparkSettings, event, emitter);
    parts.smoke = shotSmokeOf(settings, event, parts.scale);
    return parts;
}

// Without separate emitter settings the shot counts as emitted under the sample's own settings.
InstantRenderer::InstantRenderer(const Settings& settings_, const Event& event_)
    : InstantRenderer(settings_, event_, settings_) {}

InstantRenderer::InstantRenderer(const Settings& settings_, const Event& event_, const Settings& emitter_)
    : InstantRenderer(settings_, event_, emitter_, shotPartsOf(settings_, event_, emitter_)) {}

// Members are initialised in the order the class declares them, not in the order of this list.
// classic reads settings, event, profile and parts, so it must stay declared after them.
InstantRenderer::InstantRenderer(const Settings& settings_, const Event& event_, const Settings& emitter_,
                                 ShotParts parts_)
    : settings(settings_),
      emitter(emitter_),
      event(event_),
      profile(profileFor(settings_.model)),
      parts(std::move(parts_)),
      classic(settings, parts.scale.shotHash, event.flashProgress, profile.jetScale) {
    if (spatialModeOf(settings) == SpatialMode::Legacy) return;
    // The block is stored before the reach is computed, since screenReach3D() takes no arguments
    // and can only find it in the member. Legacy returned above, keeping a null block and the
    // whole plane as reach.
    spatial_ = spatialData();
    reach = screenReach3D();
}

std::shared_ptr<const SpatialData> InstantRenderer::spatialData() const {
    const ShotScale& sc = parts.scale;
    auto s = std::make_shared<SpatialData>();
    placeCamera(*s, settings);
    s->pose = Pose3D(settings);
    s->emitterPose = Pose3D(emitter);
    s->flameScale = {sc.length, sc.length * sc.widthScale, sc.length * sc.widthScale};
    s->smokeScale = {sc.emitterLength, sc.emitterLength, sc.emitterLength};

    s->exposureGain = math::exp2(settings.exposure);
    s->emission = shotEmission(s->exposureGain);
    s->lightPoint = s->pose.toWorld({0.32 * classic.growth() * sc.length, 0.0, 0.0});
    // Falls from 1 at the start of the flash to 0.45 at its end.
    s->lateFade = 1.0 - 0.55 * smoothstep(classic.flashProgress());
    placeGlow(*s, settings, event, sc.length);
    placeKeyLight(*s, settings);

    // Finer flame detail fades in only once the flame is wide enough on screen.
    const double s0 = projectionScale(*s, s->pose.origin.z + s->viewDistance);
    // Flame width in units of the pixel footprint: length 0.5, width scale 1, scale 400 and
    // footprint 2 give 100. The floors keep it positive for a clipped muzzle and prevent a
    // division by zero.
    const double wpx = sc.length * sc.widthScale * std::max(s0, 0.001) / std::max(settings.pixelFootprint, 0.001);
    s->detailedFlame = DetailedFlame(settings, sc.shotHash, event.flashProgress, profile.jetScale,
                                     DetailedFlame::fadesFor(wpx, settings.flameStretch));
    s->flameBox = detailed() ? s->detailedFlame.bounds() : classic.bounds();

    // The smoke's muzzle drifts with the wind and rises over the smoke's age.
    const double t = parts.smoke.smokeAge;
    // Only the origin moves and the axes stay, so the light directions computed above still hold.
    s->emitterPose.origin.x += settings.windX * t;
    s->emitterPose.origin.y += (settings.smokeRise * sc.emitterLength + settings.windY) * t;
    s->emitterPose.origin.z += settings.windZ * t;
    s->smokeBox = smokeBoxOf(parts.smoke, settings, sc.emitterWidthScale);
    return s;
}

Pixel InstantRenderer::sample(double x, double y, MarchScratch& scratch) const {
    if (settings.intensity <= 0.0 || settings.opacity <= 0.0) return Pixel{};
    if (spatialModeOf(settings) != SpatialMode::Legacy) return sample3D(x, y, scratch);
    return legacySample<false>(x, y, nullptr);
}

Pixel InstantRenderer::sample(double x, double y, MarchScratch& scratch, PassScratch& passes, PixelParts& parts) const {
    if (settings.intensity <= 0.0 || settings.opacity <= 0.0) {
        // The caller may reuse parts between points, so the early exit has to clear what an
        // earlier point left.
        parts = PixelParts{};
        return Pixel{};
    }
    if (spatialModeOf(settings) != SpatialMode::Legacy) return sample3D(x, y, scratch, passes, parts);
    return legacySample<true>(x, y, &parts);
}

Pixel InstantRenderer::sample(double x, double y, MarchScratch& scratch, DeepRay& deep) const {
    // Comes before every return, so a reused ray is restarted for empty and Legacy pixels too.
    deep.start();
    if (settings.intensity <= 0.0 || settings.opacity <= 0.0) return Pixel{};
    if (spatialModeOf(settings) != SpatialMode::Legacy) return sample3D(x, y, scratch, deep);
    return legacySample<false>(x, y, nullptr);
}

Pixel InstantRenderer::sample(double x, double y) const {
    MarchScratch scratch;
    return sample(x, y, scratch);
}

bool InstantRenderer::detailed() const {
    return spatialModeOf(settings) != SpatialMode::Legacy && renderStyleOf(settings) == RenderStyle::Detailed;
}

// The hash depends on the shot alone, so the variation does not flicker between instants. With
// variation 1, a hash value of 0.9 gives a factor of 1.28 and 0.5 leaves the brightness unchanged.
double InstantRenderer::shotEmission(double exposureGain) const {
    return settings.intensity * event.flash * profile.brightnessScale * exposureGain *
           (1.0 + 0.7 * settings.variation * (unitHash(parts.scale.shotHash + 90) - 0.5));
}

}  // namespace torvane
