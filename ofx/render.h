#pragma once

#include "ofx/api/ofx.h"

namespace torvane {

// The render action for one frame of an instance. Returns the workers' final
// status; every other failure is raised as Status or Cancelled.
OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs);

}  // namespace torvane
