#pragma once

#include "ofx/api/ofx.h"

namespace torvane {

// Writes the recipe of the preset selected in "lookPreset" at `time` into the
// look controls, as one host edit group. A control that has keys gets a key
// at `time`; one without keys gets a constant value. A host without key
// queries gets constant values, one without edit groups the same values
// outside a group. Everything is read and checked before the first write,
// and a write the host refuses takes back the writes before it, so a preset
// is applied whole or not at all. Raises Status on failure.
void applyLookPreset(OfxImageEffectHandle effect, double time);

}  // namespace torvane
