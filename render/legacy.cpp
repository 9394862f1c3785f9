/*
 * Computes one pixel of a shot by integrating the flame along a tilted line of sight and turning
 * the sums into light and coverage, then adding glow and visible sparks. smokeSample() supplies
 * the smoke, which is split into a layer behind that light and one in front. The optional
 * per-source parts are taken from the same intermediate values, so requesting them leaves the
 * pixel's arithmetic unchanged.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/det_math.h"
#include "base/scalar.h"
#include "model/choices.h"
#include "render/classic_flame_colour.h"
#include "render/flame_extent.h"
#include "render/glow_light.h"
#include "render/instant_renderer.h"
#include "render/spark_light.h"

namespace torvane {

namespace {

constexpr double kPi = std::numbers::pi;

// Depth samples through the tilted flame volume, by quality.
int flameDepthSamples(Quality quality) {
    switch (quality) {
        case Quality::Draft: return 8;
        case Quality::High: return 32;
        case Quality::Hero: return 48;
        default: return 16;
    }
}

// The colour is already weighted by coverage, so stacking adds r, g and b without multiplying them
// by a.
struct Colour {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;
};

}  // namespace

// out is written only when kPasses is true and must then be non-null; the other instantiation
// never touches it.
template <bool kPasses>
Pixel InstantRenderer::legacySample(double x, double y, PixelParts* out) const {
    const ShotScale& sc = parts.scale;
    // Flash-local frame: u along the barrel, v across it, in flash lengths.
    const double dx = x - settings.center.x;
    const double dy = y - settings.center.y;
    // The offset is subtracted after the rotation, so it acts along and across the barrel, and
    // before the division, so it is in the units of x and y.
    const double u = (dx * sc.rotationCos + dy * sc.rotationSin - settings.offsetX) / sc.length;
    const double v = (dy * sc.rotationCos - dx * sc.rotationSin - settings.offsetY) / sc.length;

    const double view = settings.viewAngle * kPi / 180.0;
    const double sinV = math::sin(view);
    const double cosV = math::cos(view);
    const int n = flameDepthSamples(qualityOf(settings));

    const double f = classic.flashProgress();
    const double growth = classic.growth();
    const double a = jetsAxialLength(growth, settings.jetLength);
    // With rollup 0 the floor of 0.21 holds until a passes about 0.242, that is (0.21 - 0.06) /
    // 0.62.
    const double R = std::max(0.06 + 0.62 * a + 0.025 * settings.rollup, 0.21 + 0.06 * settings.rollup);
    const double A = flameReach(growth, settings.jetLength);

    double flameSum = 0.0;
    double baseSum = 0.0;
    double coreSum = 0.0;
    const double tilt = std::abs(sinV);
    // Cheap rejection before the march: inverting the rotation below gives u = x3 cosV - z3 sinV,
    // so the radius R adds tilt * R at both ends. Pixels outside keep zero sums but still get
    // glow, sparks and smoke.
    if (event.flash > 0.0 && u > -0.03 - tilt * R && u < A * cosV + tilt * R + 0.03 &&
        std::abs(v) < R * sc.widthScale) {
        const double vw = v / sc.widthScale;
        const double E = R * cosV + tilt * A;
        // An untilted view crosses the volume at one axial position only.
        const bool flat = tilt < 1e-12;
        ClassicFlame::TongueSet tongues{};
        if (flat) tongues = classic.tongueSet(u);
        for (int k = 0; k < n; ++k) {
            const double s = (2.0 * k + 1.0) / n - 1.0;
            // Squaring s with its sign crowds the samples toward z = 0. The weight is the matching
            // step dz = 2E|s| ds with ds = 2/n; for n = 8 the |s| add up to 4, so the weights
            // total 2E, the whole depth range.
            const double z = E * s * std::abs(s);
            const double w = 4.0 * E * std::abs(s) / n;
            const double x3 = u * cosV + z * sinV;
            const double z3 = z * cosV - u * sinV;
            if (!(x3 > 0.0 && x3 <= A && std::abs(z3) <= R)) continue;
            if (!flat) tongues = classic.tongueSet(x3);
            const ClassicFlame::Terms terms = classic.terms(x3, vw, z3, tongues);
            flameSum += w * terms.density;
            baseSum += w * terms.base;
            coreSum += w * terms.core;
        }
    }

    const double Fl = flameSum * settings.flameDensity;
    const double Bl = baseSum * settings.blueBase;
    const double Co = coreSum * settings.coreBrightness;
    const double T = settings.temperature;
    // Falls from 1 at f <= 0 through 0.725 at f = 0.5 to 0.45 once f reaches 1.
    const double late = 1.0 - 0.55 * smoothstep(std::max(f, 0.0));

    const double exposureGain = math::exp2(settings.exposure);
    const double Em = shotEmission(exposureGain);

    // A zero glow radius leaves no glow rather than 0/0 at its centre.
    const double glowRadius2 = settings.glowRadius * settings.glowRadius;
    // v is used here without widthScale, so the glow does not widen with the flame.
    const double gl = glowRadius2 > 0.0 ? glowFalloff(u - 0.13, v, glowRadius2) * settings.glow * event.flash : 0.0;
    const Radiance glow = glowColour(settings.intensity, gl, exposureGain);

    const Radiance light = classicFlameColour(Bl, Fl, Co, T, late, late * late);
    Colour flame;
    flame.r = Em * light.r + glow.r;
    flame.g = Em * light.g + glow.g;
    flame.b = Em * light.b + glow.b;
    // Takes coreSum rather than Co, so coreBrightness changes the colour but not the coverage;
    // intensity above 1 adds no coverage either.
    const double tau =
        (0.45 * gl + 3.0 * Bl + 25.0 * Fl + 35.0 * coreSum) * std::min(settings.intensity, 1.0) * event.flash;
    flame.a = 1.0 - math::exp(-tau);
    // With passes: the flame's own light, the glow and the sparks, as they are added in.
    Colour flameLight;
    Colour sparksSeen;
    if constexpr (kPasses) flameLight = {Em * light.r, Em * light.g, Em * light.b, 0.0};

    for (const SparkState& spark : parts.shotSparks) {
        if (!spark.visible) continue;
        const double sx = x - spark.position.x;
        const double sy = y - spark.position.y;
        // Squared distance in spark radii: at radius 2 a point 8 away gives q = 16 and is still
        // drawn.
        const double q = (sx * sx + sy * sy) / (spark.radius * spark.radius);
        // Negated so that a degenerate footprint (0/0) is skipped too.
        if (!(q <= 16.0)) continue;
        const SparkLight light = sparkLight(spark, q, settings.sparks, settings.intensity, exposureGain);
        flame.r += light.colour.r;
        flame.g += light.colour.g;
        flame.b += light.colour.b;
        if constexpr (kPasses) {
            sparksSeen.r += light.colour.r;
            sparksSeen.g += light.colour.g;
            sparksSeen.b += light.colour.b;
        }
        // Transmittances multiply: coverage 0.5 and a spark transmittance of 0.8 give 1 - 0.5 *
        // 0.8 = 0.6.
        flame.a = 1.0 - (1.0 - flame.a) * light.transmittance;
    }

    // Remembered because flame is cleared next, and the parts must drop the same light to keep
    // adding up to the pixel.
    const bool cut = flame.a < 1e-8;
    if (cut) flame = Colour{};
    flame.a = clamp01(flame.a);

    // Half the smoke sits behind the flame and half in front: two equal layers
    // whose stacked coverage is the smoke's own.
    const Pixel smoke = smokeSample(x, y);
    const double sa = smoke.a;
    // Solves (1 - as)^2 = 1 - sa: sa = 0.75 gives as = 0.5. The clamp keeps the root's argument
    // from going negative.
    const double as = 1.0 - std::sqrt(1.0 - clamp01(sa));
    Colour layer{0.0, 0.0, 0.0, as};
    // Rescales the premultiplied smoke to one layer and avoids dividing by a vanishing sa. With sa
    // = 0.75 each layer holds 2/3 of the colour, and with no flame between them 2/3 * 0.5 + 2/3
    // restores it all.
    if (sa > 1e-8) {
        layer.r = smoke.r * as / sa;
        layer.g = smoke.g * as / sa;
        layer.b = smoke.b * as / sa;
    }

    const double behind = 1.0 - flame.a;
    const double front = 1.0 - as;
    // Stacked back to front: the flame covers the rear smoke, then the front smoke dims both and
    // adds its own light.
    const Colour result{(flame.r + behind * layer.r) * front + layer.r, (flame.g + behind * layer.g) * front + layer.g,
                        (flame.b + behind * layer.b) * front + layer.b, (flame.a + behind * layer.a) * front + layer.a};
    if constexpr (kPasses) {
        // The smoke in front dims the flame, glow and sparks; both smoke halves are the smoke's light.
        const auto dimmed = [front](double r, double g, double b) {
            return PartColour{static_cast<float>(r * front), static_cast<float>(g * front),
                              static_cast<float>(b * front)};
        };
        *out = PixelParts{};
        if (!cut) {
            out->flame = dimmed(flameLight.r, flameLight.g, flameLight.b);
            out->glow = dimmed(glow.r, glow.g, glow.b);
            out->sparks = dimmed(sparksSeen.r, sparksSeen.g, sparksSeen.b);
        }
        out->smoke = {static_cast<float>(behind * layer.r * front + layer.r),
                      static_cast<float>(behind * layer.g * front + layer.g),
                      static_cast<float>(behind * layer.b * front + layer.b)};
    }
    return Pixel{static_cast<float>(result.r), static_cast<float>(result.g), static_cast<float>(result.b),
                 static_cast<float>(result.a)};
}

// The template body lives in this source file, so other translation units link against these two
// instantiations.
template Pixel InstantRenderer::legacySample<false>(double, double, PixelParts*) const;
template Pixel InstantRenderer::legacySample<true>(double, double, PixelParts*) const;

}  // namespace torvane
