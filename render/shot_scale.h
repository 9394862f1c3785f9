#pragma once

#include <cstdint>

namespace torvane {

struct Event;
struct Settings;

// The size and turn of one shot: the flame's at the sample time and the smoke
// emitter's at emission, with the seeded per-shot variation, and the shot's
// hash that seeds everything else.
struct ShotScale {
    std::uint32_t shotHash = 0;
    double length = 1.0;  // flash length, canonical units
    double widthScale = 1.0;
    double emitterLength = 1.0;
    double emitterWidthScale = 1.0;
    double rotationCos = 1.0;
    double rotationSin = 0.0;
    double emitterRotationCos = 1.0;
    double emitterRotationSin = 0.0;
};

// settings: at the sample time; emitter: at the shot's emission time.
ShotScale shotScaleOf(const Settings& settings, const Event& event, const Settings& emitter);

}  // namespace torvane
