#pragma once
// Scene-linear RGBA pictures as OpenEXR files: scan lines, zip compressed,
// float or half channels R, G, B, A.

#include <OpenEXR/ImfHeader.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/render/output_files.h"
#include "host/library.h"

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
    // A region's file: its box of pixels not all zero, found before any
    // rounding to half, which the data window of the frame joined from the
    // regions takes (none: every pixel of the region is zero).
    std::optional<OfxRectI> regionNonzero;
    std::vector<ExrChannel> extra{};  // beside R, G, B, A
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
