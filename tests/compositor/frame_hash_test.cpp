// Whole frames of the compositor in its main configurations, pinned bit for
// bit against one small EXR reference each in tests/compositor/golden/, so
// that a speed-up that changes a single rounding shows up here.
//
// Each reference holds the frame's pixels as float channels R, G, B, A and
// the light spill of each pixel, a double, as two uint32 channels
// "light.hi" and "light.lo" (its high and low words), so nothing is rounded.
// Rows are stored top down, the frame's top row first, so the file reads as
// a picture. The table's hash of each frame is a second check: it must also
// match the reference as read back, so a reference that was rewritten
// without meaning to fails too.
//
// On a mismatch the test writes the new frame and a difference image to
// golden-failures/ in the build tree. When a change is meant to alter the
// image, rewrite the references and the hashes with
//     TORVANE_UPDATE_GOLDEN=1 ctest --test-dir build -R FrameHash
// which writes the new files and prints each configuration's new hash to
// paste into the table; then look at the frames before committing them.

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/pixel.h"
#include "compositor/renderer.h"
#include "model/settings.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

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

// The part of the canonical frame a test frame covers: its lower left
// corner, the canonical size of one output pixel and the frame's size.
struct Window {
    double left;
    double bottom;
    double step;
    int columns = 96;
    int rows = 54;
};
constexpr Window kWhole{0.0, 0.0, 20.0};       // the whole 1920 x 1080 frame
constexpr Window kFlame{940.0, 440.0, 3.5};    // close on the default flame
constexpr Window kMuzzle{950.0, 500.0, 1.0};   // one canonical pixel each, at the muzzle
constexpr Window kPlume{700.0, 300.0, 8.0};    // the flame, its smoke and the edges of both
constexpr Window kCorner{1500.0, 700.0, 4.5};  // off the shot: mostly empty, partly reached
// Coarse frames over the same areas, for the costliest configurations.
constexpr Window kWholeCoarse{0.0, 0.0, 60.0, 32, 18};
constexpr Window kPlumeCoarse{700.0, 300.0, 24.0, 32, 18};
constexpr Window kFlameCoarse{940.0, 440.0, 14.0, 24, 14};
constexpr Window kMuzzleCoarse{950.0, 500.0, 4.0, 24, 14};

// One pixel as the reference file stores it, in the channel order of the file.
struct StoredPixel {
    float r, g, b, a;
    std::uint32_t lightHi, lightLo;
};
static_assert(sizeof(StoredPixel) == 24);

double light(const StoredPixel& p) { return std::bit_cast<double>((std::uint64_t{p.lightHi} << 32) | p.lightLo); }

// A frame, top row first, with its width and height.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<StoredPixel> pixels;
};

// A frame over the window, every pixel sampled as the host would.
Frame renderFrame(const Settings& settings, double time, const Window& window) {
    Frame frame{window.columns, window.rows, {}};
    frame.pixels.resize(std::size_t(frame.width) * frame.height);
    const double step = window.step;
    const Renderer renderer(settings, time);
    for (int j = 0; j < frame.height; ++j) {
        for (int i = 0; i < frame.width; ++i) {
            const double x = window.left + (i + 0.5) * step;
            const double y = window.bottom + (j + 0.5) * step;
            const Pixel p = renderer.samplePixel(x, y, step, step);
            const auto bits = std::bit_cast<std::uint64_t>(renderer.illumination(x, y));
            frame.pixels[std::size_t(frame.height - 1 - j) * frame.width + i] = {
                p.r, p.g, p.b, p.a, std::uint32_t(bits >> 32), std::uint32_t(bits)};
        }
    }
    return frame;
}

// The fingerprint of a frame: every Pixel's four floats and then its light,
// bottom row first, as the frames were first pinned.
std::uint64_t frameHash(const Frame& frame) {
    Fnv1a hash;
    for (int j = frame.height - 1; j >= 0; --j) {
        for (int i = 0; i < frame.width; ++i) {
            const StoredPixel& p = frame.pixels[std::size_t(j) * frame.width + i];
            const float channels[4] = {p.r, p.g, p.b, p.a};
            hash.add(channels, sizeof channels);
            const double l = light(p);
            hash.add(&l, sizeof l);
        }
    }
    return hash.h;
}

