#pragma once

// Renders the real Torvane bundle through our host on small projects.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/image_buffer.h"
#include "host/instance.h"
#include "host/plugin.h"
#include "host/property_set.h"

namespace torvane::test {

using host::Depth;
using host::ImageBuffer;
using host::Premult;
using host::Rgba;

inline constexpr const char* kFilter = "OfxImageEffectContextFilter";
inline constexpr const char* kGeneral = "OfxImageEffectContextGeneral";
inline constexpr const char* kGenerator = "OfxImageEffectContextGenerator";

// A 96 x 54 project, small enough for the whole suite under the sanitizers.
inline host::Project smallProject() {
    host::Project p;
    p.width = 96;
    p.height = 54;
    p.frames = {0.0, 47.0};
    return p;
}

// A bundle loaded by one host, and one instance of the effect.
struct Rig {
    host::Host host;
    host::Bundle bundle;
    std::unique_ptr<host::Instance> instance;

    explicit Rig(const char* context = kFilter, host::Project project = smallProject(),
                 host::HostOptions options = cpus(8))
        : host(options), bundle(host, TORVANE_BUNDLE_DIR) {
        instance = std::make_unique<host::Instance>(bundle.plugin(0), context, project);
    }

    static host::HostOptions cpus(unsigned n) {
        host::HostOptions o;
        o.cpus = n;
        return o;
    }

    void set(const std::string& name, std::vector<double> value) { instance->setValue(name, value); }
    void set(const std::string& name, double value) { instance->setValue(name, {value}); }

    // A Legacy flash in the middle of the project, small enough to fit.
    void centredLegacyFlash() {
        set("projection", 0);
        set("center", {48.0, 27.0});
        set("size", 36.0);
    }

    // Renders and checks that every image the effect fetched went back.
    host::RenderResult render(double time = 0.0, host::RenderOptions options = {}) {
        host::RenderResult r = instance->render(time, options);
        EXPECT_EQ(r.imagesLeaked, 0) << "images left unreleased";
        EXPECT_EQ(r.imagesFetched, r.imagesReleased);
        return r;
    }
};

// A source that delivers the same picture at every time and render scale:
// `colour` of the canonical pixel centre, stored in the given format.
inline host::FrameSource pictureSource(std::function<Rgba(double x, double y, double time)> colour,
                                       Depth depth = Depth::Float, Premult premult = Premult::PreMultiplied,
                                       std::function<OfxRectI(OfxPointD scale)> bounds = {}) {
    return [=](double time, OfxPointD scale) {
        const OfxRectI b = bounds ? bounds(scale)
                                  : OfxRectI{0, 0, static_cast<int>(std::lround(96 * scale.x)),
                                             static_cast<int>(std::lround(54 * scale.y))};
        auto image = std::make_shared<ImageBuffer>(b, depth, premult);
        image->renderScale = scale;
        for (int y = b.y1; y < b.y2; ++y)
            for (int x = b.x1; x < b.x2; ++x)
                image->store(x, y, colour((x + 0.5) / scale.x, (y + 0.5) / scale.y, time));
        return image;
    };
}

// A flat grey source.
inline host::FrameSource flatSource(Rgba colour, Depth depth = Depth::Float, Premult premult = Premult::PreMultiplied) {
    return pictureSource([colour](double, double, double) { return colour; }, depth, premult);
}

inline bool sameBytes(const ImageBuffer& a, const ImageBuffer& b) {
    if (std::memcmp(&a.bounds(), &b.bounds(), sizeof(OfxRectI)) != 0 || a.depth() != b.depth()) return false;
    for (int y = a.bounds().y1; y < a.bounds().y2; ++y)
        if (std::memcmp(a.pixelAddress(a.bounds().x1, y), b.pixelAddress(b.bounds().x1, y),
                        static_cast<size_t>(a.width() * a.pixelBytes())) != 0)
            return false;
    return true;
}

// Sum of alpha over the image, and its alpha-weighted centre in canonical units.
struct Coverage {
    double area = 0.0;  // canonical square pixels
    double x = 0.0;
    double y = 0.0;
};
inline Coverage coverage(const ImageBuffer& image) {
    Coverage c;
    const double w = image.pixelAspect / image.renderScale.x, h = 1.0 / image.renderScale.y;
    double sum = 0.0;
    for (int y = image.bounds().y1; y < image.bounds().y2; ++y)
        for (int x = image.bounds().x1; x < image.bounds().x2; ++x) {
            const double a = image.stored(x, y)[3];
            sum += a;
            c.x += a * (x + 0.5) * w;
            c.y += a * (y + 0.5) * h;
        }
    c.area = sum * w * h;
    if (sum > 0.0) {
        c.x /= sum;
        c.y /= sum;
    }
    return c;
}

// Centre (in output pixel coordinates) of the pixels of one exact colour.
struct Found {
    int count = 0;
    double x = 0.0;
    double y = 0.0;
};
inline Found find(const ImageBuffer& image, const Rgba& colour) {
    Found f;
    for (int y = image.bounds().y1; y < image.bounds().y2; ++y)
        for (int x = image.bounds().x1; x < image.bounds().x2; ++x)
            if (image.stored(x, y) == colour) {
                ++f.count;
                f.x += x + 0.5;
                f.y += y + 0.5;
            }
    if (f.count) {
        f.x /= f.count;
        f.y /= f.count;
    }
    return f;
}

inline constexpr Rgba kGreenCross{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Rgba kBlueCross{0.0f, 0.4f, 1.0f, 1.0f};
inline constexpr Rgba kRedCross{1.0f, 0.0f, 0.0f, 1.0f};

}  // namespace torvane::test
