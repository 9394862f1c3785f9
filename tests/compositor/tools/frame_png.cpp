// Renders one 1920 x 1080 frame with the default settings in Legacy placement
// through the frame compositor and writes it as 8-bit sRGB PNG files:
//   <prefix>.png        the flash element over black
//   <prefix>_plate.png  the flash with its light spill over a flat grey plate
//   <prefix>_detail.png 480 x 270 around the muzzle, enlarged 3x, two stops up
// Usage: torvane_frame_png [prefix] [time]   (prefix defaults to legacy_frame)
// With a time, the frame shows a single shot fired at frame 0 instead of the
// always-lit preview.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "compositor/renderer.h"

namespace {

using torvane::Pixel;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0xffffffffu) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, crc32(body.data(), body.size()) ^ 0xffffffffu);
}

// RGB rows, top row first, stored uncompressed in a zlib stream.
bool writePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
    for (int j = 0; j < height; ++j) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + static_cast<size_t>(j) * width * 3,
                   rgb.begin() + static_cast<size_t>(j + 1) * width * 3);
    }
    std::vector<uint8_t> z{0x78, 0x01};
    for (size_t pos = 0; pos < raw.size();) {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        z.push_back(pos + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521u;
        b = (b + a) % 65521u;
    }
    put32(z, (b << 16) | a);

    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

uint8_t srgb(double linear) {
    const double c = std::clamp(linear, 0.0, 1.0);
    const double v = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(v * 255.0));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string prefix = argc > 1 ? argv[1] : "legacy_frame";
    const double time = argc > 2 ? std::atof(argv[2]) : 0.0;
    torvane::Settings s;
    s.projection = 0;
    if (argc > 2) s.timing = 1;
    s.lightWrap = 0.6;  // only for the plate image; the element ignores it
    const torvane::Renderer renderer(s, time);

    std::vector<Pixel> flash(static_cast<size_t>(kWidth) * kHeight);
    std::vector<double> light(flash.size());
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int j = t; j < kHeight; j += threads) {
                for (int i = 0; i < kWidth; ++i) {
                    const size_t k = static_cast<size_t>(j) * kWidth + i;
                    flash[k] = renderer.samplePixel(i + 0.5, j + 0.5, 1.0, 1.0);
                    light[k] = renderer.illumination(i + 0.5, j + 0.5);
                }
            }
        });
    }
    for (std::thread& th : pool) th.join();

    std::vector<uint8_t> element(flash.size() * 3), plate(flash.size() * 3);
    double peak = 0.0;
    for (int j = 0; j < kHeight; ++j) {
        for (int i = 0; i < kWidth; ++i) {
            // Canonical y points up; PNG rows go down.
            const size_t k = static_cast<size_t>(j) * kWidth + i;
            const size_t o = (static_cast<size_t>(kHeight - 1 - j) * kWidth + i) * 3;
            const Pixel& p = flash[k];
            peak = std::max({peak, static_cast<double>(p.r), static_cast<double>(p.g), static_cast<double>(p.b)});
            element[o] = srgb(p.r);
            element[o + 1] = srgb(p.g);
            element[o + 2] = srgb(p.b);
            // A warm brightening of the plate by the light spill, then the flash over it.
            const double under = (1.0 - p.a) * 0.18;
            plate[o] = srgb(p.r + under * (1.0 + light[k]));
            plate[o + 1] = srgb(p.g + under * (1.0 + 0.8 * light[k]));
            plate[o + 2] = srgb(p.b + under * (1.0 + 0.6 * light[k]));
        }
    }
    // Enlarged view of the muzzle region, brighter so faint smoke and small sparks show.
    constexpr int zoom = 3, cropW = 480, cropH = 270;
    const int x0 = static_cast<int>(s.center.x) - 120, y0 = static_cast<int>(s.center.y) - cropH / 2;
    std::vector<uint8_t> detail(static_cast<size_t>(cropW) * zoom * cropH * zoom * 3);
    for (int j = 0; j < cropH * zoom; ++j) {
        for (int i = 0; i < cropW * zoom; ++i) {
            const int sx = std::clamp(x0 + i / zoom, 0, kWidth - 1);
            const int sy = std::clamp(y0 + cropH - 1 - j / zoom, 0, kHeight - 1);
            const Pixel& p = flash[static_cast<size_t>(sy) * kWidth + sx];
            const size_t o = (static_cast<size_t>(j) * cropW * zoom + i) * 3;
            detail[o] = srgb(4.0 * p.r);
            detail[o + 1] = srgb(4.0 * p.g);
            detail[o + 2] = srgb(4.0 * p.b);
        }
    }
    std::printf("layers %zu, peak colour %.3f\n", renderer.layers().size(), peak);
    if (!writePng(prefix + ".png", element, kWidth, kHeight) ||
        !writePng(prefix + "_plate.png", plate, kWidth, kHeight) ||
        !writePng(prefix + "_detail.png", detail, cropW * zoom, cropH * zoom)) {
        std::fprintf(stderr, "cannot write %s.png\n", prefix.c_str());
        return 1;
    }
    return 0;
}
