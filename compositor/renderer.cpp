#include "compositor/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/det_math.h"
#include "model/choices.h"
#include "model/event.h"
#include "model/placement.h"
#include "model/shutter.h"
#include "model/timing.h"
#include "render/camera.h"
#include "render/space3d.h"

namespace torvane {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Projects the local point (x, y, z), in world units, of the emitter posed by
// `record` through that record's camera.
Projection projectLocal(const Settings& record, double x, double y, double z) {
    return Camera(record).project(Pose3D(record).toWorld(Vec3{x, y, z}));
}

// Canonical pixels the 3D emitter moves between records a and b: the largest
// displacement of four points of its frame, or its turn at the largest scale.
double placementSweep3D(const Settings& a, const Settings& b) {
    constexpr std::array<std::array<double, 3>, 4> probes{
        {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 0.3, 0.0}, {0.0, 0.0, 0.3}}};
    double displacement = 0.0;
    double scale = 0.0;
    for (const auto& q : probes) {
        const Projection pa = projectLocal(a, q[0] * a.size, q[1] * a.size, q[2] * a.size);
        const Projection pb = projectLocal(b, q[0] * b.size, q[1] * b.size, q[2] * b.size);
        if (pa.ok && pb.ok) {
            displacement = std::max(displacement, math::hypot(pb.point.x - pa.point.x, pb.point.y - pa.point.y));
            scale = std::max(scale, std::max(pa.scale, pb.scale));
        } else if (pa.ok != pb.ok) {
            // Crossing the near plane: ask for every sample the quality allows.
            displacement = std::max(displacement, 1000000.0);
        }
    }
    const double turn =
        std::abs(b.rotationX - a.rotationX) + std::abs(b.rotationY - a.rotationY) + std::abs(b.rotationZ - a.rotationZ);
    return std::max(displacement, scale * turn * kDegree * std::max(a.size, b.size));
}

double placementSweepLegacy(const Settings& frame, const Settings& a, const Settings& b) {
    return math::hypot(b.center.x - a.center.x, b.center.y - a.center.y) +
           std::abs(b.rotation - a.rotation) * kDegree * frame.size + std::abs(b.size - a.size);
}

// Shutter samples needed so the flash moves at most a quality-dependent number
// of canonical pixels between two samples.
int32_t minimumSamples(const Settings& frame, double time, const Renderer::SettingsAt& settingsAt) {
    const double fraction = std::clamp(frame.shutterAngle, 0.0, 360.0) / 360.0;
    const double spf = secondsPerFrame(frame);
    double sweep =
        (std::abs(frame.spinVelocity) * kDegree * frame.size + math::hypot(frame.velocityX, frame.velocityY)) *
        fraction * spf;
    if (timingOf(frame) != Timing::Preview && frame.sparks > 0.0)
        sweep = std::max(sweep, frame.size * frame.sparkSpeed * fraction * spf);
    if (settingsAt && placementBlurOn(frame) && fraction > 0.0) {
        const Settings open = settingsAt(time + frame.shutterPhase * fraction);
        const Settings close = settingsAt(time + (frame.shutterPhase + 1.0) * fraction);
        sweep += spatialModeOf(frame) != SpatialMode::Legacy ? placementSweep3D(open, close)
                                                             : placementSweepLegacy(frame, open, close);
    }
    double pixelsPerSample = 1.25;
    double cap = 64.0;
    if (temporalQualityOf(frame) == TemporalQuality::Draft) {
        pixelsPerSample = 3.0;
        cap = 24.0;
    } else if (temporalQualityOf(frame) == TemporalQuality::High) {
        pixelsPerSample = 0.6;
        cap = 128.0;
    }
    const double wanted = std::ceil(sweep / pixelsPerSample);
    // Written so that a NaN sweep asks for nothing and an infinite one for the cap.
    if (!(wanted > 0.0)) return 0;
    return static_cast<int32_t>(std::min(wanted, cap));
}

