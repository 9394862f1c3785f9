#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/det_math.h"
#include "base/noise.h"
#include "base/scalar.h"
#include "model/choices.h"
#include "render/classic_flame_colour.h"
#include "render/exp_or_zero.h"
#include "render/flame_extent.h"
#include "render/flame_noise.h"
#include "render/glow_light.h"
#include "render/instant_renderer.h"
#include "render/jet_count.h"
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

struct Colour {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;
};

}  // namespace

InstantRenderer::FlameShape InstantRenderer::flameShape(double f, double growth, double flow) const {
    FlameShape shape;
    shape.f = f;
    shape.growth = growth;
    shape.flow = flow;
    for (int i = 0; i < 7; ++i) {
        const std::uint32_t h = 131u * static_cast<std::uint32_t>(i);
        FlameShape::TongueSeed& seed = shape.tongues[static_cast<std::size_t>(i)];
        seed.length = std::max((0.56 + 0.52 * unitHashAt(h + 2)) * growth, 0.01);
        const double phi = 2.0 * kPi * i / 7.0 + 0.7 * (unitHashAt(h + 7) - 0.5);
        seed.directionCos = math::cos(phi);
        seed.directionSin = math::sin(phi);
        seed.spread = 0.055 + 0.1 * unitHashAt(h + 3);
        seed.phase = 6.28 * unitHashAt(h + 9);
        seed.strength = 0.6 + 0.4 * unitHashAt(h + 5);
    }
    shape.jetCount = jetCountOf(settings.jetCount);
    for (int j = 0; j < shape.jetCount; ++j) {
        const std::uint32_t h = 19u * static_cast<std::uint32_t>(j);
        FlameShape::JetSeed& jet = shape.jets[static_cast<std::size_t>(j)];
        jet.length = (0.3 + 0.35 * unitHashAt(h + 41)) * settings.jetLength * growth;
        const double theta = jetAngle(j, shape.jetCount, settings.jetRotation);
        jet.angleCos = math::cos(theta);
        jet.angleSin = math::sin(theta);
        jet.reach = 0.4 + 0.22 * unitHashAt(h);
    }
    return shape;
}

InstantRenderer::TongueSet InstantRenderer::tongueSet(double d, const FlameShape& shape) const {
    TongueSet set{};
    // As the flash ages the tongues' roots detach from the muzzle.
    const double detach = 0.7 * std::max(shape.f - 0.35, 0.0);
    for (std::size_t i = 0; i < set.size(); ++i) {
        const FlameShape::TongueSeed& seed = shape.tongues[i];
        const double t = d / seed.length;
        if (!(t > 0.0 && t < 1.0)) continue;
        const double spread = seed.spread * math::pow(t, 0.8);
        const double q = 0.045 * settings.rollup * (t * t) * math::sin(seed.phase + 7.0 * t - 4.0 * shape.flow);
        Tongue& tongue = set[i];
        tongue.du = q + spread * seed.directionCos;
        tongue.dv = 0.65 * q + spread * seed.directionSin;
        tongue.radius = 0.011 + 0.035 * math::sin(kPi * t);
        tongue.weight = seed.strength * smoothstep((t - detach) / 0.08) * (1.0 - smoothstep((t - 0.72) / 0.28));
    }
    return set;
}

