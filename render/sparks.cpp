/*
 * Works out each spark of a shot directly from the shot's age, so no state is carried from one
 * instant to the next. Spark traits come from hashes of the shot's seed plus a per-spark offset.
 * The loop settles birth and lifetime first, then drag-limited motion, then placement through the
 * Legacy or the 3D branch, and last radius, brightness and heat, which need the scale and defocus
 * of that placement. A spark that drops out early keeps its slot, so indices stay equal to spark
 * numbers.
 */
#include "render/sparks.h"

#include "base/det_math.h"
#include "base/noise.h"
#include "base/scalar.h"
#include "model/choices.h"
#include "model/profiles.h"
#include "render/camera.h"
#include "render/shot_hash.h"
#include "render/space3d.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace torvane {
namespace {

constexpr int maxSparks = 64;
constexpr double deg = 0.017453292519943295;

// Truncated spark count, limited to 0..64 (NaN gives 0).
int sparkCount(double count) {
    // Tested before the cast, since converting a double too large for int is undefined. 2.9 gives
    // 2, 0.5 gives 0.
    if (count >= maxSparks) return maxSparks;
    return count >= 1.0 ? static_cast<int>(count) : 0;
}

}  // namespace

std::vector<SparkState> sparksAt(const Settings& settings, const Event& event, const Settings& emitter) {
    const int count = sparkCount(settings.sparkCount);
    // Negated comparisons, so a NaN strength also returns no sparks.
    if (!(event.sparks > 0.0) || !(settings.sparks > 0.0) || count <= 0) return {};

    const std::uint32_t shot = shotHash(settings, event);
    const double length = std::max(settings.size, 1.0) * profileFor(settings.model).lengthScale *
                          (1.0 + 0.5 * settings.variation * (unitHash(shot + 18u) - 0.5));
    const double shotAge = timingOf(settings) == Timing::Preview ? 0.22 * settings.sparkSeconds : event.age;
    // Births take at most a quarter of sparkSeconds: with 0.4 s and 200 ms the spread is 0.1 s,
    // not 0.2 s.
    const double birthSpread = std::min(0.25 * settings.sparkSeconds, settings.sparkBirthMs * 0.001);
    const double k = settings.drag;
    const bool legacy = spatialModeOf(settings) == SpatialMode::Legacy;
    const double rotation = settings.rotation * deg;
    const double cosR = math::cos(rotation), sinR = math::sin(rotation);
    const Camera camera(settings);
    const Pose3D pose = legacy ? Pose3D() : Pose3D(emitter);
    const double footprintShare = settings.pixelFootprint * settings.pixelFootprint / 6.0;

    std::vector<SparkState> sparks(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        SparkState& spark = sparks[static_cast<std::size_t>(i)];
        // The stride of 157 exceeds the span of the offsets used below (-15 to +15), so no two
        // sparks share a hash input.
        const std::uint32_t base = shot + 17u + 157u * static_cast<std::uint32_t>(i);
        const double delay = unitHash(base - 6u) * birthSpread;
        const double t = shotAge - delay;
        // Scaled from the time left after the delay: 0.5 s with a 0.1 s delay gives 0.18 s for
        // hash 0 and 0.4 s for hash 1.
        const double lifetime = (0.45 + 0.55 * unitHash(base)) * (settings.sparkSeconds - delay);
        spark.age = t;
        if (!(t > 0.0 && t < lifetime)) continue;

        // Closed-form motion under exponential drag; without drag the travel is t.
        const double travel = k > 0.000001 ? (1.0 - math::exp(-k * t)) / k : t;
        const double lag = t - travel;  // time lost to drag: what the wind acts on
        // lag / k tends to t * t / 2 as drag vanishes, hence the second form; lag is a difference
        // of near-equal numbers when k is tiny.
        const double drop = k > 0.0001 ? settings.gravity * lag / k : 0.5 * settings.gravity * (t * t);
        const double theta = (unitHash(base - 15u) - 0.5) * 3.0 * settings.sparkSpread;
        const double depthFactor = (2.0 * unitHash(base + 6u) - 1.0) * settings.sparkDepth;
        const double w = (0.25 + 0.75 * unitHash(base - 14u)) * settings.sparkSpeed * travel;
        // Out-of-plane sparks travel less far along the barrel; all start 0.025 lengths out.
        const double along =
            length * (std::sqrt(1.0 - 0.6 * (depthFactor * depthFactor)) * math::cos(theta) * w + 0.025);
        const double across = length * math::sin(theta) * w;
        const double deep = length * settings.sparkSpread * w * depthFactor;

        double scale = 1.0;
        double defocus = 0.0;
        if (legacy) {
            const double u = settings.offsetX + along;
            const double v = settings.offsetY + across;
            spark.position = {settings.center.x + (u * cosR - v * sinR) + lag * settings.windX,
                              settings.center.y + (u * sinR + v * cosR) + lag * settings.windY - drop};
            defocus = std::abs(depthFactor) * settings.sparkDefocus;
        } else {
            // Wind and gravity are added after the pose, in world space, so turning the emitter
            // does not turn them.
            const Vec3 wind{settings.windX, settings.windY, settings.windZ};
            const Vec3 p = pose.toWorld({along, across, deep}) + lag * wind - Vec3{0.0, drop, 0.0};
            const Projection projected = camera.project(p);
            spark.depth = projected.depth;
            if (!projected.ok) continue;
            scale = projected.scale;
            spark.position = projected.point;
            defocus = settings.sparkDefocus * 10.0 * std::abs(p.z - settings.focusZ) / camera.viewDistance;
        }

        const double n = t / lifetime;
        // Sparks shrink by up to 35 % as they age.
        const double core =
            scale * (1.0 - 0.35 * smoothstep(n)) * (0.45 + 0.85 * unitHash(base - 13u)) * settings.sparkSize;
        // Independent blurs add as squares: defocus 3 and core 4 without pixel footprint give
        // radius 5 and energy 16/25 = 0.64.
        spark.radius = std::sqrt(defocus * defocus + core * core + footprintShare);
        // A wider footprint spreads the same energy thinner; guarded for an empty footprint.
        const double energy = spark.radius > 0.0 ? core * core / (spark.radius * spark.radius) : 0.0;
        // Tumble swings between 1 - 2m and 1, so sparkTumble 1 gives 0.3 to 1.
        const double m = 0.35 * settings.sparkTumble;
        const double tumble =
            1.0 - m + m * math::sin((90.0 + 180.0 * unitHash(base + 14u)) * t + 6.28 * unitHash(base + 15u));
        spark.brightness = tumble * (1.0 - smoothstep((n - 0.7) / 0.3)) * math::exp(-2.0 * settings.sparkCooling * n) *
                           smoothstep(t / 0.0006) * (0.65 + 0.7 * unitHash(base - 10u)) * energy;
        spark.heat = clamp01(1.0 - settings.sparkCooling * n * (0.7 + 0.4 * unitHash(base + 12u)));
        // Set last, so a failed projection above leaves the spark hidden.
        spark.visible = true;
    }
    return sparks;
}

std::vector<SparkState> sparkStates(const Settings& settings, const Event& event) {
    return sparksAt(settings, event, settings);
}

}  // namespace torvane
