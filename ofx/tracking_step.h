#pragma once

#include <cstdint>

#include "model/settings.h"
#include "ofx/api/ofx.h"
#include "ofx/image.h"
#include "ofx/instance.h"
#include "tracking/anchor_solve.h"
#include "tracking/gray_image.h"

namespace torvane {

// Grey image of a whole host image; raises Cancelled when the host asks the
// effect to abort (asked once per row).
GrayImage gray(const Image& image, OfxImageEffectHandle effect);

// Built-in tracking inside the render: follows the muzzle (and with rotation
// and scale the rear anchor) from the reference frame of the source clip into
// this frame's source image, and corrects center, rotation or rotationZ and
// size of `frame`. Returns the correction, whose status is trackingStatus: 1
// applied, 0 tracking off or the reference frame itself, -1 nothing applied
// (its failure: no source, no reference image, a rejected match, implausible
// rotation or scale). Host failures raise Status;
// an abort raises Cancelled. The reference image and both grey images are
// gone when it returns, on every path.
TrackingCorrection trackingStep(OfxImageEffectHandle effect, const Instance& instance, double time, Settings& frame,
                                const Image* source, double renderScaleX, double renderScaleY, double pixelAspect);

}  // namespace torvane
