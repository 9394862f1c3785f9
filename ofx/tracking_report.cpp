/*
 * Puts a tracking failure into words and posts it through the host's message suite, or clears the
 * message when the status is anything but -1.
 */
#include "ofx/tracking_report.h"

#include "ofx/host_suites.h"

namespace torvane {

namespace {

// Leaving out a default case lets a compiler warn when a new failure has no text. None gives an
// empty string.
const char* why(TrackingFailure failure) {
    switch (failure) {
        case TrackingFailure::NoSource: return "there is no source to track in";
        case TrackingFailure::NoReferenceImage: return "the source has no image at the reference frame";
        case TrackingFailure::Muzzle: return "the muzzle (center) found no confident, unambiguous match";
        case TrackingFailure::Rear: return "the rear anchor (rear) found no confident, unambiguous match";
        case TrackingFailure::Implausible: return "the muzzle and rear anchor give an implausible turn or scale";
        case TrackingFailure::None: break;
    }
    return "";
}

}  // namespace

void reportTracking(OfxImageEffectHandle effect, double time, const TrackingCorrection& tracking) {
    if (!messaging) return;
    if (tracking.status != -1) {
        if (messaging->clearPersistentMessage) messaging->clearPersistentMessage(effect);
        return;
    }
    // The format needs `time` as a double; it prints 24.0 as 24 and 24.5 as 24.5.
    if (messaging->setPersistentMessage)
        messaging->setPersistentMessage(effect, kOfxMessageWarning, kTrackingMessageId,
                                        "tracking not accepted on frame %.10g: %s; the flash keeps its untracked "
                                        "placement",
                                        time, why(tracking.failure));
}

}  // namespace torvane
