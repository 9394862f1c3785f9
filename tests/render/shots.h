#pragma once

#include <utility>
#include <vector>

#include "base/point.h"
#include "model/event.h"
#include "model/settings.h"
#include "model/timing.h"
#include "render/instant_renderer.h"

namespace torvane {

// Shots for the render tests and the benchmarks, built only through what a
// shot shows to everyone.

// The lit preview shot, whatever the timing of the settings.
inline Event previewEvent(const Settings& s) {
    Settings preview = s;
    preview.timing = 0;
    return event(preview, 0.0);
}

// A shot with its flash, smoke and sparks all showing, at the given progress.
inline Event liveShot(double flashProgress, double smokeProgress, double age = 0.0) {
    Event e;
    e.flash = 1.0;
    e.smoke = 1.0;
    e.sparks = 1.0;
    e.age = age;
    e.flashProgress = flashProgress;
    e.smokeProgress = smokeProgress;
    return e;
}

inline Settings legacySettings() {
    Settings s;
    s.projection = 0;
    return s;
}

// The shot of these settings and event with the given sparks instead of its own.
inline InstantRenderer withSparks(const Settings& settings, const Event& event, std::vector<SparkState> sparks) {
    ShotParts parts = shotPartsOf(settings, event, settings);
    parts.shotSparks = std::move(sparks);
    return InstantRenderer(settings, event, settings, std::move(parts));
}

// The same shot built again with other puffs in `bounds`, reaching `reach` in depth.
inline void setPuffs(InstantRenderer& r, std::vector<InstantRenderer::Puff> puffs, const Box3D& bounds, double reach) {
    ShotParts parts{r.scale(), r.shotSparks(), r.smoke()};
    parts.smoke.field = SmokeField(std::move(puffs), bounds, r.smoke().field.look());
    parts.smoke.smokeReach = reach;
    r = InstantRenderer(r.sampleSettings(), r.shotEvent(), r.emitterSettings(), std::move(parts));
}

// A visible spark of the given footprint, brightness and heat.
inline SparkState visibleSpark(Point position, double radius, double brightness, double heat) {
    SparkState spark;
    spark.position = position;
    spark.radius = radius;
    spark.brightness = brightness;
    spark.heat = heat;
    spark.visible = true;
    return spark;
}

// A Legacy shot whose flash has ended, without smoke, drawing only `sparks`.
inline InstantRenderer sparksOnlyShot(std::vector<SparkState> sparks) {
    Settings s = legacySettings();
    s.smoke = 0.0;
    Event e = previewEvent(s);
    e.flash = 0.0;
    return withSparks(s, e, std::move(sparks));
}

}  // namespace torvane
