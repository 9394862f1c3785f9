#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/pixel.h"
#include "base/point.h"
#include "model/settings.h"

namespace torvane {

// One 3D placement axis projected onto the image: a segment in canonical
// coordinates and its colour.
struct Axis {
    Point start;
    Point end;
    std::array<float, 4> color{};
};

// The placement guides of one frame: the tracking diagnostics cross at the
// muzzle, coloured by the tracking outcome, and the emitter's local axes.
struct Guides {
    Point anchor;
    bool anchorValid = false;
    bool showCross = false;      // diagnostics asks for the anchor and status
    int32_t trackingStatus = 0;  // 1 accepted, 0 manual or reference, -1 rejected or unavailable
    std::vector<Axis> axes;      // X, Y, Z; those in front of the near plane only
};

// The guides of a frame from its tracked settings.
Guides prepareGuides(const Settings& frame, int32_t trackingStatus);

// Cross colour for a tracking status.
Pixel crossColor(int32_t trackingStatus);

// Replaces `pixel` where a guide covers the output pixel (column, row) whose
// canonical centre is (cx, cy); guides are the same size in output pixels at
// every render scale.
void drawGuides(const Guides& guides, Pixel& pixel, double cx, double cy, int32_t column, int32_t row,
                double renderScaleX, double renderScaleY, double pixelAspect);

}  // namespace torvane
