/*
 * Turns rendered images into EXR or PNG files, choosing the format by the extension of the path.
 * writeFrame converts an image to top-down rows of four floats, applies the view for PNG or
 * gathers the passes and a data window for EXR, and hands the result to the format's writer.
 * writeDeepFrame does the same for the numbered slots of a deep render. Both go through
 * writeWhole, which writes to a temporary name and renames it at the end, so a failed write does
 * not leave a partial picture under the final name.
 */
#include "apps/render/output_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "apps/render/exr_writer.h"
#include "apps/render/frame_pattern.h"
#include "apps/render/frame_region.h"
#include "apps/render/png_writer.h"
#include "apps/render/usage_error.h"
#include "host/library.h"

namespace torvane::render {

namespace fs = std::filesystem;
using host::HostError;
using host::ImageBuffer;

namespace {

// Takes the part from the last dot on and lowercases it, so "A.PNG" gives ".png"; a name without
// an extension gives an empty string.
std::string extension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// The sRGB transfer curve with its linear toe near black. Input is clamped to 0..1 first, and NaN
// or infinity becomes 0; 0.5 comes out as about 0.735.
float srgb(float linear) {
    const double c = std::isfinite(linear) ? std::fmin(std::fmax(static_cast<double>(linear), 0.0), 1.0) : 0.0;
    return static_cast<float>(c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055);
}

float clamp01(float v) { return std::fmin(std::fmax(std::isfinite(v) ? v : 0.0f, 0.0f), 1.0f); }

// PNG holds unassociated alpha and display-referred colour. A view of its
// own (`converted`) is applied afterwards to the unassociated colour.
host::Rgba display(host::Rgba v, View view, bool converted) {
    // Alpha is clamped before the division, so a value above 1 divides by 1. Colour 0.25 at alpha
    // 0.5 becomes 0.5; at or below 1e-6 the colour is set to 0 instead of dividing by almost
    // nothing.
    const float a = std::isfinite(v[3]) ? std::fmin(std::fmax(v[3], 0.0f), 1.0f) : 0.0f;
    for (int c = 0; c < 3; ++c) {
        const float straight = a > 1e-6f ? v[c] / a : 0.0f;
        v[c] = converted ? straight : view == View::Srgb ? srgb(straight) : clamp01(straight);
    }
    v[3] = a;
    return v;
}

// The picture's rows, top row first, as the file stores them: premultiplied float.
std::vector<float> filePixels(const ImageBuffer& image, bool png, View view, bool ownView) {
    const int w = image.width(), h = image.height();
    const OfxRectI b = image.bounds();
    std::vector<float> pixels(static_cast<std::size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row) {
        // y2 is exclusive, so file row 0 is image row y2 - 1.
        const int y = b.y2 - 1 - row;  // pictures are written upright
        float* out = &pixels[static_cast<std::size_t>(row) * w * 4];
        // The width test keeps pixelAddress from being asked for a pixel that an empty row does
        // not have.
        if (!png && image.depth() == host::Depth::Float && w > 0) {
            // A float EXR takes the stored row as it is; only the alpha convention
            // is applied, with the same operations as ImageBuffer::premultiplied.
            std::memcpy(out, image.pixelAddress(b.x1, y), static_cast<std::size_t>(w) * 4 * sizeof(float));
            if (image.premult() == host::Premult::Opaque)
                for (int x = 0; x < w; ++x) out[4 * x + 3] = 1.0f;
            else if (image.premult() == host::Premult::UnPreMultiplied)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c) out[4 * x + c] *= out[4 * x + 3];
            continue;
        }
        for (int x = 0; x < w; ++x) {
            host::Rgba v = image.premultiplied(b.x1 + x, y);
            if (png) v = display(v, view, ownView);
            std::copy(v.begin(), v.end(), out + static_cast<std::size_t>(x) * 4);
        }
    }
    return pixels;
}

// The union of two file boxes, one of which may be the placeholder of an empty picture.
OfxRectI unite(const OfxRectI& a, const OfxRectI& b, bool aEmpty, bool bEmpty) {
    // Without these tests the placeholder {0, 0, 1, 1} would stretch a box spanning 100 to 200 so
    // that it began at 0. When both are empty, the result is again the placeholder.
    if (aEmpty) return b;
    if (bEmpty) return a;
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

bool allZero(const std::vector<float>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](float v) { return v == 0.0f; });
}

