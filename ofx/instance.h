#pragma once

#include <array>

#include "ofx/api/ofx.h"
#include "ofx/param_def.h"

namespace torvane {

// The handles of one effect instance. Complete before the host can see it and
// never changed afterwards, so any number of threads may read it at once.
// Owned through the instance's kOfxPropInstanceData pointer.
struct Instance {
    OfxImageClipHandle sourceClip = nullptr;  // null in the generator context
    OfxImageClipHandle outputClip = nullptr;
    std::array<OfxParamHandle, paramCount> handles{};  // one per row of paramDefs, in table order
    OfxParamHandle center = nullptr;                   // "Muzzle position"
    OfxParamHandle rear = nullptr;                     // "Rear barrel anchor"
};

}  // namespace torvane
