// The smoke density's swirl, puff sum and noise in lanes, once per target:
// each lane does the scalar stage's operations in the scalar order (no
// contraction, the lane kernels' scalar bits), so it has the scalar bits.
#undef HWY_TARGET_INCLUDE
// Highway's foreach_target.h includes the file named here again for each further target, so the
// path must resolve from the include root and follow the file if it is renamed. The line has to
// stand before that include.
#define HWY_TARGET_INCLUDE "render/lanes/smoke_density.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/lanes/det_math-inl.h"
#include "base/lanes/noise-inl.h"
#include "base/lanes/target.h"
#include "hwy/highway.h"
#include "render/lanes/smoke_density.h"
#include "render/lanes/smoothstep-inl.h"

// From here to HWY_AFTER_NAMESPACE() functions are compiled with the current target's instruction
// set, so includes stay above it: inline code from a header pulled in here would be built for that
// target too.
HWY_BEFORE_NAMESPACE();
namespace torvane::smoke_lanes::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
namespace lk = torvane::lanes::HWY_NAMESPACE;
namespace rl = torvane::render_lanes::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

// The live points rounded up to whole vectors, the tail filled with copies
// of the last point, so every lane computes something defined.
int padded(const D d, int count, SmokeField::Scratch& s) {
    // The tag's lane count depends on the target, so the padding does too. With count 5 and 4
    // lanes, whole is (5 + 3) / 4 * 4 = 8 and entries 5 to 7 become copies of entry 4.
    const int lanes = static_cast<int>(hn::Lanes(d));
    const int whole = (count + lanes - 1) / lanes * lanes;
    // Needs count of at least 1, which both callers ensure by returning early; at 0 the index
    // would wrap to a huge value.
    const auto last = static_cast<std::size_t>(count - 1);
    // The scratch arrays need room for whole entries, not just count. The sum is copied too
    // because shape() loads whole vectors of it.
    for (auto k = static_cast<std::size_t>(count); k < static_cast<std::size_t>(whole); ++k) {
        s.reached[k] = s.reached[last];
        s.moved.x[k] = s.moved.x[last];
        s.moved.y[k] = s.moved.y[last];
        s.moved.z[k] = s.moved.z[last];
        s.sum[k] = s.sum[last];
    }
    return whole;
}

// SmokeField::moved() of N vectors of the scratch's points from entry k on,
// in place, their statements interleaved (apart from the puff sum, which
// measured faster than inlined into it).
template <std::size_t N>
HWY_NOINLINE void moveVectors(const D d, const SmokeField::Look& look, SmokeField::Scratch& s, std::size_t k) {
    // k has to be a multiple of the lane count, since the loads and stores below are the aligned
    // kind.
    const std::size_t lanes = hn::Lanes(d);
    const double t = look.age;
    const auto set = [&](double v) { return hn::Set(d, v); };
    const V c = set(-0.028 * look.curl);
    const V b = set(look.billow);
    V x[N], y[N], z[N];
    for (std::size_t u = 0; u < N; ++u) {
        x[u] = hn::Load(d, s.moved.x.data() + k + u * lanes);
        y[u] = hn::Load(d, s.moved.y.data() + k + u * lanes);
        z[u] = hn::Load(d, s.moved.z.data() + k + u * lanes);
    }
    // The three swirl steps run in sequence on the updated coordinates: x bends by the old y, y by
    // the old z, but z by the x just changed. Reordering them, or working from saved copies, would
    // change the result. Each statement loops over all N vectors before the next starts, which
    // interleaves their independent work.
    for (std::size_t u = 0; u < N; ++u)
        x[u] = hn::Add(x[u], hn::Mul(c, lk::sin(d, hn::Add(hn::Mul(set(19.0), y[u]), set(3.3 * t)))));
    for (std::size_t u = 0; u < N; ++u)
        y[u] =
            hn::Add(y[u], hn::Mul(c, lk::sin(d, hn::Add(hn::Add(hn::Mul(set(17.0), z[u]), set(2.7 * t)), set(1.2)))));
    for (std::size_t u = 0; u < N; ++u)
        z[u] =
            hn::Add(z[u], hn::Mul(c, lk::sin(d, hn::Add(hn::Sub(hn::Mul(set(15.0), x[u]), set(2.1 * t)), set(2.1)))));
    // The billow step chains in the same way: x reads the swirled y and z, then y reads the new x,
    // then z reads the new x and y. Without billow its six sine and cosine calls per vector are
    // skipped.
    if (look.billow > 0.0) {
        for (std::size_t u = 0; u < N; ++u)
            x[u] = hn::Sub(x[u], hn::Mul(hn::Mul(b, lk::sin(d, hn::Add(hn::Mul(set(6.0), y[u]), set(2.1 * t)))),
                                         lk::cos(d, hn::Sub(hn::Mul(set(4.0), z[u]), set(1.4 * t)))));
        for (std::size_t u = 0; u < N; ++u)
            y[u] = hn::Sub(
                y[u], hn::Mul(hn::Mul(b, lk::sin(d, hn::Add(hn::Add(hn::Mul(set(7.0), z[u]), set(1.7 * t)), set(1.1)))),
                              lk::cos(d, hn::Sub(hn::Mul(set(5.0), x[u]), set(1.3 * t)))));
        for (std::size_t u = 0; u < N; ++u)
            z[u] = hn::Sub(
                z[u], hn::Mul(hn::Mul(b, lk::sin(d, hn::Add(hn::Sub(hn::Mul(set(6.0), x[u]), set(1.9 * t)), set(2.2)))),
                              lk::cos(d, hn::Add(hn::Mul(set(5.0), y[u]), set(1.2 * t)))));
    }
    for (std::size_t u = 0; u < N; ++u) {
        hn::Store(x[u], d, s.moved.x.data() + k + u * lanes);
        hn::Store(y[u], d, s.moved.y.data() + k + u * lanes);
        hn::Store(z[u], d, s.moved.z.data() + k + u * lanes);
    }
}

}  // namespace

