#pragma once

#include "ofx/api/ofx.h"
#include "tracking/anchor_solve.h"

namespace torvane {

// The id of the persistent warning a rejected track leaves on the instance.
inline constexpr char kTrackingMessageId[] = "torvane.trackingNotAccepted";

// Tells the host how this frame's track went: a frame that got no
// correction leaves a persistent warning naming the frame and why; any
// other frame clears it. Says nothing on a host without persistent
// messages, and a host's failure to show one never fails the render.
void reportTracking(OfxImageEffectHandle effect, double time, const TrackingCorrection& tracking);

}  // namespace torvane