// The beauty and its passes as EXR channels. A region's file holds the
// region, and what the frame joined from it needs; a whole frame's file a
// data window around the pixels not all zero of all of them.
ExrPicture exrPicture(const std::vector<float>& pixels, const std::vector<host::PassImage>& passes,
                      const std::vector<std::vector<float>>& passPixels, int w, int h, const OutputFormat& format,
                      double pixelAspect) {
    // The picture is given pointers into pixels and passPixels, so both vectors have to live until
    // the file is written; writeFrame holds them that long.
    ExrPicture picture;
    picture.rgba = pixels.data();
    picture.width = w;
    picture.height = h;
    picture.half = format.half;
    picture.pixelAspect = static_cast<float>(pixelAspect);
    if (format.region) {
        picture.dataWindow = fileRows(*format.region, h);
        picture.regionNonzero = nonzeroBox(pixels.data(), w, picture.dataWindow);
    } else {
        // File rows run top down; a data window cannot be empty: one black pixel when all are zero.
        picture.dataWindow = nonzeroBox(pixels.data(), w, {0, 0, w, h}).value_or(OfxRectI{0, 0, 1, 1});
    }
    // Records whether everything merged so far is zero, which tells unite if the current window is
    // a placeholder.
    bool empty = allZero(pixels);
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const std::string& name = passes[i].name;
        const float* rgba = passPixels[i].data();
        // The number after the pointer selects one of the four floats of a pixel: the depth is
        // read from 0 and alpha from 3. Other passes give three channels, so "flame" becomes
        // flame.R, flame.G and flame.B.
        if (name == kTorvanePassDepth) {
            picture.extra.push_back({"Z", rgba, 0, true});
        } else if (name == kTorvanePassAlpha) {
            picture.extra.push_back({"element.A", rgba, 3, false});
        } else {
            for (int c = 0; c < 3; ++c) picture.extra.push_back({name + "." + "RGB"[c], rgba, c, false});
        }
        // A region's window is fixed by the request, so passes must not widen it.
        if (format.region) continue;
        const bool passEmpty = allZero(passPixels[i]);
        const OfxRectI passBox = nonzeroBox(rgba, w, {0, 0, w, h}).value_or(OfxRectI{0, 0, 1, 1});
        picture.dataWindow = unite(picture.dataWindow, passBox, empty, passEmpty);
        // Updated after unite, which needs the state from before this pass was added.
        empty = empty && passEmpty;
    }
    return picture;
}

}  // namespace

bool isPng(const std::string& path) { return extension(path) == ".png"; }
bool isExr(const std::string& path) { return extension(path) == ".exr"; }

std::optional<OfxRectI> nonzeroBox(const float* rgba, int width, const OfxRectI& box) {
    // Starts inside out, so the first nonzero pixel sets all four edges and an untouched box is
    // recognisable at the end. The upper edges are exclusive: a lone pixel at x 5, row 3 gives {5,
    // 3, 6, 4}. NaN differs from 0 and therefore counts as content.
    OfxRectI found{box.x2, box.y2, box.x1, box.y1};
    for (int row = box.y1; row < box.y2; ++row)
        for (int x = box.x1; x < box.x2; ++x) {
            const float* p = &rgba[(static_cast<std::size_t>(row) * width + x) * 4];
            if (p[0] != 0.0f || p[1] != 0.0f || p[2] != 0.0f || p[3] != 0.0f) {
                found.x1 = std::min(found.x1, x);
                found.y1 = std::min(found.y1, row);
                found.x2 = std::max(found.x2, x + 1);
                found.y2 = std::max(found.y2, row + 1);
            }
        }
    if (found.x1 >= found.x2) return std::nullopt;
    return found;
}

// A single frame may go to a plain file name; several frames would overwrite one another there, so
// a sequence needs a place for the number.
void checkOutput(const std::string& pattern, bool sequence) {
    const std::string ext = extension(pattern);
    if (ext != ".exr" && ext != ".png") throw UsageError("output " + pattern + " must end in .exr or .png");
    if (sequence && !isSequence(pattern))
        throw UsageError("output " + pattern +
                         " needs #### (or %04d, @) for the frame number when more than one frame is rendered");
}

void writeFrame(const ImageBuffer& image, const std::string& path, const OutputFormat& format,
                const std::vector<Attribute>& attributes, const std::vector<host::PassImage>& passes) {
    const bool png = isPng(path);
    // The supplied view function applies to the sRGB view of a PNG. When it is used, filePixels
    // leaves the colour straight and unclamped so that the function sees the full range.
    const bool ownView = png && format.view == View::Srgb && format.srgbView;
    const int w = image.width(), h = image.height();
    std::vector<float> pixels = filePixels(image, png, format.view, ownView);
    std::vector<std::vector<float>> passPixels;
    if (!png)
        for (const host::PassImage& pass : passes)
            passPixels.push_back(filePixels(*pass.image, false, View::Linear, false));
    if (ownView) {
        format.srgbView(pixels.data(), pixels.size() / 4);
        // Brings the view's result back to 0..1. Every fourth value is alpha, which display has
        // already clamped.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            if (i % 4 != 3) pixels[i] = clamp01(pixels[i]);
    }
    writeWhole(path, [&](const std::string& temporary) {
        if (png)
            writePng(temporary, {pixels.data(), w, h, format.pngBits, format.view});
        else
            writeExr(temporary, exrPicture(pixels, passes, passPixels, w, h, format, image.pixelAspect), attributes);
    });
}

