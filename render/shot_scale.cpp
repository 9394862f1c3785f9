/*
 * Works out one shot's lengths, width factors and rotation pairs from its settings and hash. The
 * hash is taken first because both variation draws are seeded from it, and it is handed on in the
 * result to seed the smoke. Angles come in as degrees and leave as cosine and sine.
 */
#include "render/shot_scale.h"

#include <algorithm>
#include <numbers>

#include "base/det_math.h"
#include "base/noise.h"
#include "model/profiles.h"
#include "model/settings.h"
#include "render/shot_hash.h"

namespace torvane {

ShotScale shotScaleOf(const Settings& settings, const Event& event, const Settings& emitter) {
    constexpr double kPi = std::numbers::pi;
    const GunProfile& profile = profileFor(settings.model);
    const GunProfile& emitterProfile = profileFor(emitter.model);
    ShotScale s;
    s.shotHash = shotHash(settings, event);
    s.rotationCos = math::cos(settings.rotation * kPi / 180.0);
    s.rotationSin = math::sin(settings.rotation * kPi / 180.0);
    s.emitterRotationCos = math::cos(emitter.rotation * kPi / 180.0);
    s.emitterRotationSin = math::sin(emitter.rotation * kPi / 180.0);

    // Seeded per-shot variation; the emitter's length shares the draw so that
    // smoke and flame of one shot vary together.
    const double vL = unitHash(s.shotHash + 18) - 0.5;
    const double vW = unitHash(s.shotHash + 39) - 0.5;
    // With variation 1 and a draw of 1, vL is 0.5 and the factor 1.25; the floor keeps a zero size
    // from collapsing the length.
    s.length = (1.0 + settings.variation * vL * 0.5) * profile.lengthScale * std::max(settings.size, 1.0);
    s.widthScale = (1.0 + settings.variation * vW * 0.45) * profile.widthScale * std::max(settings.width, 0.1);
    s.emitterLength = std::max(emitter.size, 1.0) * emitterProfile.lengthScale * (1.0 + emitter.variation * vL * 0.5);
    s.emitterWidthScale = profile.widthScale * std::max(emitter.width, 0.1);
    return s;
}

}  // namespace torvane
