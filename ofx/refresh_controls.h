#pragma once

#include "ofx/api/ofx.h"

namespace torvane {

// Enables the controls the modes at `time` make meaningful and greys out the
// others; never changes a value. Raises Status on the first refused host call.
void refreshControls(OfxImageEffectHandle effect, double time);

}  // namespace torvane
