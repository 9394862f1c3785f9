// The source reader module: every format OpenImageIO reads, cropped to the
// display window and resized for proxy renders. Built as its own shared
// object so torvane-render links OpenImageIO only when a source is read.

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "apps/render/source_module.h"

namespace {

// Copies at most whySize - 1 bytes and ends them with a zero, so a buffer of 8 gets the first 7
// characters of a longer message; a whySize of 0 leaves `why` untouched. The status comes straight
// back so that a caller can return it in one step.
int fail(int status, const std::string& text, char* why, size_t whySize) {
    if (whySize > 0) {
        const size_t n = std::min(text.size(), whySize - 1);
        std::memcpy(why, text.data(), n);
        why[n] = '\0';
    }
    return status;
}

// A file that marks no alpha channel is judged by its channel count: two means grey with alpha,
// four or more has alpha in the fourth, one or three has none. readPixels picks its alpha index by
// the same rule, so the two must change together.
bool hasAlpha(const OIIO::ImageSpec& spec) {
    return spec.alpha_channel >= 0 || spec.nchannels == 2 || spec.nchannels >= 4;
}

int readInfo(const char* path, TorvaneSourceInfo* info, char* why, size_t whySize) {
    auto in = OIIO::ImageInput::open(path);
    if (!in) return fail(TorvaneSourceUnreadable, OIIO::geterror(), why, whySize);
    const OIIO::ImageSpec& spec = in->spec();
    info->width = spec.full_width;
    info->height = spec.full_height;
    info->pixelAspect = spec.get_float_attribute("PixelAspectRatio", 1.0f);
    info->hasAlpha = hasAlpha(spec);
    // Only OpenEXR's chromaticities say what linear light the values are.
    const OIIO::ParamValue* xy = spec.find_attribute("chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8));
    // When this comes out 0 the array keeps whatever the caller had in it, so the flag must be
    // tested before the eight values are used.
    info->hasChromaticities = xy && std::strcmp(in->format_name(), "openexr") == 0;
    if (info->hasChromaticities) std::memcpy(info->chromaticities, xy->data(), sizeof info->chromaticities);
    in->close();
    return TorvaneSourceOk;
}

// Fills `info` before comparing sizes, so that a caller told TorvaneSourceOtherSize can name the
// size found. `rgba` is written in the last loop, after every step that can fail, and must hold w
// * h * 4 floats.
int readPixels(const char* path, int width, int height, int w, int h, float* rgba, TorvaneSourceInfo* info, char* why,
               size_t whySize) {
    OIIO::ImageBuf file(path);
    // Forces the whole picture into memory as float now, so a damaged file is reported here and
    // not at a later pixel access.
    if (!file.read(0, 0, true, OIIO::TypeDesc::FLOAT))
        return fail(TorvaneSourceUnreadable, file.geterror(), why, whySize);
    const OIIO::ImageSpec& spec = file.spec();
    info->width = spec.full_width;
    info->height = spec.full_height;
    info->pixelAspect = spec.get_float_attribute("PixelAspectRatio", 1.0f);
    info->hasAlpha = hasAlpha(spec);
    if (spec.full_width != width || spec.full_height != height) return TorvaneSourceOtherSize;
    // A data window smaller than the picture (an element) is black outside.
    OIIO::ImageBuf in = file;
    // The display window need not start at 0, 0, and the end of a region is exclusive: with full_x
    // 100 and width 1920 it spans 100 up to but not including 2020.
    const OIIO::ROI full(spec.full_x, spec.full_x + width, spec.full_y, spec.full_y + height, 0, 1, 0, spec.nchannels);
    if (spec.x != spec.full_x || spec.y != spec.full_y || spec.width != width || spec.height != height) {
        in = OIIO::ImageBufAlgo::crop(file, full);
        if (in.has_error()) return fail(TorvaneSourceUnreadable, in.geterror(), why, whySize);
    }
    OIIO::ImageBuf sized;
    const OIIO::ImageBuf* src = &in;
    if (w != width || h != height) {
        // Proxy renders get the source resized, as an application's proxy does.
        OIIO::ImageSpec target(w, h, spec.nchannels, OIIO::TypeDesc::FLOAT);
        // The resized picture keeps the source's corner, because get_pixels below asks for a
        // region starting at full_x, full_y whether or not a resize took place.
        target.x = target.full_x = spec.full_x;
        target.y = target.full_y = spec.full_y;
        sized.reset(target);
        if (!OIIO::ImageBufAlgo::resize(sized, in)) return TorvaneSourceResizeFailed;
        src = &sized;
    }
    const int channels = spec.nchannels;
    // The cast comes first so that the product is formed in size_t: 32768 x 16384 with 4 channels
    // is 2147483648, one more than a 32-bit int holds.
    std::vector<float> pixels(static_cast<std::size_t>(w) * h * channels);
    src->get_pixels(OIIO::ROI(spec.full_x, spec.full_x + w, spec.full_y, spec.full_y + h, 0, 1, 0, channels),
                    OIIO::TypeDesc::FLOAT, pixels.data());
    const int alpha = spec.alpha_channel >= 0 ? spec.alpha_channel : (channels == 2 ? 1 : channels >= 4 ? 3 : -1);
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
        const float* p = &pixels[i * channels];
        float* out = rgba + i * 4;
        // With one or two channels the first is repeated as grey, so the alpha of a two-channel
        // file does not end up as green.
        if (channels >= 3) {
            out[0] = p[0], out[1] = p[1], out[2] = p[2];
        } else {
            out[0] = out[1] = out[2] = p[0];
        }
        out[3] = alpha >= 0 ? p[alpha] : 1.0f;
    }
    return TorvaneSourceOk;
}

// No exception may leave the module: an allocation failure is a failed read.
template <typename F>
int guarded(F&& f, char* why, size_t whySize) {
    try {
        return f();
    } catch (const std::exception& e) {
        return fail(TorvaneSourceUnreadable, e.what(), why, whySize);
    } catch (...) {
        return fail(TorvaneSourceUnreadable, "unknown error", why, whySize);
    }
}

int info(const char* path, TorvaneSourceInfo* info, char* why, size_t whySize) {
    return guarded([&] { return readInfo(path, info, why, whySize); }, why, whySize);
}

int pixels(const char* path, int width, int height, int w, int h, float* rgba, TorvaneSourceInfo* info, char* why,
           size_t whySize) {
    return guarded([&] { return readPixels(path, width, height, w, h, rgba, info, why, whySize); }, why, whySize);
}

// The version is the one this module was built with; the loader compares it with its own before
// using the two functions.
const TorvaneSourceModule module{TORVANE_SOURCE_MODULE_VERSION, info, pixels};

}  // namespace

// C linkage and default visibility keep the plain name findable by dlsym. The table has static
// storage, so the caller must not free it.
extern "C" __attribute__((visibility("default"))) const TorvaneSourceModule* torvaneSourceModule(void) {
    return &module;
}
