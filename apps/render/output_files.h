#pragma once
// Output pictures: EXR (scene-linear, premultiplied, with what made it in
// the header) or PNG (a display view), written whole or not at all.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/library.h"

namespace torvane::render {

enum class View { Srgb, Linear };

struct OutputFormat {
    bool half = false;       // EXR
    View view = View::Srgb;  // PNG
    int pngBits = 16;
    // The sRGB view of a colourspace other than the default: converts `count`
    // unassociated RGBA pixels in place. None: the built-in sRGB curve of
    // lin_rec709_srgb.
    std::function<void(float* rgba, std::size_t count)> srgbView;
    // EXR: only this window of the image (effect pixels, y up) is written, as
    // the data window, with the whole image as display window (frame_region.h).
    std::optional<OfxRectI> region;
};

// Header attributes: a name and its text, number or list of floats.
struct Attribute {
    std::string name;
    std::string text;
    double number = 0.0;
    bool isNumber = false;
    std::vector<float> floats{};  // when not empty, the eight chromaticities (red, green, blue, white: x, y)
};

bool isPng(const std::string& path);
bool isExr(const std::string& path);

// Checks the pattern before any rendering: a wrong extension or a single
// file for several frames is a UsageError (its folder: output_folder.h).
void checkOutput(const std::string& pattern, bool sequence);

// Writes top row first to a temporary name and renames it when complete.
// EXR files get `attributes` and a data window around the pixels that are
// not all zero (or the format's region), inside the full picture as
// display window.
// EXR files also take the passes of the render as layers beside R, G, B, A:
// each light pass as <name>.R, .G, .B, the alpha pass as element.A and the
// depth pass as Z (always float); the data window then holds them all.
void writeFrame(const host::ImageBuffer& image, const std::string& path, const OutputFormat& format,
                const std::vector<Attribute>& attributes = {}, const std::vector<host::PassImage>& passes = {});

// A deep scan-line EXR (R, G, B, A, Z, ZBack) from the deep sample slots a
// render filled ("deep.K", "deepZ.K"), written whole or not at all.
void writeDeepFrame(const std::vector<host::PassImage>& slots, const std::string& path,
                    const std::vector<Attribute>& attributes);

// Runs `write` on a temporary name beside `path` and renames it to `path`
// once it returned, so no half-written file ever has the final name.
// Throws HostError naming `path` and the cause when anything failed.
void writeWhole(const std::string& path, const std::function<void(const std::string& temporary)>& write);

// The box of pixels with any channel not zero (NaN included) among the
// rows and columns of `box` of an RGBA picture `width` wide, in its own
// coordinates; none when every one is zero.
std::optional<OfxRectI> nonzeroBox(const float* rgba, int width, const OfxRectI& box);

}  // namespace torvane::render