void writeWhole(const std::string& path, const std::function<void(const std::string& temporary)>& write) {
    const fs::path final(path);
    // Appended rather than concatenated: g++ 12 warns falsely (-Wrestrict)
    // about a literal + string in optimised builds.
    std::string hidden = ".";
    // "out/a.0001.exr" is written as "out/.a.0001.exr.partial". Staying in the same folder lets
    // the rename replace the target without copying between file systems. The temporary name has
    // lost the picture's extension, so the format must be decided from the final path.
    hidden += final.filename().string();
    hidden += ".partial";
    const fs::path temporary = final.parent_path() / hidden;
    bool ok = true;
    std::string why;
    try {
        write(temporary.string());
    } catch (const std::exception& e) {
        ok = false;
        why = e.what();
    }
    std::error_code ec;
    if (ok) {
        fs::rename(temporary, final, ec);
        if (ec) {
            ok = false;
            why = ec.message();
        }
    }
    if (!ok) {
        // The reason was copied before this call, so remove may overwrite ec; a failure to clean
        // up is not reported.
        fs::remove(temporary, ec);
        throw HostError("cannot write " + path + ": " + (why.empty() ? "unknown error" : why));
    }
}

void writeDeepFrame(const std::vector<host::PassImage>& slots, const std::string& path,
                    const std::vector<Attribute>& attributes) {
    // Slot K's colour and depths, by the names the render filled.
    std::vector<const ImageBuffer*> colours, depths;
    // Slots may come in any order: the number after the prefix decides the position, and gaps are
    // filled with null so that the test below notices a missing slot.
    for (const host::PassImage& slot : slots) {
        const bool depth = slot.name.rfind(kTorvanePassDeepDepth, 0) == 0;
        const std::string prefix = depth ? kTorvanePassDeepDepth : kTorvanePassDeepColour;
        const std::size_t k = std::stoul(slot.name.substr(prefix.size()));
        std::vector<const ImageBuffer*>& list = depth ? depths : colours;
        if (list.size() <= k) list.resize(k + 1, nullptr);
        list[k] = slot.image.get();
    }
    if (colours.empty() || colours.size() != depths.size() ||
        std::count(colours.begin(), colours.end(), nullptr) + std::count(depths.begin(), depths.end(), nullptr) > 0)
        throw HostError("cannot write " + path + ": the render did not fill its deep samples");
    const ImageBuffer& first = *colours.front();
    const int w = first.width(), h = first.height();
    const OfxRectI b = first.bounds();
    // Rows top down, as the pictures are written; a pixel's samples are the
    // slots in order up to the first that holds none.
    std::vector<unsigned> counts(static_cast<std::size_t>(w) * h, 0);
    // Counting stops at the first slot whose third depth value is not 1: flags of 1, 1, 0, 1 give
    // 2 samples.
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            unsigned n = 0;
            while (n < depths.size() && depths[n]->stored(b.x1 + x, b.y2 - 1 - row)[2] == 1.0f) ++n;
            counts[static_cast<std::size_t>(row) * w + x] = n;
        }
    // Maps a top-down pixel number back to image coordinates: at width 100, pixel 250 is column 50
    // of file row 2, so y is b.y2 - 3. Channels 0 to 3 come from the colour slot, and from 4 on
    // from the depth slot.
    const auto sample = [&](std::size_t pixel, unsigned k, int channel) {
        const int x = b.x1 + static_cast<int>(pixel % static_cast<std::size_t>(w));
        const int y = b.y2 - 1 - static_cast<int>(pixel / static_cast<std::size_t>(w));
        return channel < 4 ? colours[k]->stored(x, y)[static_cast<std::size_t>(channel)]
                           : depths[k]->stored(x, y)[static_cast<std::size_t>(channel - 4)];
    };
    // writeWhole calls the function before it returns, so the counts and the sampler captured by
    // reference are still alive.
    writeWhole(path, [&](const std::string& temporary) {
        writeDeepExr(temporary, {w, h, counts.data(), sample, static_cast<float>(first.pixelAspect)}, attributes);
    });
}

}  // namespace torvane::render
