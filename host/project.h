#pragma once
// The project an application sets an effect in, and how each input clip
// delivers its frames.

#include <optional>
#include <string>

#include "host/colour.h"
#include "host/image_buffer.h"
#include "ofx/api/ofx_core.h"

namespace torvane::host {

// The project in full-resolution pixels; its canonical extent, the whole
// frame from the canonical origin, is width x pixelAspect by height. The
// picture may fill only part of it (a letterbox): `size` from `offset`.
struct Project {
    int width = 1920;
    int height = 1080;
    double pixelAspect = 1.0;
    double fps = 24.0;
    OfxPointD offset{0.0, 0.0};     // canonical lower-left corner of the picture area
    std::optional<OfxPointD> size;  // canonical size of the picture area; none = the extent
    OfxRangeD frames{0.0, 0.0};     // inclusive; also the effect's duration
    // The project's working space: of its frames and of what it takes back
    // from an effect, under colour management.
    std::string colourspace = kDefaultColourspace;

    OfxPointD extent() const { return {width * pixelAspect, static_cast<double>(height)}; }
    OfxPointD pictureSize() const { return size.value_or(extent()); }
};

// How an input clip delivers its frames.
struct InputFormat {
    Depth depth = Depth::Float;
    Premult premult = Premult::PreMultiplied;
    std::optional<OfxRangeD> frames;         // frames outside are not delivered; none = every time
    std::optional<OfxRectD> region;          // canonical region of definition; none = the project
    std::optional<std::string> colourspace;  // of the frames; none = the project's
};

}  // namespace torvane::host
