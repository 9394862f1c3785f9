#pragma once
// Scene-linear RGBA pictures as OpenEXR files: scan lines, zip compressed,
// float or half channels R, G, B, A.

#include <string>
#include <vector>

#include "host/cli/output_files.h"
#include "ofx/api/ofx_core.h"

namespace torvane::render {

struct ExrPicture {
    const float* rgba = nullptr;  // width * height * 4, top row first
    int width = 0, height = 0;    // the display window, from 0, 0
    OfxRectI dataWindow{};        // the pixels stored, in the same top-down coordinates
    bool half = false;
    float pixelAspect = 1.0f;
};

// Writes `file` (replacing it) with `attributes` in its header. Throws
// std::runtime_error, naming the cause, when any byte could not be written.
void writeExr(const std::string& file, const ExrPicture& picture, const std::vector<Attribute>& attributes);

}  // namespace torvane::render