InstantRenderer::FlameTerms InstantRenderer::flameTerms(double x3, double vw, double z3, const FlameShape& shape,
                                                        const TongueSet& tongues) const {
    const double growth = shape.growth;
    const double flow = shape.flow;
    const double turb = fbm(9.0 * (x3 - 0.32 * flow), 23.0 * vw, 23.0 * z3, shotHash);
    const double fine = noise(kClassicFineAxialFrequency * (x3 - 0.4 * flow), kClassicFineCrossFrequency * vw,
                              kClassicFineCrossFrequency * z3, shotHash + 47);
    const double side = noise(11.0 * x3 - flow, 29.0 * vw, 29.0 * z3, shotHash + 71);

    // The flame's axis wanders with the turbulence, more so further out.
    const double xc = std::max(x3, 0.0);
    const double amp = (0.04 * xc + 0.007) * settings.turbulence;
    const double offV = (turb - 0.5) * amp;
    const double offZ = (side - 0.5) * amp;
    const double rr = math::hypot(vw - offV, z3 - offZ);

    const double g = 0.65 * turb + 0.65;
    double tongue = 0.0;
    for (const Tongue& t : tongues) {
        if (!(t.weight > 0.0)) continue;
        const double reach = t.radius * g - math::hypot(vw - t.du - offV, z3 - t.dv - offZ);
        tongue = std::max(tongue, t.weight * smoothstep(reach / 0.012));
    }

    const double body = (1.0 - smoothstep((x3 - 0.7 * growth) / (0.3 * growth))) * smoothstep(x3 / 0.012) *
                        smoothstep(((1.0 - smoothstep(x3 / growth)) * (0.085 * xc + 0.018) - rr) / 0.018);
    const double shapeValue = tongue * settings.tongueSeparation + (1.0 - settings.tongueSeparation) * body;

    const double breakup = (0.18 * fine + turb - 0.42) / 0.3;
    const double F = smoothstep(breakup) * settings.filaments + (1.0 - settings.filaments);
    const double D = 1.0 - 0.6 * settings.detail + 0.85 * fine * settings.detail;

    FlameTerms terms;
    terms.density = D * shapeValue * F;

    if (x3 > 0.015) {
        const double xj = x3 - 0.015;
        const double ramp = smoothstep(xj / 0.015);
        const double jetWidth = (0.5 * turb + 1.0) * (0.018 * xj + 0.012);
        const double omega = jetWidth * jetWidth;
        const double p = 18.0 * xj - 5.0 * flow;
        const double strength = settings.jets * profile.jetScale;
        for (int j = 0; j < shape.jetCount; ++j) {
            const FlameShape::JetSeed& jet = shape.jets[static_cast<std::size_t>(j)];
            const double L = jet.length;
            if (!(xj < L)) continue;
            const double r = jet.reach * xj;
            const double q = math::sin(p + j) * 0.025 * settings.rollup * xj / L;
            const double ex = vw - jet.angleCos * r - q;
            const double ey = z3 - jet.angleSin * r - 0.7 * q;
            terms.density += strength * (1.0 - smoothstep((xj - L / 2.0) / (L / 2.0))) *
                             expOrZero(-(ex * ex + ey * ey) / omega) * ramp * F;
        }
    }

    // A zero core width leaves no core rather than 0/0 on the axis itself.
    const double cw = (0.014 * math::exp(-8.0 * xc) + 0.012) * settings.coreSize;
    const double cw2 = cw * cw;
    const double coreProfile = cw2 > 0.0 ? expOrZero(-(rr * rr) / cw2) : 0.0;
    terms.core =
        math::exp(-11.0 * xc) * coreProfile * smoothstep(x3 / 0.008) * (1.0 - smoothstep((shape.f - 0.25) / 0.65));

    const double dx = x3 - 0.02;
    terms.base = expOrZero(-((vw * vw + z3 * z3) / 0.0008 + dx * dx / 0.0004));
    return terms;
}

