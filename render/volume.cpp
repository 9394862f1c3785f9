#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "base/det_math.h"
#include "base/scalar.h"
#include "render/classic_flame_colour.h"
#include "render/exp_or_zero.h"
#include "render/flame_noise.h"
#include "render/flame_sample.h"
#include "render/glow_light.h"
#include "render/instant_renderer.h"
#include "render/space3d.h"
#include "render/spark_light.h"
#include "render/volume_march.h"

namespace torvane {

namespace {

constexpr int kMaxSprites = 64;
// Two per box (flame, smoke, core) and one per sprite.
constexpr int kMaxBreakpoints = 6 + kMaxSprites;

// A spark drawn as a sprite between the volume steps, at its ray parameter.
// No member initialisers: the per-pixel array is filled before it is read.
struct Sprite {
    double t;
    float r;
    float g;
    float b;
    float a;
};

// A world point in a pose's local frame, divided by a per-axis scale.
Vec3 scaledLocal(const Vec3& p, const Pose3D& pose, const Vec3& scale) {
    const Vec3 l = pose.toLocal(p);
    return {l.x / scale.x, l.y / scale.y, l.z / scale.z};
}

bool contains(const BoxHit& hit, double t) { return hit.hit && hit.near <= t && t <= hit.far; }

}  // namespace

Pixel InstantRenderer::sample3D(double x, double y) const {
    const SpatialData& s = *spatial;
    const Settings& st = settings;
    const bool detailedStyle = detailed();
    const double m = std::min(st.intensity, 1.0);

    // Camera ray through the canonical point.
    const double a = (x - s.principalPoint.x) / s.focalPixels;
    const double b = (y - s.principalPoint.y) / s.focalPixels;
    Ray3D ray;
    double dz = 1.0;
    if (s.perspective) {
        dz = 1.0 / std::sqrt(a * a + b * b + 1.0);
        ray.origin = {0.0, 0.0, -s.viewDistance};
        ray.direction = {a * dz, b * dz, dz};
        ray.near = s.nearDepth / dz;
    } else {
        ray.origin = {a * s.viewDistance, b * s.viewDistance, -s.viewDistance};
        ray.direction = {0.0, 0.0, 1.0};
        ray.near = s.nearDepth;
    }
    const Vec3& dir = ray.direction;

    // The volumes the ray crosses; nothing is evaluated outside them.
    BoxHit flame{};
    BoxHit core{};
    BoxHit smoke{};
    if (event.flash > 0.0) {
        static constexpr Box3D coreBox{{0.0, -0.05, -0.05}, {0.35, 0.05, 0.05}};
        flame = intersectBox(ray, s.pose, s.flameScale, s.flameBox);
        core = intersectBox(ray, s.pose, s.flameScale, coreBox);
    }
    if (!smokeDensity.puffs().empty()) {
        smoke = intersectBox(ray, s.emitterPose, s.smokeScale, s.smokeBox);
    }

    std::array<double, kMaxBreakpoints> breakpoints;
    int breakpointCount = 0;
    if (flame.hit) {
        breakpoints[breakpointCount++] = flame.near;
        breakpoints[breakpointCount++] = flame.far;
    }
    if (smoke.hit) {
        breakpoints[breakpointCount++] = smoke.near;
        breakpoints[breakpointCount++] = smoke.far;
    }
    if (flame.hit && core.hit) {
        breakpoints[breakpointCount++] = core.near;
        breakpoints[breakpointCount++] = core.far;
    }

    // Sparks become sprites at their camera depth; ones in front of the near plane are dropped.
    std::array<Sprite, kMaxSprites> sprites;
    int spriteCount = 0;
    for (const SparkState& spark : shotSparks) {
        if (!spark.visible || spriteCount == kMaxSprites) {
            continue;
        }
        const double px = x - spark.position.x;
        const double py = y - spark.position.y;
        const double q = (px * px + py * py) / (spark.radius * spark.radius);
        // Negated so that a degenerate footprint (0/0) is skipped too.
        if (!(q <= 16.0)) {
            continue;
        }
        const double ts = spark.depth / dz;
        if (ts < ray.near) {
            continue;
        }
        const SparkLight light = sparkLight(spark, q, st.sparks, st.intensity, s.exposureGain);
        Sprite& sprite = sprites[static_cast<std::size_t>(spriteCount++)];
        sprite.t = ts;
        sprite.r = static_cast<float>(light.colour.r);
        sprite.g = static_cast<float>(light.colour.g);
        sprite.b = static_cast<float>(light.colour.b);
        sprite.a = static_cast<float>(1.0 - light.transmittance);
        breakpoints[breakpointCount++] = ts;
    }
    std::sort(breakpoints.begin(), breakpoints.begin() + breakpointCount);
    breakpointCount =
        static_cast<int>(std::unique(breakpoints.begin(), breakpoints.begin() + breakpointCount) - breakpoints.begin());
    std::sort(sprites.begin(), sprites.begin() + spriteCount,
              [](const Sprite& l, const Sprite& r) { return l.t < r.t; });

    const StepBudget budget = stepBudget(qualityOf(st));

    // Highest noise frequencies along the ray, so fine detail is not stepped over.
    double flameFrequency = 0.0;
    if (flame.hit) {
        const double lx = std::abs(dot(dir, s.pose.axisX));
        const double ly = std::abs(dot(dir, s.pose.axisY));
        const double lz = std::abs(dot(dir, s.pose.axisZ));
        double fa = kClassicFineAxialFrequency;
        double fb = 73.0;  // across the classic flame: a little above its fine noise's 71
        if (detailedStyle) {
            // From the medium octave up to the fine one as the fine detail fades in.
            fa = s.ribbonCompress *
                 (kMediumAxialFrequency + (kFineAxialFrequency - kMediumAxialFrequency) * s.fineDetailFade);
            fb = s.ribbonFrequency *
                 (kMediumCrossFrequency + (kFineCrossFrequency - kMediumCrossFrequency) * s.fineDetailFade);
        }
        flameFrequency = lx / s.flameScale.x * fa + (ly / s.flameScale.y + lz / s.flameScale.z) * fb;
    }
    double smokeFrequency = 0.0;
    if (smoke.hit && detailedStyle && (st.smokeBillow > 0.0 || st.smokeErosion > 0.0)) {
        const double lx = std::abs(dot(dir, s.emitterPose.axisX));
        const double ly = std::abs(dot(dir, s.emitterPose.axisY));
        const double lz = std::abs(dot(dir, s.emitterPose.axisZ));
        const double c1 = st.smokeDetail > 0.0 ? SmokeField::kMicroCrossFrequency : 99.12;
        const double c2 = st.smokeDetail > 0.0 ? SmokeField::kMicroAxialFrequency : 74.34;
        smokeFrequency = ((ly + lz) * c1 + lx * c2) / emitterLength * (1.0 + 14.0 * billow);
    }

    // Forward-scattering Henyey-Greenstein phase (g = 0.25) of the key light.
    double phase = 1.0;
    if (detailedStyle && smoke.hit && st.smokeBrightness > 0.0) {
        const double mu = dot(dir, s.lightWorld);
        phase = 0.9375 / math::pow(1.0625 - 0.5 * mu, 1.5);
    }

    // Per-shot factors of the step integrands.
    const double lengthSquared = length * length;
    const double lateFade = s.lateFade;
    const double t0 = st.temperature;

    RayAccumulator acc;
    int spriteCursor = 0;
    for (int i = 0; i < breakpointCount; ++i) {
        const double p0 = breakpoints[static_cast<std::size_t>(i)];
        while (spriteCursor < spriteCount && sprites[static_cast<std::size_t>(spriteCursor)].t <= p0) {
            const Sprite& sprite = sprites[static_cast<std::size_t>(spriteCursor++)];
            acc.addSprite(sprite.r, sprite.g, sprite.b, sprite.a);
        }
        if (i == breakpointCount - 1) {
            break;
        }
        const double p1 = breakpoints[static_cast<std::size_t>(i + 1)];
        const double mid = (p0 + p1) / 2.0;
        const bool inFlame = contains(flame, mid);
        const bool inSmoke = contains(smoke, mid);
        if (!inFlame && !inSmoke) {
            continue;
        }

        double frac = 0.0;
        if (inFlame) {
            frac = (p1 - p0) / (flame.far - flame.near);
        }
        if (inSmoke) {
            frac = std::max(frac, (p1 - p0) / (smoke.far - smoke.near));
        }
        const int n = intervalSteps(budget, frac, contains(core, mid), p1 - p0, inFlame ? flameFrequency : 0.0,
                                    inSmoke ? smokeFrequency : 0.0);
        const double h = (p1 - p0) / n;

        for (int j = 0; j < n; ++j) {
            const double t = p0 + (j + 0.5) * h;
            const Vec3 p = ray.at(t);
            double tau = 0.0;
            double sr = 0.0;
            double sg = 0.0;
            double sb = 0.0;

            if (inFlame) {
                const Vec3 l = scaledLocal(p, s.pose, s.flameScale);
                const FlameSample field = flameField3D(l.x, l.y, l.z);
                const double rho = field.density;
                const double w = field.heatOrBase;
                const double sl = h / length;
                const double coreLight = field.core * st.coreBrightness;
                const double emission = s.emission;
                if (detailedStyle) {
                    const double bx = l.x - 0.012;
                    const double bb = st.blueBase * expOrZero(-(bx * bx / 8e-5 + (l.y * l.y + l.z * l.z) / 2e-4));
                    tau += (25.0 * rho + 35.0 * field.core + 3.0 * bb) * m * event.flash * sl * st.flameAbsorption;
                    double hotLight = 0.0;
                    double green = 0.0;
                    double blue = 0.0;
                    if (rho > 0.0) {
                        const double eta = std::clamp(w + 0.35 * (st.temperature - 0.5), 0.0, 1.0);
                        const double eta3 = eta * eta * eta;
                        const double eta5 = eta3 * eta * eta;
                        const double eta7 = eta5 * eta * eta;
                        hotLight = rho * (5.0 + 220.0 * eta5);
                        green = 0.07 + 0.86 * eta3;
                        blue = 0.008 + 0.72 * eta7;
                    }
                    sr += emission * sl * (hotLight + 290.0 * coreLight + 3.0 * bb);
                    sg += emission * sl * (green * hotLight + 280.0 * coreLight + 12.0 * bb);
                    sb += emission * sl * (blue * hotLight + 255.0 * coreLight + 50.0 * bb);
                } else {
                    const double base = st.blueBase * w;
                    tau += (25.0 * rho + 35.0 * field.core + 3.0 * base) * m * event.flash * sl * st.flameAbsorption;
                    const Radiance light = classicFlameColour(base, rho, coreLight, t0, lateFade, lateFade);
                    sr += emission * sl * light.r;
                    sg += emission * sl * light.g;
                    sb += emission * sl * light.b;
                }
            }

            if (inSmoke) {
                const Vec3 l = scaledLocal(p, s.emitterPose, s.smokeScale);
                const double dn = smokeField(l.x, l.y, l.z);
                if (dn > 1e-8) {
                    const double k = 18.0 * dn * st.smoke * profile.smokeScale * event.smoke;
                    // Warm light of the flame, and in the detailed style the light bounced off the plume.
                    double warm = 0.0;
                    if (event.flash > 0.0) {
                        const Vec3 q = p - s.pose.origin;
                        warm = 0.24 * event.flash * expOrZero(-18.0 * dot(q, q) / lengthSquared);
                        if (detailedStyle && st.plumeBounce > 0.0) {
                            const Vec3 r = p - s.lightPoint;
                            warm += st.plumeBounce * s.emission / (1.0 + 48.0 * dot(r, r) / lengthSquared);
                        }
                    }
                    // Key light through the smoke's own shadow.
                    double key = 0.0;
                    if (st.smokeBrightness > 0.0) {
                        if (detailedStyle) {
                            double shadow = 1.0;
                            if (st.smokeShadow > 0.0) {
                                double path = 0.0;
                                for (int k2 = 0; k2 < s.shadowSteps; ++k2) {
                                    const Vec3& o = s.shadowOffsets[static_cast<std::size_t>(k2)];
                                    path += smokeField(l.x + o.x, l.y + o.y, l.z + o.z);
                                }
                                path = s.shadowStep * path;
                                shadow = math::exp(-18.0 * path * st.smoke * profile.smokeScale * event.smoke *
                                                   st.smokeShadow);
                            }
                            key = st.smokeBrightness * (0.14 + 0.86 * shadow * phase);
                        } else {
                            double shadow = 1.0;
                            if (st.smokeShadow > 0.0) {
                                shadow = math::exp(
                                    -2.5 * st.smokeShadow *
                                    smokeField(l.x + s.lightLocal.x, l.y + s.lightLocal.y, l.z + s.lightLocal.z));
                            }
                            key = st.smokeBrightness * (0.25 + 0.95 * shadow);
                        }
                    }
                    if (detailedStyle) {
                        warm *= math::exp(-0.35 * dn);
                    }
                    const double sigma = m * k * h / emitterLength;
                    tau += sigma;
                    sr += sigma * (key + warm);
                    sg += sigma * (0.98 * key + 0.55 * warm);
                    sb += sigma * (0.96 * key + 0.2 * warm);
                }
            }

            acc.addStep(tau, sr, sg, sb);
        }
    }

    double alpha = std::clamp(1.0 - acc.transmittance, 0.0, 1.0);
    double cr = acc.r;
    double cg = acc.g;
    double cb = acc.b;

    // The optical glow lies over the volume.
    if (s.glowVisible) {
        const double gx = x - s.glowCenter.x;
        const double gy = y - s.glowCenter.y;
        const double gw = glowFalloff(gx, gy, s.glowRadiusSquared) * s.glowAmount;
        const Radiance glow = glowColour(st.intensity, gw, s.exposureGain);
        const double ag = 1.0 - math::exp(-0.45 * gw * m);
        cr = (1.0 - ag) * cr + glow.r;
        cg = (1.0 - ag) * cg + glow.g;
        cb = (1.0 - ag) * cb + glow.b;
        alpha = (1.0 - ag) * alpha + ag;
    }

    if (alpha < 1e-8) {
        return {};
    }
    return {static_cast<float>(cr), static_cast<float>(cg), static_cast<float>(cb), static_cast<float>(alpha)};
}

}  // namespace torvane