std::string hashText(std::uint64_t h) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(h));
    return text;
}

// Writes the frame as a reference file; returns an error text or "".
std::string writeFrame(const fs::path& path, const Frame& frame) {
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    auto out = OIIO::ImageOutput::create(path.string());
    if (!out) return "cannot create " + path.string() + ": " + OIIO::geterror();
    OIIO::ImageSpec spec(frame.width, frame.height, 6, OIIO::TypeDesc::FLOAT);
    spec.channelnames = {"R", "G", "B", "A", "light.hi", "light.lo"};
    spec.channelformats = {OIIO::TypeDesc::FLOAT, OIIO::TypeDesc::FLOAT,  OIIO::TypeDesc::FLOAT,
                           OIIO::TypeDesc::FLOAT, OIIO::TypeDesc::UINT32, OIIO::TypeDesc::UINT32};
    spec.alpha_channel = 3;
    spec.attribute("compression", "zip");
    // No wall-clock stamp: rewriting an unchanged reference leaves its bytes alone.
    spec.attribute("DateTime", "");
    if (!out->open(path.string(), spec) || !out->write_image(OIIO::TypeDesc::UNKNOWN, frame.pixels.data()) ||
        !out->close())
        return "cannot write " + path.string() + ": " + out->geterror();
    return "";
}

// Writes a difference image, five float channels, for a person to look at.
std::string writeDifference(const fs::path& path, int width, int height, const std::vector<float>& image) {
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    auto out = OIIO::ImageOutput::create(path.string());
    if (!out) return "cannot create " + path.string() + ": " + OIIO::geterror();
    OIIO::ImageSpec spec(width, height, 5, OIIO::TypeDesc::FLOAT);
    spec.channelnames = {"R", "G", "B", "A", "light"};
    spec.alpha_channel = 3;
    if (!out->open(path.string(), spec) || !out->write_image(OIIO::TypeDesc::FLOAT, image.data()) || !out->close())
        return "cannot write " + path.string() + ": " + out->geterror();
    return "";
}

// Reads a reference file; returns an error text or "".
std::string readFrame(const fs::path& path, Frame& frame) {
    auto in = OIIO::ImageInput::open(path.string());
    if (!in) return "cannot open " + path.string() + ": " + OIIO::geterror();
    const OIIO::ImageSpec& spec = in->spec();
    const std::vector<std::string> names{"R", "G", "B", "A", "light.hi", "light.lo"};
    if (spec.nchannels != 6 || spec.channelnames != names || spec.channelformat(0) != OIIO::TypeDesc::FLOAT ||
        spec.channelformat(4) != OIIO::TypeDesc::UINT32)
        return path.string() + " does not hold the channels R, G, B, A (float), light.hi, light.lo (uint32)";
    frame.width = spec.width;
    frame.height = spec.height;
    const std::size_t count = std::size_t(frame.width) * frame.height;
    frame.pixels.assign(count, {});
    std::vector<float> rgba(count * 4);
    std::vector<std::uint32_t> words(count * 2);
    if (!in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, rgba.data()) ||
        !in->read_image(0, 0, 4, 6, OIIO::TypeDesc::UINT32, words.data()))
        return "cannot read " + path.string() + ": " + in->geterror();
    for (std::size_t k = 0; k < count; ++k)
        frame.pixels[k] = {rgba[4 * k],     rgba[4 * k + 1], rgba[4 * k + 2],
                           rgba[4 * k + 3], words[2 * k],    words[2 * k + 1]};
    return "";
}

