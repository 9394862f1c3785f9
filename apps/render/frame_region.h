#pragma once
// A window of the frame (--region X0,Y0,X1,Y1): the pixels of a whole-frame
// render in that window, written to an EXR whose display window is the
// whole frame and whose data window is the region, so several regions join
// into the whole frame (band_join.h).

#include <string>

#include "host/library.h"

namespace torvane::render {

// "X0,Y0,X1,Y1" in the pixels of the full-resolution frame as the effect
// counts them: columns X0 to X1 - 1 from the left, rows Y0 to Y1 - 1 up
// from the bottom row 0. Throws UsageError for text that is not four whole
// numbers, a window with no pixel, or one reaching outside the
// `width` x `height` frame.
OfxRectI parseRegion(const std::string& text, int width, int height);

// The region in the rows of a file, which run top down from 0.
OfxRectI fileRows(const OfxRectI& region, int height);

}  // namespace torvane::render
