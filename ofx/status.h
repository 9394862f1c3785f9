#pragma once

#include "ofx/api/ofx_core.h"
#include "base/cancelled.h"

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

}  // namespace torvane
