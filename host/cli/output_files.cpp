/*
 * Turns a rendered image into an EXR or PNG file, chosen by the extension of its path. writeFrame
 * copies the image into a float array with the top row first, settling alpha and, for PNG, the
 * display colour on the way. It then gives writeWhole a callback that encodes the array into a
 * hidden temporary file, which takes the final name only once complete. checkOutput applies the
 * same extension test to a pattern, so it can be refused before rendering.
 */
#include "host/cli/output_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "host/cli/exr_writer.h"
#include "host/cli/frame_pattern.h"
#include "host/cli/frame_region.h"
#include "host/cli/png_writer.h"
#include "host/cli/usage_error.h"
#include "host/host_error.h"

namespace torvane::render {

namespace fs = std::filesystem;
using host::HostError;
using host::ImageBuffer;

namespace {

std::string extension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    // Lower case makes .EXR and .exr the same. The unsigned char parameter matters, since tolower
    // is undefined for negative values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

float srgb(float linear) {
    // Infinities become 0 just as NaN does, not 1; finite values are clamped to 0..1 before the
    // curve. Linear 0.5 comes out near 0.735.
    const double c = std::isfinite(linear) ? std::fmin(std::fmax(static_cast<double>(linear), 0.0), 1.0) : 0.0;
    return static_cast<float>(c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055);
}

float clamp01(float v) { return std::fmin(std::fmax(std::isfinite(v) ? v : 0.0f, 0.0f), 1.0f); }

// PNG holds unassociated alpha and display-referred colour. A view of its
// own (`converted`) is applied afterwards to the unassociated colour.
host::Rgba display(host::Rgba v, View view, bool converted) {
    const float a = std::isfinite(v[3]) ? std::fmin(std::fmax(v[3], 0.0f), 1.0f) : 0.0f;
    for (int c = 0; c < 3; ++c) {
        // Colour arrives premultiplied: 0.2 at alpha 0.5 becomes 0.4. At an alpha of 1e-6 or less
        // it is set to black, which avoids dividing by almost nothing.
        const float straight = a > 1e-6f ? v[c] / a : 0.0f;
        v[c] = converted ? straight : view == View::Srgb ? srgb(straight) : clamp01(straight);
    }
    v[3] = a;
    return v;
}

}  // namespace

bool isPng(const std::string& path) { return extension(path) == ".png"; }
bool isExr(const std::string& path) { return extension(path) == ".exr"; }

std::optional<OfxRectI> nonzeroBox(const float* rgba, int width, const OfxRectI& box) {
    // Starts inside out, so the first nonzero pixel sets all four sides. The far sides are
    // exclusive: a lone pixel at column 3, row 5 gives 3, 5, 4, 6.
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
    // Testing x is enough, because the x and y sides are updated together.
    if (found.x1 >= found.x2) return std::nullopt;
    return found;
}

void checkOutput(const std::string& pattern, bool sequence) {
    const std::string ext = extension(pattern);
    if (ext != ".exr" && ext != ".png") throw UsageError("output " + pattern + " must end in .exr or .png");
    if (sequence && !isSequence(pattern))
        throw UsageError("output " + pattern +
                         " needs #### (or %04d, @) for the frame number when more than one frame is rendered");
}

void writeFrame(const ImageBuffer& image, const std::string& path, const OutputFormat& format,
                const std::vector<Attribute>& attributes) {
    const bool png = isPng(path);
    // True when the colour config's own view replaces the built-in curve; display then leaves the
    // colour linear and unclamped for it.
    const bool ownView = png && format.view == View::Srgb && format.srgbView;
    const int w = image.width(), h = image.height();
    const OfxRectI b = image.bounds();
    std::vector<float> pixels(static_cast<std::size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row) {
        // Image rows count upwards from the bottom: with bounds 0 to 1080, file row 0 reads y
        // 1079.
        const int y = b.y2 - 1 - row;  // pictures are written upright
        float* out = &pixels[static_cast<std::size_t>(row) * w * 4];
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
        // PNG output and images of other depths go pixel by pixel, through premultiplied.
        for (int x = 0; x < w; ++x) {
            host::Rgba v = image.premultiplied(b.x1 + x, y);
            if (png) v = display(v, format.view, ownView);
            std::copy(v.begin(), v.end(), out + static_cast<std::size_t>(x) * 4);
        }
    }
    if (ownView) {
        // Converts the whole picture in place; the count is in pixels, hence the division by 4.
        format.srgbView(pixels.data(), pixels.size() / 4);
        // The conversion may leave 0..1, so colour is clamped again. Each fourth value is alpha,
        // which display has already limited.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            if (i % 4 != 3) pixels[i] = clamp01(pixels[i]);
    }
    const auto write = [&](const std::string& temporary) {
        if (png) {
            writePng(temporary, {pixels.data(), w, h, format.pngBits, format.view});
            return;
        }
        ExrPicture picture;
        picture.rgba = pixels.data();
        picture.width = w;
        picture.height = h;
        picture.half = format.half;
        picture.pixelAspect = static_cast<float>(image.pixelAspect);
        if (format.region) {
            // A region's file holds the region, and what the frame joined from it needs.
            picture.dataWindow = fileRows(*format.region, h);
            // Stays without a value when the region is entirely zero; the data window still covers
            // the whole region.
            picture.regionNonzero = nonzeroBox(pixels.data(), w, picture.dataWindow);
        } else {
            // File rows run top down; a data window cannot be empty: one black pixel when all are zero.
            picture.dataWindow = nonzeroBox(pixels.data(), w, {0, 0, w, h}).value_or(OfxRectI{0, 0, 1, 1});
        }
        writeExr(temporary, picture, attributes);
    };
    writeWhole(path, write);
}

void writeWhole(const std::string& path, const std::function<void(const std::string& temporary)>& write) {
    const fs::path final(path);
    // Appended rather than concatenated: g++ 12 warns falsely (-Wrestrict)
    // about a literal + string in optimised builds.
    std::string hidden = ".";
    hidden += final.filename().string();
    hidden += ".partial";
    // The temporary sits in the final file's folder, so the rename stays on one file system:
    // out/a.exr is first written as out/.a.exr.partial.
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
        // Replaces an earlier file of that name; until this succeeds, the earlier file stays as it
        // was.
        fs::rename(temporary, final, ec);
        if (ec) {
            ok = false;
            why = ec.message();
        }
    }
    if (!ok) {
        // The cause is already in why, so ec can be reused and a failed removal ignored.
        fs::remove(temporary, ec);
        throw HostError("cannot write " + path + ": " + (why.empty() ? "unknown error" : why));
    }
}

}  // namespace torvane::render
