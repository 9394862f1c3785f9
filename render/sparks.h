#pragma once

#include <vector>

#include "base/point.h"
#include "model/event.h"
#include "model/settings.h"

namespace torvane {

// One spark of one shot at one instant. Consumers ignore every field of a
// spark that is not visible.
struct SparkState {
    Point position;           // canonical image position of the centre (projected in 3D)
    double radius = 0.0;      // footprint radius in canonical pixels, with defocus and pixel footprint
    double brightness = 0.0;  // emission weight
    double heat = 0.0;        // 1 fresh (pale yellow) .. 0 cooled (red)
    double age = 0.0;         // simulated seconds since it left the muzzle; negative before
    double depth = 0.0;       // camera-space depth in 3D; 0 in Legacy placement
    bool visible = false;     // false: not yet emitted, expired, behind the near clip or unprojectable

    friend bool operator==(const SparkState&, const SparkState&) = default;
};

// The sparks of shot `event` at its instant: one entry per spark number
// 0 .. min(truncated sparkCount, 64) - 1, visible or not, or none at all.
// `settings` supplies the spark controls, camera and Legacy placement;
// `emitter` the 3D emitter pose.
std::vector<SparkState> sparksAt(const Settings& settings, const Event& event, const Settings& emitter);

// sparksAt with the settings as their own emitter.
std::vector<SparkState> sparkStates(const Settings& settings, const Event& event);

}  // namespace torvane
