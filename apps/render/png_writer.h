#pragma once
// Display pictures as PNG files: RGBA with unassociated alpha, 8 or 16 bits,
// tagged as sRGB or as linear (gamma 1).

#include <string>

#include "apps/render/output_files.h"

namespace torvane::render {

struct PngPicture {
    const float* rgba = nullptr;  // width * height * 4 in [0, 1], top row first
    int width = 0, height = 0;
    int bits = 16;  // 8 or 16
    View view = View::Srgb;
};

// Writes `file` (replacing it). Throws std::runtime_error, naming the cause,
// when any byte could not be written.
void writePng(const std::string& file, const PngPicture& picture);

}  // namespace torvane::render
