/*
 * Finds the tracking correction for one frame by comparing the source image at a reference time
 * with the current one. trackingStep() first returns for cases that need no comparison, then turns
 * both images grey and passes them to trackPlacement(), each with a grid describing its scale,
 * pixel aspect and origin. Both the grey conversion and the matching receive a query for the
 * host's abort.
 */
#include "ofx/tracking_step.h"

#include <cmath>
#include <functional>

#include "model/choices.h"
#include "ofx/host_suites.h"
#include "ofx/settings_reader.h"
#include "ofx/status.h"
#include "tracking/gray.h"
#include "tracking/placement_tracking.h"

namespace torvane {

namespace {

Point pointAt(OfxParamHandle handle, double time) {
    double x = 0.0, y = 0.0;
    require(params->paramGetValueAtTime(handle, time, &x, &y));
    if (!std::isfinite(x) || !std::isfinite(y)) throw Status{kOfxStatErrValue};
    return {x, y};
}

std::function<bool()> abortQuery(OfxImageEffectHandle effect) {
    return [effect] { return effects->abort && effects->abort(effect) != 0; };
}

}  // namespace

GrayImage gray(const Image& image, OfxImageEffectHandle effect) { return gray(image.buffer(), abortQuery(effect)); }

TrackingCorrection trackingStep(OfxImageEffectHandle effect, const Instance& instance, double time, Settings& frame,
                                const Image* source, double renderScaleX, double renderScaleY, double pixelAspect) {
    if (trackingOf(frame) == TrackingMode::Manual) return {};
    if (!source) return notApplied(TrackingFailure::NoSource);
    // Image and anchors share this clamped time: if the clip starts at 10 and referenceFrame is 3,
    // both are read at 10.
    const double reference = referenceTime(instance, frame.referenceFrame);
    const Point referenceCenter = pointAt(instance.center, reference);
    const Point referenceRear = pointAt(instance.rear, reference);
    // Comes after the anchor reads, so an unreadable or non-finite anchor raises Status even on
    // the reference frame.
    if (isReferenceFrame(reference, time)) return {};

    GrayImage referenceGray;
    PixelGrid referenceGrid;
    {
        // The block limits the lifetime of the host image; only the grey image and the grid
        // outlive it.
        const Image referenceImage(instance.sourceClip, reference, true);
        if (referenceImage.absent()) return notApplied(TrackingFailure::NoReferenceImage);
        referenceGray = gray(referenceImage, effect);
        referenceGrid =
            PixelGrid{renderScaleX, renderScaleY, pixelAspect, referenceImage.bounds.x1, referenceImage.bounds.y1};
    }
    const GrayImage currentGray = gray(*source, effect);
    // Each grid takes the origin of its own image, since the bounds of the two may differ.
    const PixelGrid currentGrid{renderScaleX, renderScaleY, pixelAspect, source->bounds.x1, source->bounds.y1};
    return trackPlacement(frame, referenceCenter, referenceRear, referenceGray, referenceGrid, currentGray, currentGrid,
                          abortQuery(effect));
}

}  // namespace torvane
