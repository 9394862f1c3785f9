#pragma once

#include "base/cancelled.h"
#include "ofx/api/ofx_core.h"

namespace torvane {

// The exception that ends an action with one OpenFX status code. The entry's
// guard turns it back into the action's answer.
struct Status {
    OfxStatus code;
};

// Raises Status(status) unless the host answered kOfxStatOK.
inline void require(OfxStatus status) {
    if (status != kOfxStatOK) throw Status{status};
}

// The answer of a host that does not offer what was asked for: the caller
// takes its documented fallback instead of failing.
inline bool unanswered(OfxStatus status) {
    return status == kOfxStatErrMissingHostFeature || status == kOfxStatErrUnknown;
}

}  // namespace torvane
