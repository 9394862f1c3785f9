#pragma once

#include <memory>
#include <vector>

#include "base/pixel.h"
#include "model/event.h"
#include "model/profiles.h"
#include "model/settings.h"
#include "render/classic_flame.h"
#include "render/depth_events.h"
#include "render/march_scratch.h"
#include "render/pixel_parts.h"
#include "render/screen_reach.h"
#include "render/shot_scale.h"
#include "render/shot_smoke.h"
#include "render/sparks.h"
#include "render/spatial_data.h"

namespace torvane {

// What a shot is made of before it is sampled: its scale, its sparks and its
// smoke. shotPartsOf derives them; a caller may replace any of them first.
struct ShotParts {
    ShotScale scale;
    std::vector<SparkState> shotSparks;
    ShotSmoke smoke;
};

// settings: at the sample time; event: the shot; emitter: at the shot's emission time.
ShotParts shotPartsOf(const Settings& settings, const Event& event, const Settings& emitter);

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
    // The shot built from the given parts.
    InstantRenderer(const Settings& settings, const Event& event, const Settings& emitter, ShotParts parts);

    InstantRenderer(InstantRenderer&&) noexcept = default;
    InstantRenderer& operator=(InstantRenderer&&) noexcept = default;
    InstantRenderer(const InstantRenderer&) = delete;
    InstantRenderer& operator=(const InstantRenderer&) = delete;

    // Premultiplied scene-linear colour of the shot at a canonical image point;
    // the 3D march works in the caller's scratch.
    Pixel sample(double x, double y, MarchScratch& scratch) const;
    // The same with a scratch of its own, for single queries.
    Pixel sample(double x, double y) const;
    // The same pixel, bit for bit, and beside it its light by source and, in
    // the 3D modes, its depth (render/pixel_parts.h).
    Pixel sample(double x, double y, MarchScratch& scratch, PassScratch& passes, PixelParts& parts) const;
    // The same pixel, bit for bit, and in the 3D modes its ray as deep data
    // in `deep` (none in Legacy placement or where the pixel is empty).
    Pixel sample(double x, double y, MarchScratch& scratch, DeepRay& deep) const;
    // The camera depths where the shot can give anything; empty in Legacy placement.
    DepthRange depthRange() const;
    // False only where sample(x, y) is exactly Pixel{}, so a caller may skip it.
    bool reaches(double x, double y) const { return reach.contains(x, y); }
    // The smoke alone as "Legacy placement" draws it at a canonical image point.
    Pixel smokeSample(double x, double y) const;  // render/smoke.cpp

    const Settings& sampleSettings() const { return settings; }
    const Settings& emitterSettings() const { return emitter; }
    const Event& shotEvent() const { return event; }
    const ShotScale& scale() const { return parts.scale; }
    const std::vector<SparkState>& shotSparks() const { return parts.shotSparks; }
    const ShotSmoke& smoke() const { return parts.smoke; }
    const ClassicFlame& classicFlame() const { return classic; }
    const GunProfile& gunProfile() const { return profile; }
    // The 3D block; null in "Legacy placement". It stays in place when the shot moves.
    const SpatialData* spatial() const { return spatial_.get(); }

private:
    // With kPasses, each also fills `parts` (the 3D march in `passes`).
    template <bool kPasses>
    Pixel legacySample(double x, double y, PixelParts* out) const;    // render/legacy.cpp
    Pixel sample3D(double x, double y, MarchScratch& scratch) const;  // render/volume.cpp
    // The same carrying passes (render/volume_passes.cpp) or deep data (render/volume_deep.cpp).
    Pixel sample3D(double x, double y, MarchScratch& scratch, PassScratch& passes, PixelParts& out) const;
    Pixel sample3D(double x, double y, MarchScratch& scratch, DeepRay& deep) const;
    ScreenReach screenReach3D() const;  // render/screen_reach.cpp
    std::shared_ptr<const SpatialData> spatialData() const;

    bool detailed() const;                           // a 3D mode with the "Detailed flame" style
    double shotEmission(double exposureGain) const;  // the flame's brightness, varied per shot

    Settings settings;
    Settings emitter;
    Event event;
    GunProfile profile;
    ShotParts parts;
    ClassicFlame classic;
    std::shared_ptr<const SpatialData> spatial_;

    // Where the shot can give anything; the whole plane in Legacy placement.
    ScreenReach reach = ScreenReach::everywhere();
};

}  // namespace torvane
