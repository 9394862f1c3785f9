#pragma once

#include "render/shot_scale.h"
#include "render/smoke_field.h"

namespace torvane {

struct Event;
struct Settings;

// The smoke of one shot: its puffs as a density provider, with the age and
// billow that shape them and the depth reach of the Legacy smoke march.
struct ShotSmoke {
    SmokeField field;         // no puffs where the shot or the settings have no smoke
    double smokeReach = 0.0;  // largest 3 radius + |depth| of any puff, flash lengths
    double smokeAge = 0.0;    // seconds since emission
    double billow = 0.0;      // billow amplitude; 0 outside the detailed 3D style
};

// The hashed puff layout of a shot at its smoke progress.
ShotSmoke shotSmokeOf(const Settings& settings, const Event& event, const ShotScale& scale);

}  // namespace torvane
