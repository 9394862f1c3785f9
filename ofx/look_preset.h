#pragma once

#include "ofx/api/ofx.h"

namespace torvane {

// Writes the recipe of the preset selected in "lookPreset" at `time` into the
// look controls, as one host edit group. A control that has keys gets a key
// at `time`; one without keys gets a constant value. Raises Status on failure.
void applyLookPreset(OfxImageEffectHandle effect, double time);

}  // namespace torvane