Pixel InstantRenderer::legacySample(double x, double y) const {
    // Flash-local frame: u along the barrel, v across it, in flash lengths.
    const double dx = x - settings.center.x;
    const double dy = y - settings.center.y;
    const double u = (dx * rotationCos + dy * rotationSin - settings.offsetX) / length;
    const double v = (dy * rotationCos - dx * rotationSin - settings.offsetY) / length;

    const double view = settings.viewAngle * kPi / 180.0;
    const double sinV = math::sin(view);
    const double cosV = math::cos(view);
    const int n = flameDepthSamples(qualityOf(settings));

    const FlameShape& shape = flameConstants;
    const double f = shape.f;
    const double growth = shape.growth;
    const double a = jetsAxialLength(growth, settings.jetLength);
    const double R = std::max(0.06 + 0.62 * a + 0.025 * settings.rollup, 0.21 + 0.06 * settings.rollup);
    const double A = flameReach(growth, settings.jetLength);

    double flameSum = 0.0;
    double baseSum = 0.0;
    double coreSum = 0.0;
    const double tilt = std::abs(sinV);
    if (event.flash > 0.0 && u > -0.03 - tilt * R && u < A * cosV + tilt * R + 0.03 && std::abs(v) < R * widthScale) {
        const double vw = v / widthScale;
        const double E = R * cosV + tilt * A;
        // An untilted view crosses the volume at one axial position only.
        const bool flat = tilt < 1e-12;
        TongueSet tongues{};
        if (flat) tongues = tongueSet(u, shape);
        for (int k = 0; k < n; ++k) {
            const double s = (2.0 * k + 1.0) / n - 1.0;
            const double z = E * s * std::abs(s);
            const double w = 4.0 * E * std::abs(s) / n;
            const double x3 = u * cosV + z * sinV;
            const double z3 = z * cosV - u * sinV;
            if (!(x3 > 0.0 && x3 <= A && std::abs(z3) <= R)) continue;
            if (!flat) tongues = tongueSet(x3, shape);
            const FlameTerms terms = flameTerms(x3, vw, z3, shape, tongues);
            flameSum += w * terms.density;
            baseSum += w * terms.base;
            coreSum += w * terms.core;
        }
    }

    const double Fl = flameSum * settings.flameDensity;
    const double Bl = baseSum * settings.blueBase;
    const double Co = coreSum * settings.coreBrightness;
    const double T = settings.temperature;
    const double late = 1.0 - 0.55 * smoothstep(std::max(f, 0.0));

    const double exposureGain = math::exp2(settings.exposure);
    const double Em = shotEmission(exposureGain);

    // A zero glow radius leaves no glow rather than 0/0 at its centre.
    const double glowRadius2 = settings.glowRadius * settings.glowRadius;
    const double gl = glowRadius2 > 0.0 ? glowFalloff(u - 0.13, v, glowRadius2) * settings.glow * event.flash : 0.0;
    const Radiance glow = glowColour(settings.intensity, gl, exposureGain);

    const Radiance light = classicFlameColour(Bl, Fl, Co, T, late, late * late);
    Colour flame;
    flame.r = Em * light.r + glow.r;
    flame.g = Em * light.g + glow.g;
    flame.b = Em * light.b + glow.b;
    const double tau =
        (0.45 * gl + 3.0 * Bl + 25.0 * Fl + 35.0 * coreSum) * std::min(settings.intensity, 1.0) * event.flash;
    flame.a = 1.0 - math::exp(-tau);

    for (const SparkState& spark : shotSparks) {
        if (!spark.visible) continue;
        const double sx = x - spark.position.x;
        const double sy = y - spark.position.y;
        const double q = (sx * sx + sy * sy) / (spark.radius * spark.radius);
        // Negated so that a degenerate footprint (0/0) is skipped too.
        if (!(q <= 16.0)) continue;
        const SparkLight light = sparkLight(spark, q, settings.sparks, settings.intensity, exposureGain);
        flame.r += light.colour.r;
        flame.g += light.colour.g;
        flame.b += light.colour.b;
        flame.a = 1.0 - (1.0 - flame.a) * light.transmittance;
    }

    if (flame.a < 1e-8) flame = Colour{};
    flame.a = clamp01(flame.a);

    // Half the smoke sits behind the flame and half in front: two equal layers
    // whose stacked coverage is the smoke's own.
    const Pixel smoke = smokeSample(x, y);
    const double sa = smoke.a;
    const double as = 1.0 - std::sqrt(1.0 - clamp01(sa));
    Colour layer{0.0, 0.0, 0.0, as};
    if (sa > 1e-8) {
        layer.r = smoke.r * as / sa;
        layer.g = smoke.g * as / sa;
        layer.b = smoke.b * as / sa;
    }

    const double behind = 1.0 - flame.a;
    const double front = 1.0 - as;
    const Colour result{(flame.r + behind * layer.r) * front + layer.r, (flame.g + behind * layer.g) * front + layer.g,
                        (flame.b + behind * layer.b) * front + layer.b, (flame.a + behind * layer.a) * front + layer.a};
    return Pixel{static_cast<float>(result.r), static_cast<float>(result.g), static_cast<float>(result.b),
                 static_cast<float>(result.a)};
}

}  // namespace torvane
