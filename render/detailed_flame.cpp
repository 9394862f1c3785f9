#include "render/detailed_flame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "base/det_math.h"
#include "base/noise.h"
#include "base/scalar.h"
#include "model/settings.h"
#include "render/exp_or_zero.h"
#include "render/flame_extent.h"
#include "render/flame_noise.h"
#include "render/hypot_exceeds.h"
#include "render/jet_count.h"
#include "render/lanes/detailed_flame.h"

namespace torvane {

namespace {

constexpr double kGaussianReach = DetailedFlame::kGaussianReach;

// Furthest a jet of this width reaches from the axis at xj: its centre's offset plus its Gaussian.
double jetRadialReach(double width, double xj) {
    return std::abs(width * xj) + kGaussianReach * DetailedFlame::jetGaussianWidth(xj);
}

}  // namespace

DetailedFlame::Fades DetailedFlame::fadesFor(double widthPixels, double flameStretch) {
    const double ribbon = 0.6 * flameStretch + 1.0;
    return {smoothstep((widthPixels / (kMediumCrossFrequency * ribbon) - 0.35) / 1.4),
            smoothstep((widthPixels / (kFineCrossFrequency * ribbon) - 0.35) / 1.4)};
}

DetailedFlame::DetailedFlame(const Settings& settings, std::uint32_t seed_, double flashProgress, double jetScale_,
                             const Fades& fades)
    : fade(fades),
      seed(seed_),
      rollup(settings.rollup),
      turbulence(settings.turbulence),
      coreSize(settings.coreSize),
      jetsStrength(settings.jets),
      jetScale(jetScale_),
      tongueSeparation(settings.tongueSeparation),
      filaments(settings.filaments),
      detail(settings.detail),
      flameDensity(settings.flameDensity) {
    f = std::min(flashProgress, 1.0);
    growth_ = flameGrowth(f);
    flow = settings.flameFlow * f;
    const double reach = flameReach(growth_, settings.jetLength);
    const double radius = flameRadius3D(growth_, settings.jetLength, settings.rollup);
    box = {{0.0, -radius, -radius}, {reach, radius, radius}};

    ribbonCompress = 1.0 / (1.5 * settings.flameStretch + 1.0);
    ribbonFrequency = 0.6 * settings.flameStretch + 1.0;

    jetsUsed = jetCountOf(settings.jetCount);
    for (int j = 0; j < jetsUsed; ++j) {
        const std::uint32_t h = 19u * static_cast<std::uint32_t>(j);
        Jet& jet = jetTable[static_cast<std::size_t>(j)];
        jet.length = (0.18 + 0.19 * unitHash(seed + (h + 41))) * settings.jetLength * growth_;
        jet.width = 0.48 + 0.35 * unitHash(seed + h);
        const double angle = jetAngle(j, jetsUsed, settings.jetRotation);
        jet.angleCos = math::cos(angle);
        jet.angleSin = math::sin(angle);
    }
    boundSlabs(settings);
}

double DetailedFlame::axialFrequency() const {
    return ribbonCompress *
           (kMediumAxialFrequency + (kFineAxialFrequency - kMediumAxialFrequency) * fade.fineDetailFade);
}

double DetailedFlame::crossFrequency() const {
    return ribbonFrequency *
           (kMediumCrossFrequency + (kFineCrossFrequency - kMediumCrossFrequency) * fade.fineDetailFade);
}

int DetailedFlame::slabOf(double x) const {
    const double slab = x * slabsPerUnit;
    if (!(slab >= 0.0)) return -1;
    return slab < kReachSlabs - 1 ? static_cast<int>(slab) : kReachSlabs - 1;
}

double DetailedFlame::slabReachSquared(double x) const {
    const int k = slabOf(x);
    return k < 0 ? std::numeric_limits<double>::infinity() : slabReach[static_cast<std::size_t>(k)];
}

DetailedFlame DetailedFlame::withoutSlabBounds() const {
    DetailedFlame copy = *this;
    copy.slabReach.fill(std::numeric_limits<double>::infinity());
    return copy;
}

// reach widened by every jet still running at xj.
double DetailedFlame::widenByJets(double xj, double reach) const {
    for (int j = 0; j < jetsUsed; ++j) {
        const Jet& jet = jetTable[static_cast<std::size_t>(j)];
        if (jet.length > xj) {
            reach = std::max(reach, jetRadialReach(jet.width, xj));
        }
    }
    return reach;
}

void DetailedFlame::boundSlabs(const Settings& st) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    slabReach.fill(inf);
    slabsPerUnit = 0.0;
    const double reach = box.max.x;
    // Only for a finite growing flame; otherwise every slab stays unbounded.
    if (!(growth_ > 0.0 && std::isfinite(growth_) && reach > 0.0 && std::isfinite(reach))) return;
    constexpr int n = kReachSlabs;
    slabsPerUnit = n / reach;
    const double width = reach / n;
    for (int k = 0; k < n; ++k) {
        // The slab widened on both sides, so that rounding x into a slab index never leaves it.
        const double xLo = std::max(k * width * (1.0 - 1e-9) - 1e-12, 0.0);
        const double xHi = (k == n - 1 ? reach : (k + 1) * width) * (1.0 + 1e-9) + 1e-12;
        const double uLo = xLo / growth_;
        const double uHi = xHi / growth_;
        const double ucHi = clamp01(uHi);
        // Every term of the per-point square-root bound, taken at the slab end that makes it largest.
        const double root = std::sqrt(ucHi);
        const double warpAbove = (0.48 * ucHi + 0.008) * std::abs(st.turbulence);
        const double rollAbove = 0.035 * std::abs(st.rollup) * uHi * uHi;
        const double profileAbove = (0.4 * root * std::sqrt(root) + 0.014) * std::sqrt(std::max(1.0 - uLo, 0.0));
        const double cwAbove = (0.013 * math::exp(-20.0 * xLo) + 0.005) * std::abs(st.coreSize);
        double reachAbove = std::max(kGaussianReach * cwAbove, profileAbove);
        const double xjLo = xLo - 0.008;
        const double xjHi = xHi - 0.008;
        if (xjHi > 0.0) {
            for (int j = 0; j < jetsUsed; ++j) {
                const Jet& jet = jetTable[static_cast<std::size_t>(j)];
                if (!(jet.length <= xjLo)) {
                    // |width| xjHi is |width xjHi| to the bit, xjHi being positive.
                    reachAbove = std::max(reachAbove, jetRadialReach(jet.width, xjHi));
                }
            }
        }
        const double above = std::numbers::sqrt2 * (0.5 * warpAbove + rollAbove) + reachAbove;
        const double limit = (above * (1.0 + 1e-9) + (1.0 + above) * 1e-10) * (1.0 + 1e-9);
        // A NaN bound leaves the slab unbounded.
        if (limit >= 0.0 && limit < 1e100) {
            slabReach[static_cast<std::size_t>(k)] = limit * limit * (1.0 + 1e-9);
        }
    }
}

