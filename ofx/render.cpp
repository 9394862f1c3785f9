#include "ofx/render.h"

namespace torvane {

// Frames are not produced yet: the host is told plainly that this render failed.
OfxStatus render(OfxImageEffectHandle, OfxPropertySetHandle) { return kOfxStatFailed; }

}  // namespace torvane