// The emitter of a shot with detached trails: the sample's settings with the
// placement of the host time at which the shot fired, and the camera that
// then carried its muzzle point into the world.
Settings firingPlacement(const Settings& sample, const Settings& fired) {
    Settings emitter = sample;
    applyPlacement(emitter, placementOf(fired));
    emitter.focalLength = fired.focalLength;
    emitter.sensorWidth = fired.sensorWidth;
    emitter.cameraDistance = fired.cameraDistance;
    emitter.projectExtent = fired.projectExtent;
    emitter.projectOffset = fired.projectOffset;
    return emitter;
}

void placeLightSpill(Renderer::Layer& layer) {
    const Settings& s = layer.settings;
    if (spatialModeOf(s) == SpatialMode::Legacy) {
        layer.lightCenter = s.center;
        layer.lightRadius = std::max(s.size, 1.0);
        layer.lightVisible = true;
    } else {
        const Projection muzzle = projectLocal(s, 0.0, 0.0, 0.0);
        layer.lightVisible = muzzle.ok;
        layer.lightCenter = muzzle.ok ? muzzle.point : Point{0.0, 0.0};
        layer.lightRadius = muzzle.ok ? std::max(s.size * muzzle.scale, 1.0) : 1.0;
    }
    layer.lightIntensity =
        math::pow(2.0, s.exposure) * layer.weight * layer.flashSum * s.lightWrap * s.intensity * s.opacity;
}

}  // namespace

Renderer::Renderer(const Settings& settings, double time, const SettingsAt& settingsAt)
    : edgeQuality_(edgeQualityOf(settings)) {
    const double spf = secondsPerFrame(settings);
    if (shutterExposureOf(settings) == ShutterExposure::FollowsShutter && settings.shutterAngle > 0.0) {
        // Exposure time relative to 1/48 s, the exposure of 24 fps at 180 degrees.
        exposureScale_ = (settings.shutterAngle / 360.0) * spf * 48.0;
    }

    Settings working = settings;
    working.minShutterSamples = minimumSamples(settings, time, settingsAt);
    const bool reread = settingsAt && placementBlurOn(settings);
    const bool preview = timingOf(settings) == Timing::Preview;

    for (const TimeSample& ts : exposureSamples(working, time)) {
        Settings sample = reread ? settingsAt(ts.time) : settings;

        // Extra motion sweeps around this frame's own placement.
        const double d = (ts.time - time) * spf;
        sample.center.x += d * settings.velocityX;
        sample.center.y += d * settings.velocityY;
        if (spatialModeOf(sample) != SpatialMode::Legacy) {
            sample.rotationZ += d * settings.spinVelocity;
        } else {
            sample.rotation += d * settings.spinVelocity;
        }

        if (preview && !layers_.empty() && layerEqual(layers_.back().settings, sample)) {
            layers_.back().weight += ts.weight;
            continue;
        }

        Layer layer;
        layer.weight = ts.weight;
        const std::vector<Event> live = events(sample, ts.time);
        const bool detached = sample.detachedTrails == 1 && trackingOf(sample) == TrackingMode::Manual &&
                              timingOf(sample) != Timing::Preview && settingsAt;
        const double sampleSpf = secondsPerFrame(sample);
        layer.instants.reserve(live.size());
        for (const Event& event : live) {
            if (detached) {
                const Settings fired = settingsAt(ts.time - event.age / sampleSpf);
                layer.instants.emplace_back(sample, event, firingPlacement(sample, fired));
            } else {
                layer.instants.emplace_back(sample, event, sample);
            }
            layer.flashSum += event.flash;
        }
        // A sample without a live shot adds nothing; the kept weights stay as they are.
        if (layer.instants.empty()) continue;
        layer.settings = std::move(sample);
        layers_.push_back(std::move(layer));
    }

    for (Layer& layer : layers_) placeLightSpill(layer);
}

}  // namespace torvane
