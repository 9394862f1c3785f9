#pragma once

#include <utility>
#include <vector>

#include "model/event.h"
#include "model/settings.h"
#include "model/timing.h"
#include "render/instant_renderer.h"

namespace torvane {

// Shorthands over a shot's public parts for the Legacy and smoke tests and
// the benchmarks: no access beyond what the shot shows to everyone.
struct InstantRendererProbe {
    const InstantRenderer& shot;

    double length() const { return shot.scale().length; }
    double widthScale() const { return shot.scale().widthScale; }
    double emitterLength() const { return shot.scale().emitterLength; }
    double emitterWidthScale() const { return shot.scale().emitterWidthScale; }
    std::uint32_t shotHash() const { return shot.scale().shotHash; }
    double smokeAge() const { return shot.smoke().smokeAge; }
    double smokeReach() const { return shot.smoke().smokeReach; }
    double billow() const { return shot.smoke().billow; }
    const Box3D& smokeBounds() const { return shot.smoke().field.bounds(); }
    const std::vector<InstantRenderer::Puff>& puffs() const { return shot.smoke().field.puffs(); }
    const std::vector<SparkState>& sparks() const { return shot.shotSparks(); }
    const SpatialData* spatial() const { return shot.spatial(); }
    double smokeField(double x, double y, double z) const { return shot.smoke().field.density(x, y, z); }
    Pixel smokeSample(double x, double y) const { return shot.smokeSample(x, y); }
    // The 3D modes' sample (every 3D shot here has intensity and opacity).
    Pixel sample3D(double x, double y) const { return shot.sample(x, y); }
    FlameSample turbulentFlame(double x, double y, double z) const {
        return shot.spatial()->detailedFlame.turbulentFlame(x, y, z);
    }

    // The shot's seven flame tongues at axial position d, flash lengths.
    ClassicFlame::TongueSet tongueSet(double d) const { return shot.classicFlame().tongueSet(d); }

    // The same shot built again with other sparks or puffs.
    static void setSparks(InstantRenderer& r, std::vector<SparkState> sparks) {
        ShotParts parts{r.scale(), r.shotSparks(), r.smoke()};
        parts.shotSparks = std::move(sparks);
        r = InstantRenderer(r.sampleSettings(), r.shotEvent(), r.emitterSettings(), std::move(parts));
    }
    static void setPuffs(InstantRenderer& r, std::vector<InstantRenderer::Puff> puffs, const Box3D& bounds,
                         double reach) {
        ShotParts parts{r.scale(), r.shotSparks(), r.smoke()};
        parts.smoke.field = SmokeField(std::move(puffs), bounds, r.smoke().field.look());
        parts.smoke.smokeReach = reach;
        r = InstantRenderer(r.sampleSettings(), r.shotEvent(), r.emitterSettings(), std::move(parts));
    }
};

// The lit preview shot, whatever the timing of the settings.
inline Event previewEvent(const Settings& s) {
    Settings preview = s;
    preview.timing = 0;
    return event(preview, 0.0);
}

inline Settings legacySettings() {
    Settings s;
    s.projection = 0;
    return s;
}

}  // namespace torvane