bool sameBits(const StoredPixel& a, const StoredPixel& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Where two frames of one size differ, and by how much at most. A pair that
// differs only in bits (a NaN's payload, the sign of zero) counts as differing
// with a difference of zero.
struct Difference {
    std::size_t pixels = 0;
    double largest = 0.0;
    std::string channel;
    int x = 0;
    int y = 0;
    std::vector<float> image;  // |new - reference| in R, G, B, A and light, top row first
};

Difference compare(const Frame& fresh, const Frame& reference) {
    Difference d;
    d.image.assign(fresh.pixels.size() * 5, 0.0f);
    const char* names[5] = {"R", "G", "B", "A", "light"};
    bool any = false;
    for (std::size_t k = 0; k < fresh.pixels.size(); ++k) {
        const StoredPixel& f = fresh.pixels[k];
        const StoredPixel& r = reference.pixels[k];
        if (sameBits(f, r)) continue;
        ++d.pixels;
        const double deltas[5] = {std::fabs(double(f.r) - r.r), std::fabs(double(f.g) - r.g),
                                  std::fabs(double(f.b) - r.b), std::fabs(double(f.a) - r.a),
                                  std::fabs(light(f) - light(r))};
        for (int c = 0; c < 5; ++c) {
            d.image[5 * k + c] = float(deltas[c]);
            const double delta = std::isnan(deltas[c]) ? INFINITY : deltas[c];
            if (!any || delta > d.largest) {
                any = true;
                d.largest = delta;
                d.channel = names[c];
                d.x = int(k % fresh.width);
                d.y = int(k / fresh.width);
            }
        }
    }
    return d;
}

fs::path referencePath(const std::string& name) { return fs::path(TORVANE_GOLDEN_DIR) / (name + ".exr"); }

bool updating() {
    const char* value = std::getenv("TORVANE_UPDATE_GOLDEN");
    return value && std::string(value) == "1";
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
    // Repeated shots late in a burst, billowing smoke, sparks and every
    // quality: the configurations where per-shot bounds and skipped work
    // decide most of the frame.
    {"billowBurst", 9.0,
     [](Settings& s) {
         s.timing = 2;
         s.smokeBillow = 0.65;
     },
     0x7b47a692400459e5ull, kWholeCoarse},
    {"billowBurstPlume", 9.0,
     [](Settings& s) {
         s.timing = 2;
         s.smokeBillow = 0.65;
     },
     0xde22a12f9fb696eeull, kPlumeCoarse},
    {"burst", 2.5,
     [](Settings& s) {
         s.timing = 2;
         s.sparks = 0.8;
         s.smoke = 0.8;
     },
     0x1aff4f957000cb59ull},
    {"burstPlume", 2.5,
     [](Settings& s) {
         s.timing = 2;
         s.sparks = 0.8;
         s.smoke = 0.8;
     },
     0x25a56785a6edf1bcull, kPlume},
    {"burstFlame", 2.5,
     [](Settings& s) {
         s.timing = 2;
         s.sparks = 0.8;
         s.smoke = 0.8;
     },
     0x8f10d3d2eaa625caull, kFlameCoarse},
    {"burstCorner", 2.5,
     [](Settings& s) {
         s.timing = 2;
         s.sparks = 0.8;
         s.smoke = 0.8;
     },
     0x0f6aae224d811b25ull, kCorner},
    {"burstClassic", 2.5,
     [](Settings& s) {
         s.timing = 2;
         s.renderStyle = 0;
         s.sparks = 0.8;
         s.smoke = 0.8;
     },
     0x49432fc00efb580bull, kPlume},
    {"burstOrthographic", 9.0,
     [](Settings& s) {
         s.timing = 2;
         s.projection = 1;
         s.smokeBillow = 0.65;
         s.sparks = 0.8;
     },
     0x2f11fc0ec12d53deull, kPlumeCoarse},
    {"burstLegacy", 9.0,
     [](Settings& s) {
         s.timing = 2;
         s.projection = 0;
         s.sparks = 0.8;
         s.smoke = 0.8;
     },
     0xcf24df90aad22616ull, kPlume},
    {"burstMuzzle", 2.5,
     [](Settings& s) {
         s.timing = 2;
         s.sparks = 0.8;
         s.smoke = 0.8;
         s.pixelFootprint = 1.0;
     },
     0x55b3ed59ce0cfab6ull, kMuzzleCoarse},
    {"draftBillow", 6.0,
     [](Settings& s) {
         s.timing = 2;
         s.quality = 0;
         s.temporalQuality = 0;
         s.smokeBillow = 0.8;
         s.smokeErosion = 0.4;
     },
     0x26f0b5ac700f88a2ull, kPlumeCoarse},
    {"heroSmoke", 2.0,
     [](Settings& s) {
         s.timing = 2;
         s.quality = 3;
         s.smoke = 0.8;
         s.sparks = 0.8;
     },
     0x140d6f81c0e057cbull, kFlameCoarse},
    {"highClassicSmoke", 3.0,
     [](Settings& s) {
         s.timing = 1;
         s.quality = 2;
         s.renderStyle = 0;
         s.smoke = 0.8;
         s.sparks = 0.9;
     },
     0xd952b2eac1b3b281ull, kPlume},
    {"unlitSmoke", 5.0,
     [](Settings& s) {
         s.timing = 2;
         s.smoke = 0.8;
         s.smokeBillow = 0.7;
         s.smokeShadow = 0.0;
         s.smokeDetail = 0.0;
         s.smokeErosion = 0.9;
     },
     0x7ec07c9ff8cc1dcbull, kPlumeCoarse},
    {"darkSmokeBounce", 5.0,
     [](Settings& s) {
         s.timing = 2;
         s.smoke = 0.8;
         s.smokeBillow = 0.7;
         s.smokeBrightness = 0.0;
         s.plumeBounce = 0.6;
     },
     0xbb6d4d1b2b80a9bbull, kPlumeCoarse},
    {"windCurl", 7.0,
     [](Settings& s) {
         s.timing = 2;
         s.smoke = 0.9;
         s.smokeBillow = 1.0;
         s.smokeCurl = 2.5;
         s.windX = 300.0;
         s.windY = -120.0;
         s.windZ = 200.0;
     },
     0xfe545c5e7e69f655ull, kPlumeCoarse},
    {"sparkShower", 1.5,
     [](Settings& s) {
         s.timing = 1;
         s.sparks = 1.0;
         s.sparkCount = 64.0;
         s.sparkSize = 3.0;
         s.smoke = 0.0;
     },
     0x002adde0eee78124ull, kPlume},
    {"wideGlow", 0.0,
     [](Settings& s) {
         s.glow = 1.0;
         s.glowRadius = 1.5;
     },
     0x661aa307f266307aull},
    {"noGlowSpill", 5.0,
     [](Settings& s) {
         s.timing = 2;
         s.glow = 0.0;
         s.lightWrap = 0.8;
         s.smoke = 0.6;
     },
     0x1d7c9beb2b0adc88ull, kPlume},
    {"spillBurst", 2.5,
     [](Settings& s) {
         s.timing = 2;
         s.lightWrap = 1.0;
         s.sparks = 0.8;
     },
     0x9b0511d544530ff6ull},
    {"turnedPose", 2.0,
     [](Settings& s) {
         s.timing = 2;
         s.rotationX = 30.0;
         s.rotationY = 60.0;
         s.rotationZ = 25.0;
         s.smoke = 0.8;
         s.sparks = 0.8;
         s.smokeBillow = 0.65;
     },
     0xb9bf8d18b4474f65ull, kPlumeCoarse},
    {"towardCamera", 1.0,
     [](Settings& s) {
         s.timing = 2;
         s.rotationY = -90.0;
         s.positionZ = -1750.0;
         s.size = 400.0;
         s.smoke = 0.8;
         s.sparks = 0.8;
     },
     0xfe967ff88f956b5bull, kWholeCoarse},
    {"throughNearPlane", 1.0,
     [](Settings& s) {
         s.timing = 2;
         s.rotationY = -80.0;
         s.positionZ = -1980.0;
         s.nearClip = 5.0;
         s.size = 300.0;
         s.smoke = 0.8;
         s.smokeBillow = 0.65;
     },
     0xf6f65f23642a1f26ull, kWholeCoarse},
    {"frameEdge", 4.0,
     [](Settings& s) {
         s.timing = 2;
         s.center = {1850.0, 1000.0};
         s.rotationZ = 40.0;
         s.smoke = 0.8;
         s.sparks = 0.8;
         s.smokeBillow = 0.65;
     },
     0xd5ce36e2e22b53efull},
    {"lensShifted", 3.0,
     [](Settings& s) {
         s.timing = 2;
         s.focalLength = 18.0;
         s.lensShiftX = 0.2;
         s.lensShiftY = -0.1;
         s.positionX = 300.0;
         s.smoke = 0.6;
         s.smokeBillow = 0.65;
     },
     0x78a8d7598596ac03ull},
    {"sweptBurst", 3.0,
     [](Settings& s) {
         s.timing = 2;
         s.velocityX = 3000.0;
         s.spinVelocity = 400.0;
         s.sparks = 0.8;
         s.smoke = 0.6;
         s.edgeQuality = 2;
     },
     0x88f409da4499c86cull, kPlumeCoarse},
    {"manyJets", 0.0,
     [](Settings& s) {
         s.jetCount = 8.0;
         s.jets = 2.0;
         s.jetLength = 1.6;
         s.jetRotation = 45.0;
         s.flameStretch = 0.8;
         s.intensity = 2.5;
         s.exposure = 1.5;
         s.opacity = 0.7;
     },
     0x6945d9a20bf14a80ull, kFlame},
    {"bareFlame", 0.0,
     [](Settings& s) {
         s.coreSize = 0.0;
         s.turbulence = 0.0;
         s.rollup = 0.0;
         s.jets = 0.0;
         s.jetLength = 0.0;
         s.glow = 0.0;
     },
     0x603a47360cf13442ull, kFlame},
    {"bareClassic", 0.0,
     [](Settings& s) {
         s.renderStyle = 0;
         s.coreSize = 0.0;
         s.turbulence = 0.0;
         s.rollup = 0.0;
         s.jets = 0.0;
     },
     0x0064765e483f6130ull, kFlame},
};

// One test per configuration, so the frames render in parallel under ctest.
class FrameHash : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameHash, FrameKeepsItsExactBits) {
    const FrameCase& c = GetParam();
    Settings s = base();
    c.configure(s);
    const Frame fresh = renderFrame(s, c.time, c.window);
    const fs::path path = referencePath(c.name);

