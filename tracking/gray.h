#pragma once

#include "base/pixel_buffer.h"
#include "tracking/gray_image.h"

#include <functional>

namespace torvane {

// Grey image of a whole RGBA buffer: the Rec. 709 luminance of each pixel's
// unpremultiplied colour, 0 where alpha is (nearly) 0 or the value is not
// finite. Row j of the result is buffer row y1 + j. The abort callable (may be
// empty) is asked before every row; a yes throws Cancelled. Throws
// std::invalid_argument for a buffer that is not readable().
GrayImage gray(const PixelBuffer& buffer, const std::function<bool()>& abort = {});

}  // namespace torvane
