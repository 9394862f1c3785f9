// Whole-frame fingerprints of the compositor in its main configurations. The
// golden hashes pin the exact output, every bit of every Pixel and of the
// light spill, so that a speed-up that changes a single rounding shows up
// here. Update them only for a change that is meant to alter the image.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "compositor/renderer.h"
#include "model/pixel.h"
#include "model/settings.h"

namespace torvane {
namespace {

// 64-bit FNV-1a over raw bytes.
struct Fnv1a {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void add(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 0x100000001b3ull;
        }
    }
};

// The part of the canonical frame a 96 x 54 test frame covers: its lower
// left corner and the canonical size of one output pixel.
struct Window {
    double left;
    double bottom;
    double step;
};
constexpr Window kWhole{0.0, 0.0, 20.0};         // the whole 1920 x 1080 frame
constexpr Window kFlame{940.0, 440.0, 3.5};      // close on the default flame
constexpr Window kMuzzle{950.0, 500.0, 1.0};     // one canonical pixel each, at the muzzle

// A 96 x 54 frame over the window, every pixel sampled as the host would.
std::uint64_t frameHash(const Settings& settings, double time, const Window& window) {
    constexpr int width = 96;
    constexpr int height = 54;
    const double step = window.step;
    const Renderer renderer(settings, time);
    Fnv1a hash;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const double x = window.left + (i + 0.5) * step;
            const double y = window.bottom + (j + 0.5) * step;
            const Pixel p = renderer.samplePixel(x, y, step, step);
            const float channels[4] = {p.r, p.g, p.b, p.a};
            hash.add(channels, sizeof channels);
            const double light = renderer.illumination(x, y);
            hash.add(&light, sizeof light);
        }
    }
    return hash.h;
}

struct FrameCase {
    const char* name;
    double time;
    void (*configure)(Settings&);
    std::uint64_t golden;
    Window window = kWhole;
};

Settings base() {
    Settings s;
    s.pixelFootprint = 20.0;
    return s;
}

const FrameCase kCases[] = {
    {"legacy", 0.0, [](Settings& s) { s.projection = 0; }, 0x65afbb947b3756a8ull},
    {"perspectiveDetailed", 0.0, [](Settings&) {}, 0xb1797ff4650590f5ull},
    {"perspectiveClassic", 0.0, [](Settings& s) { s.renderStyle = 0; }, 0x8d192ab658ec3fdbull},
    {"orthographic", 0.0, [](Settings& s) { s.projection = 1; }, 0xe5a5d5f995c6a6f5ull},
    {"repeatedFrame0", 0.0, [](Settings& s) { s.timing = 2; }, 0x8527a66c8c9cf728ull},
    {"repeatedFrame5", 5.0, [](Settings& s) { s.timing = 2; }, 0xd76b519e14af0b8cull},
    {"repeatedFrame13", 13.0, [](Settings& s) { s.timing = 2; }, 0xc6fd89672aa70b55ull},
    {"repeatedLegacy", 7.0,
     [](Settings& s) {
         s.timing = 2;
         s.projection = 0;
     },
     0x3bcfd5a0b5b55c2aull},
    {"repeatedClassic", 4.0,
     [](Settings& s) {
         s.timing = 2;
         s.renderStyle = 0;
     },
     0x958ebbffb3e78f7full},
    {"highQuality", 0.0,
     [](Settings& s) {
         s.quality = 2;
         s.temporalQuality = 2;
         s.edgeQuality = 1;
     },
     0x0833ecc022671d27ull},
    {"singleShotSmokeSparks", 3.0,
     [](Settings& s) {
         s.timing = 1;
         s.smoke = 0.8;
         s.sparks = 0.9;
         s.smokeBillow = 0.6;
         s.smokeErosion = 0.5;
     },
     0xddf00a970124f057ull},
    {"singleShotLegacySmoke", 4.0,
     [](Settings& s) {
         s.timing = 1;
         s.projection = 0;
         s.smoke = 0.8;
         s.sparks = 0.9;
     },
     0x6e8c5181c486dfc1ull},
    {"flameLegacy", 0.0, [](Settings& s) { s.projection = 0; }, 0x22c3c977b2c85764ull, kFlame},
    {"flameDetailed", 0.0, [](Settings&) {}, 0xc177eb48562445a4ull, kFlame},
    {"flameClassic", 0.0, [](Settings& s) { s.renderStyle = 0; }, 0x686937a311da848eull, kFlame},
    {"flameOrthographic", 0.0, [](Settings& s) { s.projection = 1; }, 0xb7406b0e8590b3b9ull, kFlame},
    {"flameRepeatedFrame0", 0.0, [](Settings& s) { s.timing = 2; }, 0x7e0255233b80a37eull, kFlame},
    {"flameHighQuality", 0.0, [](Settings& s) { s.quality = 2; }, 0x41083c7eeacbcbc3ull, kFlame},
    {"flameSmokeSparks", 3.0,
     [](Settings& s) {
         s.timing = 1;
         s.smoke = 0.8;
         s.sparks = 0.9;
         s.smokeBillow = 0.6;
         s.smokeErosion = 0.5;
     },
     0x1fa1da1c1d77b13eull, kFlame},
    {"flameLegacySmoke", 4.0,
     [](Settings& s) {
         s.timing = 1;
         s.projection = 0;
         s.smoke = 0.8;
         s.sparks = 0.9;
     },
     0xb85ff34a6c069e86ull, kFlame},
    {"muzzleDetailed", 0.0, [](Settings& s) { s.pixelFootprint = 1.0; }, 0xcb1a430dde847c97ull, kMuzzle},
    {"muzzleClassic", 0.0,
     [](Settings& s) {
         s.pixelFootprint = 1.0;
         s.renderStyle = 0;
     },
     0xe00d16efa0b88006ull, kMuzzle},
};

// One test per configuration, so the frames render in parallel under ctest.
class FrameHash : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameHash, FrameKeepsItsExactBits) {
    const FrameCase& c = GetParam();
    Settings s = base();
    c.configure(s);
    const std::uint64_t h = frameHash(s, c.time, c.window);
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(h));
    EXPECT_EQ(h, c.golden) << c.name << " hashes to " << text;
}

INSTANTIATE_TEST_SUITE_P(Configurations, FrameHash, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvane
