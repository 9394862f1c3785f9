#pragma once
// The shape of the suite calls that hand out a part of the object behind a
// handle (its property set, its parameter set): a bad handle for an object
// we never made, a value error when there is nowhere to put the answer.

#include "ofx/api/ofx_core.h"

namespace torvane::host {

template <typename Object, typename Out, typename Part>
OfxStatus handOut(Object* object, Out* out, Part part) {
    if (object == nullptr) return kOfxStatErrBadHandle;
    if (out == nullptr) return kOfxStatErrValue;
    *out = part(*object);
    return kOfxStatOK;
}

}  // namespace torvane::host
