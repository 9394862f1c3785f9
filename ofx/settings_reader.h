#pragma once

#include "model/settings.h"
#include "ofx/instance.h"

namespace torvane {

// Every parameter at one host time, clamped to the table's ranges; the frame
// facts keep their defaults. Raises Status with the host's code when a value
// cannot be read and kOfxStatErrValue when one is not finite.
Settings settings(const Instance& instance, double time);

// `time` clamped into the source clip's frame range, or unchanged when the
// range cannot be read or is not a usable range. Call only with a connected
// source clip.
double referenceTime(const Instance& instance, double time);

}  // namespace torvane
