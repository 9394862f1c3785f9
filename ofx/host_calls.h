#pragma once

#include <string>

#include "ofx/api/ofx.h"
#include "ofx/instance.h"
#include "ofx/status.h"

namespace torvane {

// Small property helpers shared by the actions. Each raises Status with the
// host's code on failure, except stringValue, which never raises. The setters
// let a host refuse a best-effort property (ofx/best_effort.h).

// Sets one string property at an index.
void str(OfxPropertySetHandle set, const char* name, const char* value, int index = 0);

// Sets one int property at an index.
void integer(OfxPropertySetHandle set, const char* name, int value, int index = 0);

// Sets one double property at an index.
void real(OfxPropertySetHandle set, const char* name, double value, int index = 0);

// The string at index 0, copied; the fallback when the read fails or yields null.
std::string stringValue(OfxPropertySetHandle set, const char* name, const char* fallback);

// The property set of an effect instance or descriptor.
OfxPropertySetHandle properties(OfxImageEffectHandle effect);

// The instance record behind kOfxPropInstanceData; kOfxStatErrBadHandle when
// the instance has none (before creation finished or after destruction began).
const Instance& instance(OfxImageEffectHandle effect);

// True when the clip exists and the host reports it connected.
bool connected(OfxImageClipHandle clip);

}  // namespace torvane
