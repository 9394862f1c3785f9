#pragma once

#include <string>

#include "ofx/api/ofx.h"

namespace torvane {

// Defines the page, the groups, the look-preset controls, every row of paramDefs
// and the two points on a descriptor's parameter set, for one context.
// The first refused host call raises its status.
void defineParams(OfxParamSetHandle paramSet, const std::string& context);

}  // namespace torvane
