#pragma once
// Scene-linear RGBA pictures as OpenEXR files: scan lines, zip compressed,
// float or half channels R, G, B, A.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "host/cli/output_files.h"
#include "ofx/api/ofx_core.h"

namespace torvane::render {

// One more channel of the picture, read from an RGBA array laid out as the
// picture's own: its `component` (0 to 3) of every pixel.
struct ExrChannel {
    std::string name;   // "flame.R", "Z", ...
    const float* rgba;  // width * height * 4, top row first
    int component;
    bool alwaysFloat;  // kept float in a half file (depth)
};

struct ExrPicture {
    const float* rgba = nullptr;  // width * height * 4, top row first
    int width = 0, height = 0;    // the display window, from 0, 0
    OfxRectI dataWindow{};        // the pixels stored, in the same top-down coordinates
    bool half = false;
    float pixelAspect = 1.0f;
    std::vector<ExrChannel> extra{};  // beside R, G, B, A
};

// Writes `file` (replacing it) with `attributes` in its header. Throws
// std::runtime_error, naming the cause, when any byte could not be written.
void writeExr(const std::string& file, const ExrPicture& picture, const std::vector<Attribute>& attributes);

// A deep picture: per pixel, top row first, its count of samples, and each
// sample's R, G, B, A, Z (front) and ZBack (channels 0 to 5), front to back.
struct DeepPicture {
    int width = 0, height = 0;  // the display window, from 0, 0; the file stores all of it
    const unsigned* counts = nullptr;
    std::function<float(std::size_t pixel, unsigned sample, int channel)> sample;
    float pixelAspect = 1.0f;
};

// Writes `file` as deep scan lines (channels R, G, B, A, Z, ZBack, float,
// zips compressed) with `attributes` in its header; throws as writeExr.
void writeDeepExr(const std::string& file, const DeepPicture& picture, const std::vector<Attribute>& attributes);

}  // namespace torvane::render
