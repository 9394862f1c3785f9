#include "apps/render/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace torvane::render {

namespace {

// The rounding of the files written before: 8-bit rounds half away from
// zero, 16-bit adds a half and truncates, both in float.
std::uint8_t eightBit(float v) { return static_cast<std::uint8_t>(std::round(v * 255.0f)); }
std::uint16_t sixteenBit(float v) { return static_cast<std::uint16_t>(v * 65535.0f + 0.5f); }

// PNG rows: big-endian samples.
std::vector<png_byte> samples(const PngPicture& p) {
    const std::size_t n = static_cast<std::size_t>(p.width) * p.height * 4;
    std::vector<png_byte> out(n * (p.bits == 8 ? 1 : 2));
    for (std::size_t i = 0; i < n; ++i) {
        if (p.bits == 8) {
            out[i] = eightBit(p.rgba[i]);
        } else {
            const std::uint16_t s = sixteenBit(p.rgba[i]);
            out[2 * i] = static_cast<png_byte>(s >> 8);
            out[2 * i + 1] = static_cast<png_byte>(s & 0xff);
        }
    }
    return out;
}

struct Failure {
    char text[256] = "";
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    std::snprintf(failure->text, sizeof failure->text, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so nothing with a destructor lives in
// here: the caller owns the file, the rows and the message.
bool encode(std::FILE* file, const PngPicture& p, png_bytep* rows, Failure& failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onError, onWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), p.bits,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The colour chunks and the colour-space text the files written before carry.
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<png_charp>("oiio:ColorSpace");
    if (p.view == View::Srgb) {
        png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_ABSOLUTE);
        text.text = const_cast<png_charp>("sRGB");
    } else {
        png_set_gAMA(png, info, 1.0);
        text.text = const_cast<png_charp>("Linear");
    }
    png_set_oFFs(png, info, 0, 0, PNG_OFFSET_PIXEL);
    // zlib's default level and strategy (libpng's own default filters), so
    // a frame compresses to the same bytes as before.
    png_set_compression_level(png, 6);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_text(png, info, &text, 1);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void writePng(const std::string& file, const PngPicture& picture) {
    std::vector<png_byte> data = samples(picture);
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 4 * (picture.bits == 8 ? 1 : 2);
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = data.data() + y * rowBytes;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) throw std::runtime_error(std::strerror(errno));
    Failure failure;
    const bool encoded = encode(f, picture, rows.data(), failure);
    const int written = std::ferror(f) ? (errno ? errno : EIO) : 0;
    const bool closed = std::fclose(f) == 0;
    if (!encoded) throw std::runtime_error(failure.text[0] ? failure.text : "the PNG encoder failed");
    if (written) throw std::runtime_error(std::strerror(written));
    if (!closed) throw std::runtime_error(std::strerror(errno));
}

}  // namespace torvane::render