    if (updating()) {
        const std::string error = writeFrame(path, fresh);
        ASSERT_EQ(error, "");
        std::printf("%s: wrote %s, hash %s\n", c.name, path.string().c_str(), hashText(frameHash(fresh)).c_str());
        return;
    }

    ASSERT_TRUE(fs::exists(path)) << c.name << ": no reference " << path.string()
                                  << "; create it with TORVANE_UPDATE_GOLDEN=1 ctest --test-dir build -R 'FrameHash.*/"
                                  << c.name << "( |$)'";
    Frame reference;
    const std::string error = readFrame(path, reference);
    ASSERT_EQ(error, "") << c.name;
    EXPECT_EQ(frameHash(reference), c.golden)
        << c.name << ": the reference file hashes to " << hashText(frameHash(reference)) << ", not to the table's hash";
    ASSERT_EQ(reference.width, fresh.width) << c.name << ": the reference has another size";
    ASSERT_EQ(reference.height, fresh.height) << c.name << ": the reference has another size";

    const Difference d = compare(fresh, reference);
    if (d.pixels == 0) return;
    const fs::path failures = fs::path(TORVANE_GOLDEN_FAILURES);
    const fs::path newPath = failures / (std::string(c.name) + ".exr");
    const fs::path diffPath = failures / (std::string(c.name) + "-diff.exr");
    const std::string newError = writeFrame(newPath, fresh);
    const std::string diffError = writeDifference(diffPath, fresh.width, fresh.height, d.image);
    ADD_FAILURE() << c.name << ": " << d.pixels << " of " << fresh.pixels.size()
                  << " pixels differ from the reference; the largest difference is " << d.largest << " in " << d.channel
                  << " at x " << d.x << ", y " << d.y << " (top row 0); the frame hashes to "
                  << hashText(frameHash(fresh)) << ".\nNew frame: " << (newError.empty() ? newPath.string() : newError)
                  << "\nDifference: " << (diffError.empty() ? diffPath.string() : diffError);
}

INSTANTIATE_TEST_SUITE_P(Configurations, FrameHash, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvane
