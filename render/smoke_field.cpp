#include "render/smoke_field.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/det_math.h"
#include "base/noise.h"
#include "base/scalar.h"
#include "render/lanes/smoke_density.h"

namespace torvane {

namespace {

// Rescales a noise value about 0.5 by the smoke detail; 0.7 leaves it as it is.
double detailContrast(double value, double smokeDetail) {
    if (smokeDetail == 0.7) return value;
    return (smokeDetail / 0.7) * (value - 0.5) + 0.5;
}

}  // namespace

// The puff's term of the smoke sum is density e^(-1.5 q) (1 - smoothstep((q - 6) / 3))
// for q < 9 and falls with q; the cut is where it has fallen to 1e-7 / 64, so that
// fourteen puffs past their cuts sum to under a quarter of density()'s 1e-7
// cut-off, whatever the rounding. A density that is not finite is never cut.
SmokeField::Cut SmokeField::cutOf(const Puff& puff, double moved) {
    const auto movedAlong = [moved](double radius, double centre) {
        return moved * (1.0 + 1e-9) + (std::abs(centre) + 3.0 * std::abs(radius) + 1.0) * 1e-9;
    };
    Cut cut;
    cut.moved = {movedAlong(puff.axialRadius, puff.axial), movedAlong(puff.lateralRadius, puff.lateral),
                 movedAlong(puff.depthRadius, puff.depth)};
    cut.inverse = {(1.0 / std::abs(puff.axialRadius)) * (1.0 - 1e-9),
                   (1.0 / std::abs(puff.lateralRadius)) * (1.0 - 1e-9),
                   (1.0 / std::abs(puff.depthRadius)) * (1.0 - 1e-9)};
    const double density = std::abs(puff.density);
    if (!std::isfinite(density)) {
        cut.q = std::numeric_limits<double>::infinity();
        return cut;
    }
    constexpr double kLimit = 1e-7 / 64.0;
    const auto term = [density](double q) {
        return density * math::exp(-1.5 * q) * (1.0 - smoothstep((q - 6.0) / 3.0));
    };
    // Bisection keeps term(high) <= kLimit; at q = 9 the term is 0.
    double low = 0.0;
    double high = 9.0;
    if (term(low) <= kLimit) high = low;
    for (int i = 0; i < 40 && high > low; ++i) {
        const double mid = 0.5 * (low + high);
        if (term(mid) <= kLimit)
            high = mid;
        else
            low = mid;
    }
    cut.q = high;
    return cut;
}

SmokeField::SmokeField(std::vector<Puff> puffs, const Box3D& bounds, const Look& look)
    : puffs_(std::move(puffs)), bounds_(bounds), look_(look) {
    // The swirl moves a point by at most |0.028 curl| per axis and the
    // billow by at most billow; the slack keeps rounding on the safe side,
    // also for a puff far from the muzzle, where the rounding grows with the position.
    const double moved = std::abs(0.028 * look_.curl) + (look_.billow > 0.0 ? look_.billow : 0.0);
    reach_.reserve(puffs_.size());
    cuts_.reserve(puffs_.size());
    for (const Puff& puff : puffs_) {
        const auto reach = [moved](double radius, double centre) {
            return (3.0 * std::abs(radius) + moved) * (1.0 + 1e-9) + (std::abs(centre) + 1.0) * 1e-9;
        };
        const Vec3 extent{reach(puff.axialRadius, puff.axial), reach(puff.lateralRadius, puff.lateral),
                          reach(puff.depthRadius, puff.depth)};
        reach_.push_back({{puff.axial - extent.x, puff.lateral - extent.y, puff.depth - extent.z},
                          {puff.axial + extent.x, puff.lateral + extent.y, puff.depth + extent.z}});
        cuts_.push_back(cutOf(puff, moved));
    }
}

std::uint32_t SmokeField::liveReach(double x, double y, double z) const {
    // Reject points outside the swirl-widened puff bounds before any trigonometry.
    if (x < bounds_.min.x || y < bounds_.min.y || z < bounds_.min.z || x > bounds_.max.x || y > bounds_.max.y ||
        z > bounds_.max.z)
        return 0;
    // Outside a puff's own reach its q is at least 9, so it adds nothing to
    // the sum; outside all of them the density is exactly 0. A NaN point
    // is outside every reach, as it adds nothing either.
    std::uint32_t reached = 0;
    for (std::size_t i = 0; i < reach_.size(); ++i) {
        const Box3D& r = reach_[i];
        if (x >= r.min.x && x <= r.max.x && y >= r.min.y && y <= r.max.y && z >= r.min.z && z <= r.max.z) {
            reached |= 1u << i;
        }
    }
    // Each reached puff's q is at least that of the point moved straight toward
    // it by the largest displacement; once that passes every puff's cut, the
    // sum stays under 1e-7 and the density is exactly 0.
    for (std::uint32_t left = reached; left != 0; left &= left - 1) {
        const std::size_t i = static_cast<std::size_t>(std::countr_zero(left));
        const Puff& puff = puffs_[i];
        const Cut& cut = cuts_[i];
        const double ea = std::max(std::abs(x - puff.axial) - cut.moved.x, 0.0) * cut.inverse.x;
        const double el = std::max(std::abs(y - puff.lateral) - cut.moved.y, 0.0) * cut.inverse.y;
        const double ed = std::max(std::abs(z - puff.depth) - cut.moved.z, 0.0) * cut.inverse.z;
        if (ea * ea + el * el + ed * ed < cut.q) return reached;
    }
    return 0;
}

Vec3 SmokeField::moved(double x, double y, double z) const {
    const double t = look_.age;
    const double c = -0.028 * look_.curl;
    const double x1 = x + c * math::sin(19.0 * y + 3.3 * t);
    const double y1 = y + c * math::sin(17.0 * z + 2.7 * t + 1.2);
    const double z1 = z + c * math::sin(15.0 * x1 - 2.1 * t + 2.1);
    if (!(look_.billow > 0.0)) return {x1, y1, z1};
    const double x2 = x1 - look_.billow * math::sin(6.0 * y1 + 2.1 * t) * math::cos(4.0 * z1 - 1.4 * t);
    const double y2 = y1 - look_.billow * math::sin(7.0 * z1 + 1.7 * t + 1.1) * math::cos(5.0 * x2 - 1.3 * t);
    const double z2 = z1 - look_.billow * math::sin(6.0 * x2 - 1.9 * t + 2.2) * math::cos(5.0 * y2 + 1.2 * t);
    return {x2, y2, z2};
}

double SmokeField::puffSum(std::uint32_t reached, const Vec3& m) const {
    double d = 0.0;
    for (std::uint32_t left = reached; left != 0; left &= left - 1) {
        const Puff& puff = puffs_[static_cast<std::size_t>(std::countr_zero(left))];
        const double qa = (m.x - puff.axial) / puff.axialRadius;
        const double ql = (m.y - puff.lateral) / puff.lateralRadius;
        const double qd = (m.z - puff.depth) / puff.depthRadius;
        const double q = qa * qa + ql * ql + qd * qd;
        if (!(q < 9.0)) continue;
        d += puff.density * math::exp(-1.5 * q) * (1.0 - smoothstep((q - 6.0) / 3.0));
    }
    return d;
}

double SmokeField::shape(const Vec3& m, double d) const {
    const double t = look_.age;
    const double base = fbm(18.0 * m.x - 0.25 * t, 24.0 * m.y, 24.0 * m.z, look_.seed + 100);
    double fine = noise(61.0 * m.x - 0.4 * t, 73.0 * m.y, 73.0 * m.z, look_.seed + 129);
    if (!look_.detailed) {
        return smoothstep((base - 0.23) / 0.48) * (1.0 - 0.65 * look_.detail + 0.9 * fine * look_.detail);
    }
    const double smokeDetail = look_.detail;
    double micro = smokeDetail != 0.0 ? noise(kMicroAxialFrequency * m.x - 0.55 * t, kMicroCrossFrequency * m.y,
                                              kMicroCrossFrequency * m.z, look_.seed + 139)
                                      : 0.5;
    fine = detailContrast(fine, smokeDetail);
    micro = detailContrast(micro, smokeDetail);
    // Thin smoke erodes more; dense interiors stay.
    const double th = 0.3 + 0.1 * look_.erosion * (1.0 - std::min(d, 1.0));
    return (0.5 * micro + 0.7) * (0.85 * fine + 0.5) *
           math::pow(smoothstep((base + 0.22 * (fine - 0.5) - th) / 0.34), 1.4);
}

double SmokeField::density(double x, double y, double z) const {
    const std::uint32_t reached = liveReach(x, y, z);
    if (reached == 0) return 0.0;
    const Vec3 m = moved(x, y, z);
    const double d = puffSum(reached, m);
    if (d < 1e-7) return 0.0;
    return d * shape(m, d);
}

void SmokeField::densities(std::span<const double> x, std::span<const double> y, std::span<const double> z,
                           std::span<double> out, Scratch& scratch) const {
    for (std::size_t first = 0; first < out.size(); first += kQueryBatch) {
        const int count = static_cast<int>(std::min<std::size_t>(kQueryBatch, out.size() - first));
        densityBlock(count, x.data() + first, y.data() + first, z.data() + first, out.data() + first, scratch);
    }
}

void SmokeField::densityBlock(int count, const double* x, const double* y, const double* z, double* out,
                              Scratch& s) const {
    // Bounds and reach: most points of a ray leave here.
    smoke_lanes::liveReach(*this, count, x, y, z, s.reached.data());
    int live = 0;
    for (int i = 0; i < count; ++i) {
        out[i] = 0.0;
        const std::uint64_t reached = s.reached[static_cast<std::size_t>(i)];
        if (reached == 0) continue;
        const auto k = static_cast<std::size_t>(live++);
        s.index[k] = i;
        s.reached[k] = reached;
        s.moved.x[k] = x[i];
        s.moved.y[k] = y[i];
        s.moved.z[k] = z[i];
    }
    // Swirl, billow and the puff sum; only a sum from 1e-7 on is shaped.
    smoke_lanes::moveAndSum(*this, live, s);
    int shaped = 0;
    for (int j = 0; j < live; ++j) {
        const auto k = static_cast<std::size_t>(j);
        if (s.sum[k] < 1e-7) continue;
        const auto kept = static_cast<std::size_t>(shaped++);
        s.index[kept] = s.index[k];
        s.moved.x[kept] = s.moved.x[k];
        s.moved.y[kept] = s.moved.y[k];
        s.moved.z[kept] = s.moved.z[k];
        s.sum[kept] = s.sum[k];
    }
    // The noise.
    smoke_lanes::shape(*this, shaped, s, s.shape.data());
    for (int j = 0; j < shaped; ++j) {
        const auto k = static_cast<std::size_t>(j);
        out[s.index[k]] = s.sum[k] * s.shape[k];
    }
}

}  // namespace torvane
