#pragma once

#include "ofx/api/ofx.h"

namespace torvane {

// The bodies of the actions the entry dispatches. Each answers its status or
// raises Status / Cancelled for the entry's guard.
OfxStatus load();
OfxStatus describe(OfxImageEffectHandle descriptor);
OfxStatus describeInContext(OfxImageEffectHandle descriptor, OfxPropertySetHandle inArgs);
OfxStatus clipPreferences(OfxImageEffectHandle effect, OfxPropertySetHandle outArgs);
OfxStatus createInstance(OfxImageEffectHandle effect);
OfxStatus instanceChanged(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs);
OfxStatus destroyInstance(OfxImageEffectHandle effect);
OfxStatus framesNeeded(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs);
OfxStatus regionOfDefinition(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs);
OfxStatus regionsOfInterest(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs);

}  // namespace torvane