// A point's mask has bit i set when the reach box of puff i contains it. The mask survives only if
// the point is within the bounds and passes the finer cut test of at least one of those puffs;
// otherwise the answer is 0. The puffs, reaches and cuts are parallel arrays under one index.
void liveReach(const SmokeField& field, int count, const double* x, const double* y, const double* z,
               std::uint64_t* reached) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const D d;
    const hn::RebindToUnsigned<D> du;
    const std::size_t lanes = hn::Lanes(d);
    const Box3D& bounds = field.bounds();
    const auto& puffs = field.puffs();
    const auto& reaches = field.reaches();
    const auto& cuts = field.cuts();
    const auto within = [&](V v, double lo, double hi) {
        return hn::And(hn::Ge(v, hn::Set(d, lo)), hn::Le(v, hn::Set(d, hi)));
    };
    // How far the point lies outside the largest displacement, in radii.
    const auto beyond = [&](V v, double centre, double moved, double inverse) {
        // Within the displacement the offset is negative and counts as 0. With centre 0, moved 0.1
        // and inverse 10, v = 0.05 gives 0 and v = 0.3 gives (0.3 - 0.1) * 10 = 2.
        const V off = hn::Sub(hn::Abs(hn::Sub(v, hn::Set(d, centre))), hn::Set(d, moved));
        const V zero = hn::Zero(d);
        return hn::Mul(hn::IfThenElse(hn::Lt(off, zero), zero, off), hn::Set(d, inverse));
    };
    // Only the puffs whose reach meets the box around the whole batch can
    // reach one of its points (a NaN coordinate is in no reach, so it is left out).
    Box3D around{{inf, inf, inf}, {-inf, -inf, -inf}};
    // Comparisons with NaN are false, so such a coordinate never widens the box. If no point
    // widens an axis, it stays inverted at +inf to -inf and no puff passes the overlap test.
    for (int i = 0; i < count; ++i) {
        if (x[i] < around.min.x) around.min.x = x[i];
        if (y[i] < around.min.y) around.min.y = y[i];
        if (z[i] < around.min.z) around.min.z = z[i];
        if (x[i] > around.max.x) around.max.x = x[i];
        if (y[i] > around.max.y) around.max.y = y[i];
        if (z[i] > around.max.z) around.max.z = z[i];
    }
    // The puff index is the bit position, so the shift is defined only for fewer than 65 puffs.
    std::uint64_t candidates = 0;
    for (std::size_t i = 0; i < puffs.size(); ++i) {
        const Box3D& r = reaches[i];
        if (r.min.x <= around.max.x && r.max.x >= around.min.x && r.min.y <= around.max.y && r.max.y >= around.min.y &&
            r.min.z <= around.max.z && r.max.z >= around.min.z)
            candidates |= std::uint64_t{1} << i;
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); k += lanes) {
        // The last vector may be partial. With count 6 and 4 lanes, the second round has n = 2:
        // lanes 0 and 1 take points 4 and 5, and lanes 2 and 3 repeat point 5. The inputs are
        // const, so the padding goes through local arrays instead of in place.
        const std::size_t n = std::min(lanes, static_cast<std::size_t>(count) - k);
        V vx, vy, vz;
        if (n == lanes) {
            // Unaligned loads, because nothing here requires the caller's coordinate arrays to be
            // aligned.
            vx = hn::LoadU(d, x + k);
            vy = hn::LoadU(d, y + k);
            vz = hn::LoadU(d, z + k);
        } else {
            HWY_ALIGN double px[hn::MaxLanes(d)], py[hn::MaxLanes(d)], pz[hn::MaxLanes(d)];
            for (std::size_t j = 0; j < lanes; ++j) {
                const std::size_t i = k + (j < n ? j : n - 1);
                px[j] = x[i];
                py[j] = y[i];
                pz[j] = z[i];
            }
            vx = hn::Load(d, px);
            vy = hn::Load(d, py);
            vz = hn::Load(d, pz);
        }
        // The negated outside test of the scalar code: a NaN coordinate is inside the bounds there.
        const auto outside =
            hn::Or(hn::Or(hn::Or(hn::Lt(vx, hn::Set(d, bounds.min.x)), hn::Lt(vy, hn::Set(d, bounds.min.y))),
                          hn::Or(hn::Lt(vz, hn::Set(d, bounds.min.z)), hn::Gt(vx, hn::Set(d, bounds.max.x)))),
                   hn::Or(hn::Gt(vy, hn::Set(d, bounds.max.y)), hn::Gt(vz, hn::Set(d, bounds.max.z))));
        auto mask = hn::Zero(du);
        auto live = hn::Lt(hn::Zero(d), hn::Zero(d));  // no lane yet (FirstN would need BMI2)
        // A vector wholly outside the bounds skips the puffs and stores zero masks.
        if (!hn::AllTrue(d, outside)) {
            // Visits the set bits from the lowest up, clearing one each round: 0b10100 gives puff
            // 2, then puff 4.
            for (std::uint64_t left = candidates; left != 0; left &= left - 1) {
                const auto i = static_cast<std::size_t>(std::countr_zero(left));
                const Box3D& r = reaches[i];
                const auto in = hn::And(hn::And(within(vx, r.min.x, r.max.x), within(vy, r.min.y, r.max.y)),
                                        within(vz, r.min.z, r.max.z));
                if (hn::AllFalse(d, in)) continue;
                // The bit is recorded before the early continue below, because the mask must name
                // every puff whose reach holds the point, while the cut tests may stop once the
                // lanes are decided.
                mask = hn::Or(mask, hn::IfThenElseZero(hn::RebindMask(du, in), hn::Set(du, std::uint64_t{1} << i)));
                // Once every lane inside the bounds is live, further cuts change nothing.
                if (hn::AllTrue(d, hn::Or(live, outside))) continue;
                const SmokeField::Puff& puff = puffs[i];
                const SmokeField::Cut& cut = cuts[i];
                const V ea = beyond(vx, puff.axial, cut.moved.x, cut.inverse.x);
                const V el = beyond(vy, puff.lateral, cut.moved.y, cut.inverse.y);
                const V ed = beyond(vz, puff.depth, cut.moved.z, cut.inverse.z);
                const V q = hn::Add(hn::Add(hn::Mul(ea, ea), hn::Mul(el, el)), hn::Mul(ed, ed));
                // One passing cut is enough to make a lane live, and it then keeps the bits of all
                // its reaches. A point in reaches 1 and 3 that passes only the cut of puff 3 gets
                // 0b1010; passing neither, it gets 0.
                live = hn::Or(live, hn::And(in, hn::Lt(q, hn::Set(d, cut.q))));
            }
        }
        // AndNot negates its first argument, so this is live and not outside.
        const auto kept = hn::AndNot(outside, live);
        mask = hn::IfThenElseZero(hn::RebindMask(du, kept), mask);
        HWY_ALIGN std::uint64_t out[hn::MaxLanes(d)];
        hn::Store(mask, du, out);
        // Only the n real lanes are written, so the output needs just count entries.
        for (std::size_t j = 0; j < n; ++j) reached[k + j] = out[j];
    }
}

// Expects the unmoved points in s.moved and their puff masks in s.reached. The points are
// overwritten with their displaced positions, so a second call on the same scratch would displace
// them again.
void moveAndSum(const SmokeField& field, int count, SmokeField::Scratch& s) {
    if (count <= 0) return;
    const D d;
    const hn::RebindToUnsigned<D> du;
    const std::size_t lanes = hn::Lanes(d);
    // Padding comes before the move, so the filler lanes are displaced along with the last point.
    const auto whole = static_cast<std::size_t>(padded(d, count, s));
    const SmokeField::Look& look = field.look();
    const auto& puffs = field.puffs();
    // Each vector's swirl and billow is one chain of dependent sines; two
    // vectors side by side give the core independent work to overlap.
    std::size_t k = 0;
    // Since whole is a multiple of lanes, at most one vector remains after the pairs. With 4 lanes
    // and whole = 12, the pair covers entries 0 to 7 and the single vector 8 to 11.
    for (; k + 2 * lanes <= whole; k += 2 * lanes) moveVectors<2>(d, look, s, k);
    if (k < whole) moveVectors<1>(d, look, s, k);
    for (k = 0; k < whole; k += lanes) {
        const V mx = hn::Load(d, s.moved.x.data() + k);
        const V my = hn::Load(d, s.moved.y.data() + k);
        const V mz = hn::Load(d, s.moved.z.data() + k);

        // The reached puffs in their order: a lane adds a puff's term only
        // where the scalar sum does, so its sum keeps the scalar rounding.
        std::uint64_t any = 0;
        // The union of the lanes' masks picks the puffs to evaluate; the has mask below then
        // limits each one to the lanes that carry its bit.
        for (std::size_t j = 0; j < lanes; ++j) any |= s.reached[k + j];
        const auto reached = hn::Load(du, s.reached.data() + k);
        V sum = hn::Zero(d);
        for (std::uint64_t left = any; left != 0; left &= left - 1) {
            const auto i = static_cast<std::size_t>(std::countr_zero(left));
            const SmokeField::Puff& puff = puffs[i];
            const auto bit = hn::Set(du, std::uint64_t{1} << i);
            const auto has = hn::RebindMask(d, hn::Ne(hn::And(reached, bit), hn::Zero(du)));
            const V qa = hn::Div(hn::Sub(mx, hn::Set(d, puff.axial)), hn::Set(d, puff.axialRadius));
            const V ql = hn::Div(hn::Sub(my, hn::Set(d, puff.lateral)), hn::Set(d, puff.lateralRadius));
            const V qd = hn::Div(hn::Sub(mz, hn::Set(d, puff.depth)), hn::Set(d, puff.depthRadius));
            const V q = hn::Add(hn::Add(hn::Mul(qa, qa), hn::Mul(ql, ql)), hn::Mul(qd, qd));
            // The cutoff at q = 9 meets the end of the edge fade, where (9 - 6) / 3 = 1 brings the
            // edge factor to 0, so the sum has no step there. Up to q = 6 the factor is 1, and at
            // 7.5 it is 0.5.
            const auto adds = hn::And(has, hn::Lt(q, hn::Set(d, 9.0)));
            if (hn::AllFalse(d, adds)) continue;
            const V fall = lk::exp(d, hn::Mul(hn::Set(d, -1.5), q));
            const V edge =
                hn::Sub(hn::Set(d, 1.0), rl::smoothstep(d, hn::Div(hn::Sub(q, hn::Set(d, 6.0)), hn::Set(d, 3.0))));
            const V term = hn::Mul(hn::Mul(hn::Set(d, puff.density), fall), edge);
            sum = hn::IfThenElse(adds, hn::Add(sum, term), sum);
        }
        hn::Store(sum, d, s.sum.data() + k);
    }
}

// Reads the displaced points and, for the detailed look, the sums, so moveAndSum() has to run
// first on the same scratch. The answers go to the caller's array, which needs only count entries.
void shape(const SmokeField& field, int count, SmokeField::Scratch& s, double* shape) {
    if (count <= 0) return;
    const D d;
    const std::size_t lanes = hn::Lanes(d);
    const auto whole = static_cast<std::size_t>(padded(d, count, s));
    const SmokeField::Look& look = field.look();
    const double t = look.age;
    const V one = hn::Set(d, 1.0);
    const V half = hn::Set(d, 0.5);
    // Rescales a noise value about 0.5 by the smoke detail; 0.7 leaves it as it is.
    const auto contrast = [&](V v) {
        // Returning early also preserves the bits: even at a scale of 1, subtracting and adding
        // 0.5 can round, and a value of 1e-20 would come back as 0. At detail 1.4 the scale is 2,
        // so 0.6 becomes 0.7.
        if (look.detail == 0.7) return v;
        return hn::Add(hn::Mul(hn::Set(d, look.detail / 0.7), hn::Sub(v, half)), half);
    };
    for (std::size_t k = 0; k < whole; k += lanes) {
        const V x = hn::Load(d, s.moved.x.data() + k);
        const V y = hn::Load(d, s.moved.y.data() + k);
        const V z = hn::Load(d, s.moved.z.data() + k);
        // Subtracting a multiple of the age from the scaled x makes the pattern drift towards +x
        // as the smoke ages. Each noise layer adds its own offset to the seed, so the layers don't
        // share one.
        const V base = lk::fbm(d, hn::Sub(hn::Mul(hn::Set(d, 18.0), x), hn::Set(d, 0.25 * t)),
                               hn::Mul(hn::Set(d, 24.0), y), hn::Mul(hn::Set(d, 24.0), z), look.seed + 100);
        V fine = lk::noise(d, hn::Sub(hn::Mul(hn::Set(d, 61.0), x), hn::Set(d, 0.4 * t)), hn::Mul(hn::Set(d, 73.0), y),
                           hn::Mul(hn::Set(d, 73.0), z), look.seed + 129);
        V result;
        if (!look.detailed) {
            // The ramp rises from 0 at a base of 0.23 to 1 at 0.71. The grain is 1 at detail 0
            // whatever the fine noise; at detail 1 and fine 0.5 it is 0.35 + 0.45 = 0.8.
            const V ramp = rl::smoothstep(d, hn::Div(hn::Sub(base, hn::Set(d, 0.23)), hn::Set(d, 0.48)));
            const V grain = hn::Add(hn::Set(d, 1.0 - 0.65 * look.detail),
                                    hn::Mul(hn::Mul(hn::Set(d, 0.9), fine), hn::Set(d, look.detail)));
            result = hn::Mul(ramp, grain);
        } else {
            // At detail 0 the contrast scale is 0 and any finite noise would end up at 0.5, so
            // that value stands in and the noise call is saved.
            V micro = half;
            if (look.detail != 0.0) {
                micro = lk::noise(
                    d, hn::Sub(hn::Mul(hn::Set(d, SmokeField::kMicroAxialFrequency), x), hn::Set(d, 0.55 * t)),
                    hn::Mul(hn::Set(d, SmokeField::kMicroCrossFrequency), y),
                    hn::Mul(hn::Set(d, SmokeField::kMicroCrossFrequency), z), look.seed + 139);
            }
            fine = contrast(fine);
            micro = contrast(micro);
            // Thin smoke erodes more; dense interiors stay.
            const V sum = hn::Load(d, s.sum.data() + k);
            const V capped = hn::IfThenElse(hn::Lt(one, sum), one, sum);
            // The threshold rises as the puff sum falls below 1. With erosion 1, a sum of 0.2
            // gives 0.3 + 0.1 * 0.8 = 0.38, while a sum of 1 or more gives 0.3.
            const V th = hn::Add(hn::Set(d, 0.3), hn::Mul(hn::Set(d, 0.1 * look.erosion), hn::Sub(one, capped)));
            // Fine noise shifts the base by up to 0.11 either way while it lies in 0 to 1. With
            // base 0.47, fine 0.5 and threshold 0.3 the edge is 0.17 / 0.34 = 0.5.
            const V edge =
                hn::Div(hn::Sub(hn::Add(base, hn::Mul(hn::Set(d, 0.22), hn::Sub(fine, half))), th), hn::Set(d, 0.34));
            const V grain =
                hn::Mul(hn::Add(hn::Mul(half, micro), hn::Set(d, 0.7)), hn::Add(hn::Mul(hn::Set(d, 0.85), fine), half));
            result = hn::Mul(grain, lk::pow(d, rl::smoothstep(d, edge), hn::Set(d, 1.4)));
        }
        // Only a vector made up entirely of real points is stored directly; the last partial one
        // goes through a buffer so that nothing is written past count.
        if (k + lanes <= static_cast<std::size_t>(count)) {
            hn::StoreU(result, d, shape + k);
        } else {
            HWY_ALIGN double tail[hn::MaxLanes(d)];
            hn::Store(result, d, tail);
            for (std::size_t j = 0; k + j < static_cast<std::size_t>(count); ++j) shape[k + j] = tail[j];
        }
    }
}

}  // namespace torvane::smoke_lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace torvane::smoke_lanes {

namespace scalar {

// The scalar forms call the field's own methods point by point and need no padding, so they leave
// the scratch entries beyond count untouched.
void liveReach(const SmokeField& field, int count, const double* x, const double* y, const double* z,
               std::uint64_t* reached) {
    for (int i = 0; i < count; ++i) reached[i] = field.liveReach(x[i], y[i], z[i]);
}

void moveAndSum(const SmokeField& field, int count, SmokeField::Scratch& s) {
    for (int j = 0; j < count; ++j) {
        const auto k = static_cast<std::size_t>(j);
        // All three coordinates are read before any is overwritten, and the sum below is taken at
        // the moved point, as in the lane form.
        const Vec3 m = field.moved(s.moved.x[k], s.moved.y[k], s.moved.z[k]);
        s.moved.x[k] = m.x;
        s.moved.y[k] = m.y;
        s.moved.z[k] = m.z;
        // The cast keeps bits 0 to 31, so puff indices have to stay below 32 for this path to sum
        // the same puffs as the vector paths.
        s.sum[k] = field.puffSum(static_cast<std::uint32_t>(s.reached[k]), m);
    }
}

void shape(const SmokeField& field, int count, SmokeField::Scratch& s, double* shape) {
    for (int j = 0; j < count; ++j) {
        const auto k = static_cast<std::size_t>(j);
        shape[k] = field.shape({s.moved.x[k], s.moved.y[k], s.moved.z[k]}, s.sum[k]);
    }
}

}  // namespace scalar

// One table per entry point, in the order of lanes::Target.
#define TORVANE_PER_TARGET(name) \
    { &scalar::name, &N_SSE4::name, &N_AVX2::name, &N_AVX3::name }

void liveReach(const SmokeField& field, int count, const double* x, const double* y, const double* z,
               std::uint64_t* reached) {
    // The table has to list the targets in enum order, because the entry is picked by position. It
    // names all three vector namespaces, so the build must compile each of those targets.
    static constexpr decltype(&scalar::liveReach) table[lanes::targetCount] = TORVANE_PER_TARGET(liveReach);
    lanes::pick(table)(field, count, x, y, z, reached);
}

void moveAndSum(const SmokeField& field, int count, SmokeField::Scratch& s) {
    static constexpr decltype(&scalar::moveAndSum) table[lanes::targetCount] = TORVANE_PER_TARGET(moveAndSum);
    lanes::pick(table)(field, count, s);
}

void shape(const SmokeField& field, int count, SmokeField::Scratch& s, double* shape) {
    static constexpr decltype(&scalar::shape) table[lanes::targetCount] = TORVANE_PER_TARGET(shape);
    lanes::pick(table)(field, count, s, shape);
}

#undef TORVANE_PER_TARGET

}  // namespace torvane::smoke_lanes
#endif  // HWY_ONCE
