#pragma once

#include <memory>
#include <vector>

#include "ofx/api/ofx.h"
#include "ofx/image.h"
#include "ofx/render_workers.h"

namespace torvane {

// The pass images a host handed over with the render action
// (ofx/api/torvane_passes.h), owned until the render ends.
struct PassImages {
    std::vector<std::unique_ptr<Image>> images;
    std::vector<PassTarget> targets;  // the same images with their passes
    std::vector<DeepTarget> deep;     // or with their deep sample slots
    int deepSlots = 0;                // one more than the highest slot
};

// Takes every pass image of the render's inArgs; none when the host does
// not offer them. Each handed image is released however this ends. Raises
// kOfxStatErrValue for an unknown pass name, a list without its images or
// deep slots beside other passes or with gaps,
// kOfxStatErrFormat for an image that is not float RGBA.
PassImages passImages(OfxPropertySetHandle inArgs);

}  // namespace torvane
