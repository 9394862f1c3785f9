// legacy_frame [out.ppm] [width height [time]]: the default preview shot in
// "Legacy placement" (or, given a time in host frames, a single shot fired at
// frame 0 seen at that time), sampled once per pixel at its canonical centre, tone-mapped over
// a dark background and written as a binary PPM (top row first).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/event.h"
#include "model/settings.h"
#include "model/timing.h"
#include "render/instant_renderer.h"

using namespace torvane;

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "legacy_frame.ppm";
    const int width = argc > 3 ? std::atoi(argv[2]) : 480;
    const int height = argc > 3 ? std::atoi(argv[3]) : 270;
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        std::fprintf(stderr, "legacy_frame: image size must be 1..8192 pixels\n");
        return 2;
    }

    Settings settings;
    settings.projection = 0;
    const double scaleX = width / settings.projectExtent.width;
    const double scaleY = height / settings.projectExtent.height;
    settings.pixelFootprint = std::max(1.0 / scaleX, 1.0 / scaleY);

    double time = 0.0;
    if (argc > 4) {
        settings.timing = 1;
        time = std::atof(argv[4]);
    }
    const Event shotEvent = event(settings, time);

    const InstantRenderer shot(settings, shotEvent);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    const double background = 0.02;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const Pixel p = shot.sample((i + 0.5) / scaleX, (j + 0.5) / scaleY);
            const double c[3] = {p.r + (1.0 - p.a) * background, p.g + (1.0 - p.a) * background,
                                 p.b + (1.0 - p.a) * background};
            const std::size_t row = static_cast<std::size_t>(height - 1 - j);
            for (int k = 0; k < 3; ++k) {
                const double mapped = std::pow(c[k] / (1.0 + c[k]), 1.0 / 2.2);
                rgb[(row * width + i) * 3 + k] = static_cast<unsigned char>(std::clamp(mapped, 0.0, 1.0) * 255.0 + 0.5);
            }
        }
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "legacy_frame: cannot write %s\n", path.c_str());
        return 1;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
