#pragma once
// Scene-linear RGBA pictures as OpenEXR files: scan lines, zip compressed,
// float or half channels R, G, B, A.

#include <OpenEXR/ImfHeader.h>

#include <optional>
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
    // A region's file: its box of pixels not all zero, found before any
    // rounding to half, which the data window of the frame joined from the
    // regions takes (none: every pixel of the region is zero).
    std::optional<OfxRectI> regionNonzero;
};

// The attribute that holds ExrPicture::regionNonzero, as a box2i in file coordinates.
inline constexpr char kRegionNonzero[] = "torvane:regionNonzero";

// Writes `file` (replacing it) with `attributes` in its header. Throws
// std::runtime_error, naming the cause, when any byte could not be written.
void writeExr(const std::string& file, const ExrPicture& picture, const std::vector<Attribute>& attributes);

// Writes the data window of `header` from `rgba`, which holds its whole
// display window (from 0, 0; top row first), as float or half as the
// header's channels say.
void writeExr(const std::string& file, const Imf::Header& header, const float* rgba);

}  // namespace torvane::render