bool DetailedFlame::withinSlabs(double x, double y, double z) const {
    if (x <= 0.0 || x >= box.max.x || std::abs(y) > box.max.y || std::abs(z) > box.max.z) {
        return false;
    }
    // The slab bound first: nothing but two products and a comparison.
    return !(y * y + z * z > slabReachSquared(x));
}

void DetailedFlame::turbulentFlames(std::span<const double> x, std::span<const double> y, std::span<const double> z,
                                    std::span<FlameSample> out, Scratch& s) const {
    flameBatches(
        x, y, z, out, s, [this](double px, double py, double pz) { return withinSlabs(px, py, pz); },
        [this](int kept, FlameStages& st) {
            flame_lanes::turbulentFlames(*this, kept, st.points, st.density.data(), st.core.data(),
                                         st.heatOrBase.data());
        });
}

FlameSample DetailedFlame::turbulentFlame(double x, double y, double z) const {
    if (!withinSlabs(x, y, z)) return {};

    // Shape along the plume.
    const double u = x / growth_;
    const double uc = clamp01(u);
    const double roll = 0.035 * rollup * u * u;
    const double cw = (0.013 * math::exp(-20.0 * x) + 0.005) * coreSize;
    const double xj = x - 0.008;

    // The same rejection as below, first with the powers bounded from above by
    // square roots (b^1.1 <= b, b^0.85 <= b^0.75 and b^0.65 <= b^0.5 on [0, 1]),
    // widened so that rounding can never reject a point the exact test keeps.
    if (u >= 0.0) {
        const double root = std::sqrt(uc);
        const double warpAbove = (0.48 * uc + 0.008) * std::abs(turbulence);
        const double profileAbove = (0.4 * root * std::sqrt(root) + 0.014) * std::sqrt(std::max(1.0 - u, 0.0));
        double reachAbove = std::max(kGaussianReach * std::abs(cw), profileAbove);
        if (xj > 0.0) reachAbove = widenByJets(xj, reachAbove);
        const double above = std::numbers::sqrt2 * (0.5 * warpAbove + std::abs(roll)) + reachAbove;
        if (hypotExceeds(y, z, above * (1.0 + 1e-9) + (1.0 + above) * 1e-10)) {
            return {};
        }
    }

    const double warp = (0.48 * math::pow(uc, 1.1) + 0.008) * turbulence;
    const double profileRadius = (0.4 * math::pow(uc, 0.85) + 0.014) * math::pow(std::max(1.0 - u, 0.0), 0.65);

    // Reject before any noise: no core, profile, jet or warp displacement reaches this far.
    double reach = std::max(kGaussianReach * std::abs(cw), profileRadius);
    if (xj > 0.0) reach = widenByJets(xj, reach);
    const double bound = std::numbers::sqrt2 * (0.5 * std::abs(warp) + std::abs(roll)) + reach;
    if (hypotExceeds(y, z, bound + (1.0 + bound) * 1e-10)) {
        return {};
    }

    // Domain warp by three offset fields, plus the roll-up of the outer plume.
    // The axial field is only needed past the envelope test, so it waits.
    const double wx = 5.2 * (x - 0.34 * flow);
    const double wy = 9.3 * y;
    const double wz = 9.3 * z;
    const double nb = fbm(wx + 17.0, wy - 7.0, wz + 3.0, seed + 403u);
    const double yw = y + (nb - 0.5) * warp - roll * math::sin(8.0 * u - 3.5 * flow);
    // The same rejection with the lateral warp known and only the depth warp still bounded.
    const double zNear = std::max(std::abs(z) - (0.5 * std::abs(warp) + std::abs(roll)), 0.0);
    if (hypotExceeds(yw, zNear, reach + (1.0 + reach) * 1e-10)) {
        return {};
    }
    const double nc = fbm(wx - 13.0, wy + 4.0, wz - 8.0, seed + 404u);
    const double zw = z + (nc - 0.5) * warp - roll * math::cos(6.0 * u - 2.7 * flow + 0.8);

    const double d = math::hypot(yw, zw);
    const double edge = profileRadius - d;

    // A zero core width leaves no core rather than 0/0 on the axis itself.
    const double cw2 = cw * cw;
    const double coreG = cw2 > 0.0 ? expOrZero(-(d * d) / cw2) : 0.0;
    const double core = (1.0 - smoothstep((f - 0.2) / 0.62)) * math::exp(-21.0 * x) * coreG * smoothstep(x / 0.008);

    const double kx = smoothstep(x / 0.008);
    const double ke = smoothstep(edge / 0.009);
    const double ku = 1.0 - smoothstep((u - 0.78) / 0.22);

    std::array<double, 8> jetGauss{};
    bool jetsActive = false;
    if (jetsUsed > 0 && xj > 0.0) {
        const double w = jetGaussianWidth(xj);
        const double w2 = w * w;
        for (int j = 0; j < jetsUsed; ++j) {
            const Jet& jet = jetTable[static_cast<std::size_t>(j)];
            if (jet.length > xj) {
                const double r = jet.width * xj;
                const double ey = yw - jet.angleCos * r;
                const double ez = zw - jet.angleSin * r;
                const double gj = expOrZero(-(ey * ey + ez * ez) / w2);
                jetGauss[static_cast<std::size_t>(j)] = gj;
                jetsActive = jetsActive || gj > 0.0;
            }
        }
        jetsActive = jetsActive && jetsStrength > 0.0 && jetScale > 0.0;
    }

    // Outside the envelope only the core (and live jets) remain: skip the reaction texture.
    if ((ku == 0.0 || ke == 0.0) && !jetsActive) {
        return {0.0, core, 0.0};
    }

    // Advected reaction texture; the detail levels fade in with the flame's size on screen.
    const double na = fbm(wx, wy, wz, seed + 402u);
    const double xa = x + (na - 0.5) * warp;
    const double sx = (xa - 0.34 * flow) * ribbonCompress;
    const double sy = yw * ribbonFrequency;
    const double sz = zw * ribbonFrequency;
    const double nr = fbm(18.0 * sx, 30.0 * sy, 30.0 * sz, seed + 420u);
    // A faded-out octave is not sampled: it stays at its mean.
    const auto octave = [&](double amount, double axial, double cross, std::uint32_t offset) {
        return amount == 0.0 ? 0.5 : amount * (noise(axial * sx, cross * sy, cross * sz, seed + offset) - 0.5) + 0.5;
    };
    const double m1 = octave(fade.mediumDetailFade, kMediumAxialFrequency, kMediumCrossFrequency, 421u);
    const double m2 = octave(fade.fineDetailFade, kFineAxialFrequency, kFineCrossFrequency, 422u);
    const double rx = nr + 0.21 * (m1 - 0.5) + 0.085 * (m2 - 0.5);

    // Thin luminous sheets where the reaction value crosses 0.49, and a softer band around them.
    const double sheetArg = (rx - 0.49) / (0.045 + 0.035 * (1.0 - filaments));
    const double sheet = expOrZero(-(sheetArg * sheetArg));
    const double band = 0.2 * smoothstep((rx - 0.37) / 0.11) * (1.0 - smoothstep((rx - 0.62) / 0.12));

    const double hot = noise(7.3 * (xa - 0.24 * flow), 12.7 * yw, 12.7 * zw, seed + 431u);
    const double kh = smoothstep((hot - 0.36) / 0.14);

    const double d0 =
        (1.0 - 0.35 * detail + 0.7 * m2 * detail) * (0.9 * m1 + 0.45) * (0.8 * sheet + band) * kx * ku * ke * kh;

    // Cool fuel pockets are eaten away from the edge; late in the flash the root leaves the muzzle.
    const double ks = smoothstep((edge - 0.8 * tongueSeparation * profileRadius * (1.0 - hot)) / 0.012);
    const double kr = smoothstep((u - 0.9 * std::max(f - 0.32, 0.0)) / 0.045);
    double density = d0 * ks * kr;

    if (jetsUsed > 0 && xj > 0.0) {
        const double a1 = smoothstep(xj / 0.01);
        const double a2 = smoothstep((rx - 0.36) / 0.2);
        for (int j = 0; j < jetsUsed; ++j) {
            const Jet& jet = jetTable[static_cast<std::size_t>(j)];
            if (jet.length > xj) {
                density += 2.0 * jetGauss[static_cast<std::size_t>(j)] * jetsStrength * jetScale *
                           (1.0 - smoothstep(xj / jet.length)) * a1 * a2;
            }
        }
    }

    const double hn = noise(13.4 * (xa - 0.31 * flow) + 21.0, 24.7 * yw, 24.7 * zw, seed + 459u);
    const double heat = clamp01(0.72 * hn + 0.26 + 0.38 * m1 - 0.18 * u - 0.16 * f);
    return {density * flameDensity, core, heat};
}

}  // namespace torvane
