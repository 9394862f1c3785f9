#pragma once
// The volume march: the camera ray, the box hits and sprites, the
// intervals in equal steps, the glow over them. Included by volume.cpp,
// which compiles the plain march, by volume_passes.cpp and volume_deep.cpp,
// which compile it carrying passes or deep data: each translation unit holds
// one march, compiled as if the others did not exist. Everything here is
// local to the file that includes it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

#include "base/det_math.h"
#include "base/scalar.h"
#include "model/choices.h"
#include "render/classic_flame_colour.h"
#include "render/depth_events.h"
#include "render/exp_or_zero.h"
#include "render/flame_sample.h"
#include "render/glow_light.h"
#include "render/instant_renderer.h"
#include "render/lanes/exp_batch.h"
#include "render/lanes/march_steps.h"
#include "render/march_scratch.h"
#include "render/pixel_parts.h"
#include "render/query_batch.h"
#include "render/space3d.h"
#include "render/spark_light.h"
#include "render/volume_march.h"

namespace torvane {

namespace {

constexpr int kMaxSprites = 64;
// Two per box (flame, smoke, core) and one per sprite.
constexpr int kMaxBreakpoints = 6 + kMaxSprites;

// What the march reads of one shot: its parts by reference and the per-shot
// factors of the step integrands.
struct VolumeShot {
    const Settings& st;
    const Event& event;
    const SpatialData& s;
    const ClassicFlame& classic;
    const SmokeField& smoke;
    const std::vector<SparkState>& sparks;
    double length;
    double emitterLength;
    double smokeScale;  // the gun profile's
    double billow;
    bool detailed;    // the "Detailed flame" style
    double coverage;  // intensity, at most 1
};

// The camera ray through a canonical point, and its direction's depth component.
struct CameraRay {
    Ray3D ray;
    double dz = 1.0;
};

// The volumes a ray crosses; nothing is evaluated outside them.
struct VolumeHits {
    BoxHit flame;
    BoxHit core;
    BoxHit smoke;
};

// A spark drawn as a sprite between the volume steps, at its ray parameter.
// No member initialisers: the per-pixel array is filled before it is read.
struct Sprite {
    double t;
    float r;
    float g;
    float b;
    float a;
};

// The ray parameters where the integrand changes (box ends and sprites), and
// the sprites; filled before they are read, so never cleared.
struct RayStops {
    std::array<double, kMaxBreakpoints> breakpoints;
    std::array<Sprite, kMaxSprites> sprites;
    int breakpointCount = 0;
    int spriteCount = 0;
};

// Per-ray constants of the march: how finely it steps, the highest noise
// frequency of each volume along the ray, and the key light's phase.
struct MarchSetup {
    StepBudget budget;
    double flameFrequency = 0.0;
    double smokeFrequency = 0.0;
    double phase = 1.0;
};

bool contains(const BoxHit& hit, double t) { return hit.hit && hit.near <= t && t <= hit.far; }

CameraRay cameraRay(const SpatialData& s, double x, double y) {
    const double a = (x - s.principalPoint.x) / s.focalPixels;
    const double b = (y - s.principalPoint.y) / s.focalPixels;
    CameraRay c;
    if (s.perspective) {
        c.dz = 1.0 / std::sqrt(a * a + b * b + 1.0);
        c.ray.origin = {0.0, 0.0, -s.viewDistance};
        c.ray.direction = {a * c.dz, b * c.dz, c.dz};
        c.ray.near = s.nearDepth / c.dz;
    } else {
        c.ray.origin = {a * s.viewDistance, b * s.viewDistance, -s.viewDistance};
        c.ray.direction = {0.0, 0.0, 1.0};
        c.ray.near = s.nearDepth;
    }
    return c;
}

VolumeHits hitVolumes(const VolumeShot& shot, const Ray3D& ray) {
    const SpatialData& s = shot.s;
    VolumeHits hits;
    if (shot.event.flash > 0.0) {
        static constexpr Box3D coreBox{{0.0, -0.05, -0.05}, {0.35, 0.05, 0.05}};
        hits.flame = intersectBox(ray, s.pose, s.flameScale, s.flameBox);
        hits.core = intersectBox(ray, s.pose, s.flameScale, coreBox);
    }
    if (!shot.smoke.puffs().empty()) {
        hits.smoke = intersectBox(ray, s.emitterPose, s.smokeScale, s.smokeBox);
    }
    return hits;
}

void addBoxStops(const VolumeHits& hits, RayStops& stops) {
    if (hits.flame.hit) {
        stops.breakpoints[stops.breakpointCount++] = hits.flame.near;
        stops.breakpoints[stops.breakpointCount++] = hits.flame.far;
    }
    if (hits.smoke.hit) {
        stops.breakpoints[stops.breakpointCount++] = hits.smoke.near;
        stops.breakpoints[stops.breakpointCount++] = hits.smoke.far;
    }
    if (hits.flame.hit && hits.core.hit) {
        stops.breakpoints[stops.breakpointCount++] = hits.core.near;
        stops.breakpoints[stops.breakpointCount++] = hits.core.far;
    }
}

// Sparks become sprites at their camera depth; ones in front of the near plane are dropped.
void addSpriteStops(const VolumeShot& shot, double x, double y, const CameraRay& camera, RayStops& stops) {
    for (const SparkState& spark : shot.sparks) {
        if (!spark.visible || stops.spriteCount == kMaxSprites) {
            continue;
        }
        const double px = x - spark.position.x;
        const double py = y - spark.position.y;
        const double q = (px * px + py * py) / (spark.radius * spark.radius);
        // Negated so that a degenerate footprint (0/0) is skipped too.
        if (!(q <= 16.0)) {
            continue;
        }
        const double ts = spark.depth / camera.dz;
        if (ts < camera.ray.near) {
            continue;
        }
        const SparkLight light = sparkLight(spark, q, shot.st.sparks, shot.st.intensity, shot.s.exposureGain);
        Sprite& sprite = stops.sprites[static_cast<std::size_t>(stops.spriteCount++)];
        sprite.t = ts;
        sprite.r = static_cast<float>(light.colour.r);
        sprite.g = static_cast<float>(light.colour.g);
        sprite.b = static_cast<float>(light.colour.b);
        sprite.a = static_cast<float>(1.0 - light.transmittance);
        stops.breakpoints[stops.breakpointCount++] = ts;
    }
}

// Breakpoints ascending, each once; sprites by depth.
void sortStops(RayStops& stops) {
    const auto first = stops.breakpoints.begin();
    std::sort(first, first + stops.breakpointCount);
    stops.breakpointCount = static_cast<int>(std::unique(first, first + stops.breakpointCount) - first);
    std::sort(stops.sprites.begin(), stops.sprites.begin() + stops.spriteCount,
              [](const Sprite& l, const Sprite& r) { return l.t < r.t; });
}

MarchSetup marchSetup(const VolumeShot& shot, const Vec3& dir, const VolumeHits& hits) {
    const Settings& st = shot.st;
    const SpatialData& s = shot.s;
    MarchSetup setup;
    setup.budget = stepBudget(qualityOf(st));
    // Highest noise frequencies along the ray, so fine detail is not stepped over.
    if (hits.flame.hit) {
        const double lx = std::abs(dot(dir, s.pose.axisX));
        const double ly = std::abs(dot(dir, s.pose.axisY));
        const double lz = std::abs(dot(dir, s.pose.axisZ));
        const double fa = shot.detailed ? s.detailedFlame.axialFrequency() : ClassicFlame::kAxialFrequency;
        const double fb = shot.detailed ? s.detailedFlame.crossFrequency() : ClassicFlame::kCrossFrequency;
        setup.flameFrequency = lx / s.flameScale.x * fa + (ly / s.flameScale.y + lz / s.flameScale.z) * fb;
    }
    if (hits.smoke.hit && shot.detailed && (st.smokeBillow > 0.0 || st.smokeErosion > 0.0)) {
        const double lx = std::abs(dot(dir, s.emitterPose.axisX));
        const double ly = std::abs(dot(dir, s.emitterPose.axisY));
        const double lz = std::abs(dot(dir, s.emitterPose.axisZ));
        const double c1 = st.smokeDetail > 0.0 ? SmokeField::kMicroCrossFrequency : 99.12;
        const double c2 = st.smokeDetail > 0.0 ? SmokeField::kMicroAxialFrequency : 74.34;
        setup.smokeFrequency = ((ly + lz) * c1 + lx * c2) / shot.emitterLength * (1.0 + 14.0 * shot.billow);
    }
    // Forward-scattering Henyey-Greenstein phase (g = 0.25) of the key light.
    if (shot.detailed && hits.smoke.hit && st.smokeBrightness > 0.0) {
        const double mu = dot(dir, s.lightWorld);
        setup.phase = 0.9375 / math::pow(1.0625 - 0.5 * mu, 1.5);
    }
    return setup;
}

// The flame field of the shot's style at the batch's first `count` flame-local points.
void flameFields3D(const VolumeShot& shot, int count, MarchScratch& scratch) {
    const auto n = static_cast<std::size_t>(count);
    const PointBatch& l = scratch.flameLocal;
    const std::span<FlameSample> out{scratch.flame.data(), n};
    if (shot.detailed) {
        shot.s.detailedFlame.turbulentFlames({l.x.data(), n}, {l.y.data(), n}, {l.z.data(), n}, out,
                                             scratch.flameStages);
    } else {
        shot.classic.fields({l.x.data(), n}, {l.y.data(), n}, {l.z.data(), n}, out, scratch.flameStages);
    }
}

// The detailed flame's light: hot gas by its heat, the white core and the
// blue base (`blue`, its falloff at the step: step_lanes::blueBase).
void addDetailedFlame(const VolumeShot& shot, const FlameSample& field, double blue, double h, StepLight& light) {
    const Settings& st = shot.st;
    const double rho = field.density;
    const double w = field.heatOrBase;
    const double sl = h / shot.length;
    const double coreLight = field.core * st.coreBrightness;
    const double emission = shot.s.emission;
    const double bb = st.blueBase * blue;
    light.tau +=
        (25.0 * rho + 35.0 * field.core + 3.0 * bb) * shot.coverage * shot.event.flash * sl * st.flameAbsorption;
    double hotLight = 0.0;
    double green = 0.0;
    double blueShare = 0.0;
    if (rho > 0.0) {
        const double eta = std::clamp(w + 0.35 * (st.temperature - 0.5), 0.0, 1.0);
        const double eta3 = eta * eta * eta;
        const double eta5 = eta3 * eta * eta;
        const double eta7 = eta5 * eta * eta;
        hotLight = rho * (5.0 + 220.0 * eta5);
        green = 0.07 + 0.86 * eta3;
        blueShare = 0.008 + 0.72 * eta7;
    }
    light.r += emission * sl * (hotLight + 290.0 * coreLight + 3.0 * bb);
    light.g += emission * sl * (green * hotLight + 280.0 * coreLight + 12.0 * bb);
    light.b += emission * sl * (blueShare * hotLight + 255.0 * coreLight + 50.0 * bb);
}

// The classic flame's light: the rounded-tongue flame's colour of its terms.
void addClassicFlame(const VolumeShot& shot, const FlameSample& field, double h, StepLight& light) {
    const Settings& st = shot.st;
    const double rho = field.density;
    const double sl = h / shot.length;
    const double coreLight = field.core * st.coreBrightness;
    const double emission = shot.s.emission;
    const double base = st.blueBase * field.heatOrBase;
    light.tau +=
        (25.0 * rho + 35.0 * field.core + 3.0 * base) * shot.coverage * shot.event.flash * sl * st.flameAbsorption;
    const Radiance colour = classicFlameColour(base, rho, coreLight, st.temperature, shot.s.lateFade, shot.s.lateFade);
    light.r += emission * sl * colour.r;
    light.g += emission * sl * colour.g;
    light.b += emission * sl * colour.b;
}

// The argument of the warm light's falloff at world point p.
double warmArgument(const VolumeShot& shot, const Vec3& p) {
    const Vec3 q = p - shot.s.pose.origin;
    return -18.0 * dot(q, q) / (shot.length * shot.length);
}

// Warm light of the flame on the smoke at world point p (`fall`, its falloff
// expOrZero(warmArgument(p))), and in the detailed style the light bounced
// off the plume; none once the flash is over.
double warmLight(const VolumeShot& shot, const Vec3& p, double fall) {
    if (!(shot.event.flash > 0.0)) return 0.0;
    const SpatialData& s = shot.s;
    const double lengthSquared = shot.length * shot.length;
    double warm = 0.24 * shot.event.flash * fall;
    if (shot.detailed && shot.st.plumeBounce > 0.0) {
        const Vec3 r = p - s.lightPoint;
        warm += shot.st.plumeBounce * s.emission / (1.0 + 48.0 * dot(r, r) / lengthSquared);
    }
    return warm;
}

// Whether the key light reaches the smoke through its shadow, and how many
// probes along the light each lit point asks for.
int probesPerPoint(const VolumeShot& shot) {
    if (!(shot.st.smokeBrightness > 0.0) || !(shot.st.smokeShadow > 0.0)) return 0;
    return shot.detailed ? std::min(shot.s.shadowSteps, MarchScratch::kMaxProbes) : 1;
}

// The smoke density met by the key light on its way to each lit point
// (scratch.lit[0, litCount)), summed over its probes in their order.
void probeShadows(const VolumeShot& shot, int litCount, MarchScratch& scratch) {
    const int probes = probesPerPoint(shot);
    if (probes == 0) {
        // Not read by the key light; zero so that nothing stale is carried.
        std::fill_n(scratch.shadowPath.begin(), litCount, 0.0);
        return;
    }
    const SpatialData& s = shot.s;
    const PointBatch& l = scratch.smokeLocal;
    std::size_t at = 0;
    for (int j = 0; j < litCount; ++j) {
        const auto i = static_cast<std::size_t>(scratch.lit[static_cast<std::size_t>(j)]);
        for (int k = 0; k < probes; ++k) {
            const Vec3& o = shot.detailed ? s.shadowOffsets[static_cast<std::size_t>(k)] : s.lightLocal;
            scratch.probeX[at] = l.x[i] + o.x;
            scratch.probeY[at] = l.y[i] + o.y;
            scratch.probeZ[at] = l.z[i] + o.z;
            ++at;
        }
    }
    shot.smoke.densities({scratch.probeX.data(), at}, {scratch.probeY.data(), at}, {scratch.probeZ.data(), at},
                         {scratch.probeDensity.data(), at}, scratch.smokeStages);
    at = 0;
    for (int j = 0; j < litCount; ++j) {
        double path = 0.0;
        for (int k = 0; k < probes; ++k) path += scratch.probeDensity[at++];
        scratch.shadowPath[static_cast<std::size_t>(j)] = path;
    }
}

// The argument of the key light's transmittance through shadow path `path`
// (read only where the shot probes at all).
double shadowArgument(const VolumeShot& shot, double path) {
    const Settings& st = shot.st;
    if (shot.detailed) {
        return -18.0 * (shot.s.shadowStep * path) * st.smoke * shot.smokeScale * shot.event.smoke * st.smokeShadow;
    }
    return -2.5 * st.smokeShadow * path;
}

// Key light on the smoke through its own shadow (`transmitted`, the
// exponential of shadowArgument(), read only where the shot probes at all).
double keyLight(const VolumeShot& shot, double transmitted, double phase) {
    const Settings& st = shot.st;
    if (!(st.smokeBrightness > 0.0)) return 0.0;
    const double shadow = st.smokeShadow > 0.0 ? transmitted : 1.0;
    if (shot.detailed) return st.smokeBrightness * (0.14 + 0.86 * shadow * phase);
    return st.smokeBrightness * (0.25 + 0.95 * shadow);
}

// The exponentials of one lit smoke point: the warm light's falloff, the
// flame light's absorption in the smoke and the key light's transmittance.
struct SmokeFalloffs {
    double warm;
    double absorbed;
    double shadow;
};

// The smoke's absorption and the light it scatters toward the camera at
// world point p of density dn above 1e-8.
Radiance addSmoke(const VolumeShot& shot, const Vec3& p, double dn, const SmokeFalloffs& falloffs, double h,
                  double phase, StepLight& light) {
    const Settings& st = shot.st;
    const double k = 18.0 * dn * st.smoke * shot.smokeScale * shot.event.smoke;
    double warm = warmLight(shot, p, falloffs.warm);
    const double key = keyLight(shot, falloffs.shadow, phase);
    if (shot.detailed) {
        warm *= falloffs.absorbed;
    }
    const double sigma = shot.coverage * k * h / shot.emitterLength;
    light.tau += sigma;
    const Radiance scattered{sigma * (key + warm), sigma * (0.98 * key + 0.55 * warm),
                             sigma * (0.96 * key + 0.2 * warm)};
    light.r += scattered.r;
    light.g += scattered.g;
    light.b += scattered.b;
    return scattered;
}

// The smoke at the batch's first `count` smoke-local points, the points dense
// enough to be lit, and their exponentials.
int smokeAtSteps(const VolumeShot& shot, int count, MarchScratch& scratch) {
    const auto n = static_cast<std::size_t>(count);
    const PointBatch& l = scratch.smokeLocal;
    shot.smoke.densities({l.x.data(), n}, {l.y.data(), n}, {l.z.data(), n}, {scratch.smoke.data(), n},
                         scratch.smokeStages);
    int lit = 0;
    for (int j = 0; j < count; ++j) {
        if (scratch.smoke[static_cast<std::size_t>(j)] > 1e-8) scratch.lit[static_cast<std::size_t>(lit++)] = j;
    }
    probeShadows(shot, lit, scratch);
    for (int k = 0; k < lit; ++k) {
        const auto j = static_cast<std::size_t>(k);
        const auto i = static_cast<std::size_t>(scratch.lit[j]);
        scratch.warmFall[j] = warmArgument(shot, {scratch.world.x[i], scratch.world.y[i], scratch.world.z[i]});
        scratch.absorbed[j] = -0.35 * scratch.smoke[i];
        scratch.shadowPath[j] = shadowArgument(shot, scratch.shadowPath[j]);
    }
    // Each only where it is read.
    if (shot.event.flash > 0.0) exp_lanes::expsOrZero(scratch.warmFall.data(), scratch.warmFall.data(), lit);
    if (shot.detailed) exp_lanes::exps(scratch.absorbed.data(), scratch.absorbed.data(), lit);
    if (probesPerPoint(shot) > 0) exp_lanes::exps(scratch.shadowPath.data(), scratch.shadowPath.data(), lit);
    return lit;
}

// The plain march carries nothing beside the pixel.
struct NoRayParts {};

// What the march carries beside the pixel for passes: the light along the
// ray by its source, composited with the pixel's own weights, and the trail
// of the transmittance over the camera depth (ray parameter times dz).
struct RayParts {
    Radiance flame;
    Radiance smoke;
    Radiance sparks;
    PassScratch& scratch;  // its trail and the batch's lights by source
    double dz;
};

template <class Parts>
constexpr bool kCarries = std::is_same_v<Parts, RayParts>;

// What the march records for deep data: every step and sprite as an event
// between its camera depths (ray parameter times dz).
struct RayEvents {
    DeepRay& events;
    double dz;
};

template <class Parts>
constexpr bool kRecords = std::is_same_v<Parts, RayEvents>;

// One interval between neighbouring breakpoints, in equal steps through the volumes it lies in.
template <class Parts>
void marchInterval(const VolumeShot& shot, const Ray3D& ray, const VolumeHits& hits, const MarchSetup& setup, double p0,
                   double p1, RayAccumulator& acc, Parts& parts, MarchScratch& scratch) {
    const double mid = (p0 + p1) / 2.0;
    const bool inFlame = contains(hits.flame, mid);
    const bool inSmoke = contains(hits.smoke, mid);
    if (!inFlame && !inSmoke) {
        return;
    }
    double frac = 0.0;
    if (inFlame) {
        frac = (p1 - p0) / (hits.flame.far - hits.flame.near);
    }
    if (inSmoke) {
        frac = std::max(frac, (p1 - p0) / (hits.smoke.far - hits.smoke.near));
    }
    const int n = intervalSteps(setup.budget, frac, contains(hits.core, mid), p1 - p0,
                                inFlame ? setup.flameFrequency : 0.0, inSmoke ? setup.smokeFrequency : 0.0);
    const double h = (p1 - p0) / n;
    if constexpr (kCarries<Parts>) parts.scratch.trail.add(p0 * parts.dz, acc.transmittance);
    const step_lanes::StepFrames frames{ray,     shot.s.pose, shot.s.flameScale, shot.s.emitterPose, shot.s.smokeScale,
                                        inFlame, inSmoke};
    // The fields are pure and the march never stops early, so every field
    // query and exponential of a batch is answered before its steps are
    // composited in order.
    for (int j0 = 0; j0 < n; j0 += kQueryBatch) {
        const int count = std::min(kQueryBatch, n - j0);
        step_lanes::placeSteps(frames, p0, h, j0, count, scratch);
        if (inFlame) flameFields3D(shot, count, scratch);
        if (inFlame && shot.detailed) step_lanes::blueBase(count, scratch);
        if (inSmoke) smokeAtSteps(shot, count, scratch);
        std::size_t litCursor = 0;
        for (int j = 0; j < count; ++j) {
            const auto i = static_cast<std::size_t>(j);
            StepLight light;
            if (inFlame) {
                if (shot.detailed) {
                    addDetailedFlame(shot, scratch.flame[i], scratch.blue[i], h, light);
                } else {
                    addClassicFlame(shot, scratch.flame[i], h, light);
                }
            }
            if constexpr (kCarries<Parts>) {
                parts.scratch.flameLight[i] = {light.r, light.g, light.b};
                parts.scratch.smokeLight[i] = {};
            }
            if (inSmoke && scratch.smoke[i] > 1e-8) {
                const Vec3 p{scratch.world.x[i], scratch.world.y[i], scratch.world.z[i]};
                const SmokeFalloffs falloffs{scratch.warmFall[litCursor], scratch.absorbed[litCursor],
                                             scratch.shadowPath[litCursor]};
                ++litCursor;
                const Radiance scattered = addSmoke(shot, p, scratch.smoke[i], falloffs, h, setup.phase, light);
                if constexpr (kCarries<Parts>) parts.scratch.smokeLight[i] = scattered;
            }
            scratch.step[i] = light;
            scratch.fade[i] = -light.tau;
        }
        exp_lanes::exps(scratch.fade.data(), scratch.fade.data(), count);
        for (int j = 0; j < count; ++j) {
            const auto i = static_cast<std::size_t>(j);
            const StepLight& light = scratch.step[i];
            if constexpr (kCarries<Parts>) {
                // The step's own weights, before it dims what lies behind it.
                const double shown = acc.transmittance * stepWeight(light.tau, scratch.fade[i]);
                const Radiance& flame = parts.scratch.flameLight[i];
                const Radiance& smoke = parts.scratch.smokeLight[i];
                parts.flame.r += shown * flame.r;
                parts.flame.g += shown * flame.g;
                parts.flame.b += shown * flame.b;
                parts.smoke.r += shown * smoke.r;
                parts.smoke.g += shown * smoke.g;
                parts.smoke.b += shown * smoke.b;
            }
            // A step that neither shines nor hides (most of the smoke's box) is no event.
            if constexpr (kRecords<Parts>) {
                if (light.tau != 0.0 || light.r != 0.0 || light.g != 0.0 || light.b != 0.0) {
                    const double shown = acc.transmittance * stepWeight(light.tau, scratch.fade[i]);
                    parts.events.add({(p0 + (j0 + j) * h) * parts.dz, (p0 + (j0 + j + 1) * h) * parts.dz,
                                      shown * light.r, shown * light.g, shown * light.b,
                                      acc.transmittance * (1.0 - scratch.fade[i])});
                }
            }
            acc.addStep(light.tau, scratch.fade[i], light.r, light.g, light.b);
            if constexpr (kCarries<Parts>)
                parts.scratch.trail.add((p0 + (j0 + j + 1) * h) * parts.dz, acc.transmittance);
        }
    }
}

// Front to back through every interval, drawing each sprite where the ray reaches its depth.
template <class Parts>
RayAccumulator walkRay(const VolumeShot& shot, const Ray3D& ray, const VolumeHits& hits, const MarchSetup& setup,
                       const RayStops& stops, Parts& parts, MarchScratch& scratch) {
    RayAccumulator acc;
    int spriteCursor = 0;
    for (int i = 0; i < stops.breakpointCount; ++i) {
        const double p0 = stops.breakpoints[static_cast<std::size_t>(i)];
        while (spriteCursor < stops.spriteCount && stops.sprites[static_cast<std::size_t>(spriteCursor)].t <= p0) {
            const Sprite& sprite = stops.sprites[static_cast<std::size_t>(spriteCursor++)];
            if constexpr (kCarries<Parts>) {
                parts.sparks.r += acc.transmittance * sprite.r;
                parts.sparks.g += acc.transmittance * sprite.g;
                parts.sparks.b += acc.transmittance * sprite.b;
                parts.scratch.trail.add(sprite.t * parts.dz, acc.transmittance);
            }
            if constexpr (kRecords<Parts>) {
                const double t = acc.transmittance;
                const double z = sprite.t * parts.dz;
                parts.events.add({z, z, t * sprite.r, t * sprite.g, t * sprite.b, t * sprite.a});
            }
            acc.addSprite(sprite.r, sprite.g, sprite.b, sprite.a);
            if constexpr (kCarries<Parts>) parts.scratch.trail.add(sprite.t * parts.dz, acc.transmittance);
        }
        if (i == stops.breakpointCount - 1) {
            break;
        }
        marchInterval(shot, ray, hits, setup, p0, stops.breakpoints[static_cast<std::size_t>(i + 1)], acc, parts,
                      scratch);
    }
    return acc;
}

float part(double c) { return static_cast<float>(c); }
PartColour partColour(double r, double g, double b) { return {part(r), part(g), part(b)}; }

// The optical glow over the volume, and the pixel; exactly zero below the
// alpha cut-off. With passes, the ray's parts dimmed by the glow's alpha the
// way its colour is, the glow's own light and the depth where the ray
// reaches half its opacity, weighted by the pixel's alpha.
template <class Parts>
Pixel overlayGlow(const VolumeShot& shot, double x, double y, const RayAccumulator& acc, const Parts& ray,
                  PixelParts* parts) {
    const SpatialData& s = shot.s;
    double alpha = std::clamp(1.0 - acc.transmittance, 0.0, 1.0);
    double cr = acc.r;
    double cg = acc.g;
    double cb = acc.b;
    double dim = 1.0;  // the glow's transmittance over the ray's parts
    if constexpr (kCarries<Parts>) *parts = PixelParts{};
    if (s.glowVisible) {
        const double gx = x - s.glowCenter.x;
        const double gy = y - s.glowCenter.y;
        const double gw = glowFalloff(gx, gy, s.glowRadiusSquared) * s.glowAmount;
        const Radiance glow = glowColour(shot.st.intensity, gw, s.exposureGain);
        const double ag = 1.0 - math::exp(-0.45 * gw * shot.coverage);
        cr = (1.0 - ag) * cr + glow.r;
        cg = (1.0 - ag) * cg + glow.g;
        cb = (1.0 - ag) * cb + glow.b;
        alpha = (1.0 - ag) * alpha + ag;
        if constexpr (kCarries<Parts>) {
            dim = 1.0 - ag;
            parts->glow = partColour(glow.r, glow.g, glow.b);
        }
        if constexpr (kRecords<Parts>) {
            // At the depth of the point the glow is centred on, a little way down the barrel.
            ray.events.glow = glow;
            ray.events.glowAlpha = ag;
            ray.events.glowDepth = s.pose.origin.z + 0.13 * shot.length * s.pose.axisX.z + s.viewDistance;
        }
    }
    if (alpha < 1e-8) {
        if constexpr (kCarries<Parts>) *parts = PixelParts{};
        return {};
    }
    const Pixel pixel{static_cast<float>(cr), static_cast<float>(cg), static_cast<float>(cb),
                      static_cast<float>(alpha)};
    if constexpr (kCarries<Parts>) {
        parts->flame = partColour(dim * ray.flame.r, dim * ray.flame.g, dim * ray.flame.b);
        parts->smoke = partColour(dim * ray.smoke.r, dim * ray.smoke.g, dim * ray.smoke.b);
        parts->sparks = partColour(dim * ray.sparks.r, dim * ray.sparks.g, dim * ray.sparks.b);
        if (acc.transmittance < 1.0) {
            parts->depthWeight = pixel.a;
            parts->depthSum = pixel.a * ray.scratch.trail.halfOpacityDepth(acc.transmittance);
        }
    }
    return pixel;
}

// What the march carries beside the pixel: nothing, the passes or deep data.
enum class MarchMode { Plain, Passes, Deep };

// What the march reads of a shot instance (in a 3D mode, so it has its spatial block).
VolumeShot volumeShot(const InstantRenderer& r) {
    const Settings& st = r.sampleSettings();
    return VolumeShot{st,
                      r.shotEvent(),
                      *r.spatial(),
                      r.classicFlame(),
                      r.smoke().field,
                      r.shotSparks(),
                      r.scale().length,
                      r.scale().emitterLength,
                      r.gunProfile().smokeScale,
                      r.smoke().billow,
                      renderStyleOf(st) == RenderStyle::Detailed,
                      std::min(st.intensity, 1.0)};
}

// One shot's pixel at a canonical point: the camera ray through the boxes
// and sprites, marched front to back, the glow over it; with kMode, what
// the march carries beside it into `passes` and `out`, or into `deep`.
template <MarchMode kMode>
Pixel marchShot(const InstantRenderer& r, double x, double y, MarchScratch& scratch, PassScratch* passes,
                PixelParts* out, DeepRay* deep) {
    const VolumeShot shot = volumeShot(r);
    const CameraRay camera = cameraRay(shot.s, x, y);
    const VolumeHits hits = hitVolumes(shot, camera.ray);
    RayStops stops;
    addBoxStops(hits, stops);
    addSpriteStops(shot, x, y, camera, stops);
    sortStops(stops);
    const MarchSetup setup = marchSetup(shot, camera.ray.direction, hits);
    if constexpr (kMode == MarchMode::Deep) {
        deep->start();
        RayEvents ray{*deep, camera.dz};
        const RayAccumulator acc = walkRay(shot, camera.ray, hits, setup, stops, ray, scratch);
        return overlayGlow(shot, x, y, acc, ray, nullptr);
    } else if constexpr (kMode == MarchMode::Passes) {
        passes->trail.start();
        RayParts ray{{}, {}, {}, *passes, camera.dz};
        const RayAccumulator acc = walkRay(shot, camera.ray, hits, setup, stops, ray, scratch);
        return overlayGlow(shot, x, y, acc, ray, out);
    } else {
        NoRayParts none;
        const RayAccumulator acc = walkRay(shot, camera.ray, hits, setup, stops, none, scratch);
        return overlayGlow(shot, x, y, acc, none, nullptr);
    }
}

}  // namespace

}  // namespace torvane
