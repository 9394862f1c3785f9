#pragma once

#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "model/event.h"
#include "model/settings.h"
#include "model/timing.h"
#include "render/instant_renderer.h"
#include "render/shot_hash.h"

namespace torvane {

// Test-only window onto a shot's per-shot state and private samplers.
struct InstantRendererProbe {
    const InstantRenderer& shot;

    double length() const { return shot.length; }
    double widthScale() const { return shot.widthScale; }
    double emitterLength() const { return shot.emitterLength; }
    double emitterWidthScale() const { return shot.emitterWidthScale; }
    std::uint32_t shotHash() const { return shot.shotHash; }
    double smokeAge() const { return shot.smokeAge; }
    double smokeReach() const { return shot.smokeReach; }
    double billow() const { return shot.billow; }
    const Box3D& smokeBounds() const { return shot.smokeDensity.bounds(); }
    const std::vector<InstantRenderer::Puff>& puffs() const { return shot.smokeDensity.puffs(); }
    const std::vector<SparkState>& sparks() const { return shot.shotSparks; }
    const SpatialData* spatial() const { return shot.spatial.get(); }
    double smokeField(double x, double y, double z) const { return shot.smokeField(x, y, z); }
    Pixel smokeSample(double x, double y) const { return shot.smokeSample(x, y); }
    Pixel sample3D(double x, double y) const { return shot.sample3D(x, y); }
    FlameSample flameField3D(double x, double y, double z) const { return shot.flameField3D(x, y, z); }
    FlameSample turbulentFlame(double x, double y, double z) const { return shot.turbulentFlame(x, y, z); }
    // The classic field's terms with the whole tongue set of axial position x.
    FlameSample classicTermsWithEveryTongue(double x, double y, double z) const {
        const InstantRenderer::FlameTerms t =
            shot.flameTerms(x, y, z, shot.flameConstants, shot.tongueSet(x, shot.flameConstants));
        return {t.density * shot.settings.flameDensity, t.core, t.base};
    }
    // The shot's seven flame tongues at axial position d, flash lengths.
    auto tongueSet(double d) const { return shot.tongueSet(d, shot.flameConstants); }

    // Hand-made fixtures: replace the shot's sparks, puffs or 3D data.
    static void setSpatial(InstantRenderer& r, const SpatialData& spatial) {
        r.spatial = std::make_shared<const SpatialData>(spatial);
    }
    static void setSparks(InstantRenderer& r, std::vector<SparkState> sparks) { r.shotSparks = std::move(sparks); }
    static void setPuffs(InstantRenderer& r, std::vector<InstantRenderer::Puff> puffs, const Box3D& bounds,
                         double reach) {
        r.smokeDensity = SmokeField(std::move(puffs), bounds, r.smokeDensity.look());
        r.smokeReach = reach;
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
