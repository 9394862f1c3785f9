#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <numbers>

#include "model/det_math.h"
#include "model/scalar.h"
#include "render/exp_or_zero.h"
#include "render/instant_renderer.h"
#include "render/noise.h"

namespace torvane {

namespace {

constexpr double kPi = std::numbers::pi;

// March steps through the Legacy smoke, by quality.
int smokeSteps(int quality) {
    switch (quality) {
        case 0: return 8;
        case 2: return 20;
        case 3: return 32;
        default: return 12;
    }
}

// Rescales a noise value about 0.5 by the smoke detail; 0.7 leaves it as it is.
double detailContrast(double value, double smokeDetail) {
    if (smokeDetail == 0.7) return value;
    return (smokeDetail / 0.7) * (value - 0.5) + 0.5;
}

}  // namespace

double InstantRenderer::smokeField(double x, double y, double z) const {
    // Reject points outside the swirl-widened puff bounds before any trigonometry.
    if (x < smokeBounds.min.x || y < smokeBounds.min.y || z < smokeBounds.min.z || x > smokeBounds.max.x ||
        y > smokeBounds.max.y || z > smokeBounds.max.z)
        return 0.0;
    // Outside a puff's own reach its q is at least 9, so it adds nothing to
    // the sum below; outside all of them the density is exactly 0. A NaN point
    // is outside every reach, as it adds nothing either.
    std::uint32_t reached = 0;
    for (std::size_t i = 0; i < puffReach.size(); ++i) {
        const Box3D& r = puffReach[i];
        if (x >= r.min.x && x <= r.max.x && y >= r.min.y && y <= r.max.y && z >= r.min.z && z <= r.max.z) {
            reached |= 1u << i;
        }
    }
    if (reached == 0) return 0.0;
    // Each reached puff's q is at least that of the point moved straight toward
    // it by the largest displacement; once that passes every puff's cut, the
    // sum stays under 1e-7 and the density is exactly 0 below.
    {
        bool live = false;
        for (std::uint32_t left = reached; left != 0 && !live; left &= left - 1) {
            const std::size_t i = static_cast<std::size_t>(std::countr_zero(left));
            const Puff& puff = puffs[i];
            const PuffCut& cut = puffCuts[i];
            const double ea = std::max(std::abs(x - puff.axial) - cut.moved.x, 0.0) * cut.inverse.x;
            const double el = std::max(std::abs(y - puff.lateral) - cut.moved.y, 0.0) * cut.inverse.y;
            const double ed = std::max(std::abs(z - puff.depth) - cut.moved.z, 0.0) * cut.inverse.z;
            live = ea * ea + el * el + ed * ed < cut.q;
        }
        if (!live) return 0.0;
    }

    const double t = smokeAge;
    const double c = -0.028 * settings.smokeCurl;
    const double x1 = x + c * math::sin(19.0 * y + 3.3 * t);
    const double y1 = y + c * math::sin(17.0 * z + 2.7 * t + 1.2);
    const double z1 = z + c * math::sin(15.0 * x1 - 2.1 * t + 2.1);

    double x2 = x1;
    double y2 = y1;
    double z2 = z1;
    if (billow > 0.0) {
        x2 = x1 - billow * math::sin(6.0 * y1 + 2.1 * t) * math::cos(4.0 * z1 - 1.4 * t);
        y2 = y1 - billow * math::sin(7.0 * z1 + 1.7 * t + 1.1) * math::cos(5.0 * x2 - 1.3 * t);
        z2 = z1 - billow * math::sin(6.0 * x2 - 1.9 * t + 2.2) * math::cos(5.0 * y2 + 1.2 * t);
    }

    // The reached puffs in their order, so the sum keeps its rounding.
    double d = 0.0;
    for (std::uint32_t left = reached; left != 0; left &= left - 1) {
        const Puff& puff = puffs[static_cast<std::size_t>(std::countr_zero(left))];
        const double qa = (x2 - puff.axial) / puff.axialRadius;
        const double ql = (y2 - puff.lateral) / puff.lateralRadius;
        const double qd = (z2 - puff.depth) / puff.depthRadius;
        const double q = qa * qa + ql * ql + qd * qd;
        if (!(q < 9.0)) continue;
        d += puff.density * math::exp(-1.5 * q) * (1.0 - smoothstep((q - 6.0) / 3.0));
    }
    if (d < 1e-7) return 0.0;

    const double base = fbm(18.0 * x2 - 0.25 * t, 24.0 * y2, 24.0 * z2, shotHash + 100);
    double fine = noise(61.0 * x2 - 0.4 * t, 73.0 * y2, 73.0 * z2, shotHash + 129);

    double shape = 0.0;
    if (!detailed()) {
        shape = smoothstep((base - 0.23) / 0.48) * (1.0 - 0.65 * settings.smokeDetail + 0.9 * fine * settings.smokeDetail);
    } else {
        const double smokeDetail = settings.smokeDetail;
        double micro = smokeDetail != 0.0
                           ? noise(137.0 * x2 - 0.55 * t, 151.0 * y2, 151.0 * z2, shotHash + 139)
                           : 0.5;
        fine = detailContrast(fine, smokeDetail);
        micro = detailContrast(micro, smokeDetail);
        // Thin smoke erodes more; dense interiors stay.
        const double th = 0.3 + 0.1 * settings.smokeErosion * (1.0 - std::min(d, 1.0));
        shape = (0.5 * micro + 0.7) * (0.85 * fine + 0.5) *
                math::pow(smoothstep((base + 0.22 * (fine - 0.5) - th) / 0.34), 1.4);
    }
    return d * shape;
}

Pixel InstantRenderer::smokeSample(double x, double y) const {
    if (puffs.empty()) return Pixel{};
    const double t = smokeAge;

    // Offset from the emitter's muzzle, moved by wind and rise.
    const double px = x - emitter.center.x - settings.windX * t;
    const double py = y - emitter.center.y - settings.windY * t - t * settings.smokeRise * emitterLength;
    const double ax = (px * emitterRotationCos + py * emitterRotationSin - emitter.offsetX) / emitterLength;
    const double ay = (py * emitterRotationCos - px * emitterRotationSin - emitter.offsetY) / emitterLength;

    // Reject whole pixels by the puffs' axial and lateral extent before marching.
    double minAx = 100.0;
    double maxAx = -100.0;
    double maxLat = 0.0;
    for (const Puff& puff : puffs) {
        minAx = std::min(minAx, puff.axial - 4.5 * puff.radius);
        maxAx = std::max(maxAx, puff.axial + 4.5 * puff.radius);
        maxLat = std::max(maxLat, std::abs(puff.lateral) + 3.0 * emitterWidthScale * puff.radius);
    }
    const double m = 0.04 * settings.smokeCurl;
    if (ax < minAx - m || ax > maxAx + m || std::abs(ay) > maxLat + m) return Pixel{};

    const int n = smokeSteps(settings.quality);
    const double h = m + smokeReach;
    const double dz = 2.0 * h / n;

    // The key light is fixed in the screen plane, so it turns against the barrel.
    const double lambda = (settings.smokeLightAngle - emitter.rotation) * kPi / 180.0;
    const double probeX = ax + 0.06 * math::cos(lambda);
    const double probeY = ay + 0.06 * math::sin(lambda);

    const double coverage = std::min(settings.intensity, 1.0);
    double T = 1.0;
    double R = 0.0;
    double G = 0.0;
    double B = 0.0;
    for (int k = 0; k < n; ++k) {
        const double zk = (k + 0.5) * dz - h;
        const double d = smokeField(ax, ay, zk);
        if (d < 1e-7) continue;
        const double sh = settings.smokeShadow > 0.0
                              ? math::exp(-2.5 * settings.smokeShadow * smokeField(probeX, probeY, zk - 0.07))
                              : 1.0;
        const double kappa = 18.0 * d * settings.smoke * profile.smokeScale * event.smoke * dz * coverage;
        const double alpha = -math::expm1(-kappa);
        const double L = settings.smokeBrightness * (0.25 + 0.95 * sh);
        const double wx = ax - 0.08;
        const double W = 0.24 * event.flash * expOrZero(-18.0 * (zk * zk + wx * wx + ay * ay));
        R += alpha * T * (L + W);
        G += alpha * T * (0.98 * L + 0.55 * W);
        B += alpha * T * (0.96 * L + 0.2 * W);
        T *= math::exp(-kappa);
    }
    return Pixel{static_cast<float>(R), static_cast<float>(G), static_cast<float>(B), static_cast<float>(1.0 - T)};
}

}  // namespace torvane
