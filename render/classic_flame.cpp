/*
 * Evaluates a turbulent flame as a field with three terms: emitting density, white core and blue
 * base. The constructor turns the seed and settings into tongue and jet tables and a bounding box,
 * and the const queries then only read them. field() tests the box, builds the tongues for x when
 * they can matter, hands them to terms() and scales the density. fields() answers the same query
 * in batches. A caller of terms() must pass the tongue set of the same x and apply flameDensity
 * itself.
 */
#include "render/classic_flame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "base/det_math.h"
#include "base/noise.h"
#include "base/scalar.h"
#include "model/settings.h"
#include "render/exp_or_zero.h"
#include "render/flame_extent.h"
#include "render/hypot_exceeds.h"
#include "render/jet_count.h"
#include "render/lanes/classic_flame.h"

namespace torvane {

namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

ClassicFlame::ClassicFlame(const Settings& settings, std::uint32_t seed_, double flashProgress, double jetScale)
    : seed(seed_),
      rollup(settings.rollup),
      turbulence(settings.turbulence),
      tongueSeparation(settings.tongueSeparation),
      filaments(settings.filaments),
      detail(settings.detail),
      jetStrength(settings.jets * jetScale),
      coreSize(settings.coreSize),
      flameDensity(settings.flameDensity) {
    const auto unitHashAt = [this](std::uint32_t k) { return unitHash(seed + k); };
    f = std::min(flashProgress, 1.0);
    growth_ = flameGrowth(f);
    flow = settings.flameFlow * f;
    for (int i = 0; i < 7; ++i) {
        // Tongue i reads hash offsets 131i + 2 to 131i + 9, so no two tongues share one: tongue 0
        // stays within 2 to 9, tongue 1 within 133 to 140.
        const std::uint32_t h = 131u * static_cast<std::uint32_t>(i);
        TongueSeed& s = seeds[static_cast<std::size_t>(i)];
        // The floor keeps the division by length in tongueSet() away from zero.
        s.length = std::max((0.56 + 0.52 * unitHashAt(h + 2)) * growth_, 0.01);
        // Tongues sit about 0.9 rad apart and a unit hash shifts each by at most 0.35, so
        // neighbours never swap places.
        const double phi = 2.0 * kPi * i / 7.0 + 0.7 * (unitHashAt(h + 7) - 0.5);
        s.directionCos = math::cos(phi);
        s.directionSin = math::sin(phi);
        s.spread = 0.055 + 0.1 * unitHashAt(h + 3);
        s.phase = 6.28 * unitHashAt(h + 9);
        s.strength = 0.6 + 0.4 * unitHashAt(h + 5);
        largestSpread = std::max(largestSpread, s.spread);
    }
    jetCount = jetCountOf(settings.jetCount);
    for (int j = 0; j < jetCount; ++j) {
        const std::uint32_t h = 19u * static_cast<std::uint32_t>(j);
        JetSeed& jet = jets[static_cast<std::size_t>(j)];
        jet.length = (0.3 + 0.35 * unitHashAt(h + 41)) * settings.jetLength * growth_;
        const double theta = jetAngle(j, jetCount, settings.jetRotation);
        jet.angleCos = math::cos(theta);
        jet.angleSin = math::sin(theta);
        jet.reach = 0.4 + 0.22 * unitHashAt(h);
    }
    // These extents must cover the tables above: the longest jet is (0.3 + 0.35) * jetLength *
    // growth_ and its steepest reach is 0.4 + 0.22, the 0.65 and 0.62 in the extent formulas.
    // Raise one and the box cuts jets off.
    const double reach = flameReach(growth_, settings.jetLength);
    const double radius = flameRadius3D(growth_, settings.jetLength, settings.rollup);
    box = {{0.0, -radius, -radius}, {reach, radius, radius}};
}

ClassicFlame::TongueSet ClassicFlame::tongueSet(double d) const {
    TongueSet set{};
    // As the flash ages the tongues' roots detach from the muzzle.
    const double detach = 0.7 * std::max(f - 0.35, 0.0);
    for (std::size_t i = 0; i < set.size(); ++i) {
        const TongueSeed& s = seeds[i];
        const double t = d / s.length;
        // Skipped tongues keep weight 0, which terms() passes over; the negated test also skips a
        // NaN t.
        if (!(t > 0.0 && t < 1.0)) continue;
        const double spread = s.spread * math::pow(t, 0.8);
        const double q = 0.045 * rollup * (t * t) * math::sin(s.phase + 7.0 * t - 4.0 * flow);
        Tongue& tongue = set[i];
        tongue.du = q + spread * s.directionCos;
        tongue.dv = 0.65 * q + spread * s.directionSin;
        tongue.radius = 0.011 + 0.035 * math::sin(kPi * t);
        // Fades in over 0.08 past the detached root and out from t = 0.72 to the tip. At f = 1
        // detach is 0.455, so the tongue is at full strength from t = 0.535.
        tongue.weight = s.strength * smoothstep((t - detach) / 0.08) * (1.0 - smoothstep((t - 0.72) / 0.28));
    }
    return set;
}

ClassicFlame::Terms ClassicFlame::terms(double x3, double vw, double z3, const TongueSet& set) const {
    // Subtracting flow from x makes the pattern drift outward as the flash ages.
    const double turb = fbm(9.0 * (x3 - 0.32 * flow), 23.0 * vw, 23.0 * z3, seed);
    const double fine = noise(kClassicFineAxialFrequency * (x3 - 0.4 * flow), kClassicFineCrossFrequency * vw,
                              kClassicFineCrossFrequency * z3, seed + 47);
    const double side = noise(11.0 * x3 - flow, 29.0 * vw, 29.0 * z3, seed + 71);

    // The flame's axis wanders with the turbulence, more so further out.
    const double xc = std::max(x3, 0.0);
    const double amp = (0.04 * xc + 0.007) * turbulence;
    const double offV = (turb - 0.5) * amp;
    const double offZ = (side - 0.5) * amp;
    const double rr = math::hypot(vw - offV, z3 - offZ);

    const double g = 0.65 * turb + 0.65;
    double tongue = 0.0;
    for (const Tongue& t : set) {
        if (!(t.weight > 0.0)) continue;
        const double reach = t.radius * g - math::hypot(vw - t.du - offV, z3 - t.dv - offZ);
        // The strongest tongue wins instead of a sum, so overlaps do not brighten.
        tongue = std::max(tongue, t.weight * smoothstep(reach / 0.012));
    }

    // The body's radius shrinks to nothing at growth_: with growth_ = 1 and x3 = 0.5 it is 0.5 *
    // (0.0425 + 0.018), about 0.03.
    const double body = (1.0 - smoothstep((x3 - 0.7 * growth_) / (0.3 * growth_))) * smoothstep(x3 / 0.012) *
                        smoothstep(((1.0 - smoothstep(x3 / growth_)) * (0.085 * xc + 0.018) - rr) / 0.018);
    const double shapeValue = tongue * tongueSeparation + (1.0 - tongueSeparation) * body;

    const double breakup = (0.18 * fine + turb - 0.42) / 0.3;
    // With filaments at 0 this is 1 and the breakup has no effect.
    const double F = smoothstep(breakup) * filaments + (1.0 - filaments);
    const double D = 1.0 - 0.6 * detail + 0.85 * fine * detail;

    Terms result;
    result.density = D * shapeValue * F;

    if (x3 > 0.015) {
        const double xj = x3 - 0.015;
        const double ramp = smoothstep(xj / 0.015);
        const double jetWidth = (0.5 * turb + 1.0) * (0.018 * xj + 0.012);
        const double omega = jetWidth * jetWidth;
        const double p = 18.0 * xj - 5.0 * flow;
        for (int j = 0; j < jetCount; ++j) {
            const JetSeed& jet = jets[static_cast<std::size_t>(j)];
            const double L = jet.length;
            // xj is positive here, so passing this test also means L is positive and can be
            // divided by.
            if (!(xj < L)) continue;
            const double r = jet.reach * xj;
            const double q = math::sin(p + j) * 0.025 * rollup * xj / L;
            const double ex = vw - jet.angleCos * r - q;
            const double ey = z3 - jet.angleSin * r - 0.7 * q;
            result.density += jetStrength * (1.0 - smoothstep((xj - L / 2.0) / (L / 2.0))) *
                              expOrZero(-(ex * ex + ey * ey) / omega) * ramp * F;
        }
    }

    // A zero core width leaves no core rather than 0/0 on the axis itself.
    const double cw = (0.014 * math::exp(-8.0 * xc) + 0.012) * coreSize;
    const double cw2 = cw * cw;
    const double coreProfile = cw2 > 0.0 ? expOrZero(-(rr * rr) / cw2) : 0.0;
    // The core fades from f = 0.25 and is gone at 0.9.
    result.core = math::exp(-11.0 * xc) * coreProfile * smoothstep(x3 / 0.008) * (1.0 - smoothstep((f - 0.25) / 0.65));

    const double dx = x3 - 0.02;
    // The base uses the unwandered coordinates and does not depend on flash progress.
    result.base = expOrZero(-((vw * vw + z3 * z3) / 0.0008 + dx * dx / 0.0004));
    return result;
}

void ClassicFlame::fields(std::span<const double> x, std::span<const double> y, std::span<const double> z,
                          std::span<FlameSample> out, FlameStages& stages) const {
    // Results must match field() to the bit, so a change to the arithmetic of field(), tongueSet()
    // or terms() needs its counterpart in the lanes.
    flameBatches(
        x, y, z, out, stages, [this](double px, double py, double pz) { return withinBox(px, py, pz); },
        [this](int kept, FlameStages& s) {
            classic_lanes::fields(*this, kept, s.points, s.density.data(), s.core.data(), s.heatOrBase.data());
        });
}

FlameSample ClassicFlame::field(double x, double y, double z) const {
    if (!withinBox(x, y, z)) return {};
    // No tongue reaches beyond its largest radius (0.046) times the largest
    // turbulence gain (1.3), plus its largest spread, its roll-up wobble
    // (|q| x |(1, 0.65)| <= 0.0537 x rollup) and the axis wander (<= amp / sqrt 2).
    // Further out (with a margin for rounding) every tongue term is exactly
    // zero, so the set is not built.
    const double wander = 0.7072 * std::abs((0.04 * x + 0.007) * turbulence);
    const double tongueReach = (0.0598 + largestSpread + 0.0537 * std::abs(rollup) + wander) * (1.0 + 1e-9);
    // An empty set has only zero weights, so terms() still adds body, jets, core and base.
    const TongueSet set = hypotExceeds(y, z, tongueReach) ? TongueSet{} : tongueSet(x);
    const Terms t = terms(x, y, z, set);
    return {t.density * flameDensity, t.core, t.base};
}

}  // namespace torvane
