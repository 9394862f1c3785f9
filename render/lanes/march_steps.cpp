// The march's step points and the detailed flame's blue-base falloff at them
// in lanes, once per target: each lane does the scalar operations in their
// order, so it has the scalar bits; the divisions are most of their cost.
#undef HWY_TARGET_INCLUDE
// The path has to name this same file: foreach_target.h includes it again for each target, and
// every pass compiles the lane functions into that target's own namespace, from which the tables
// at the end take them.
#define HWY_TARGET_INCLUDE "render/lanes/march_steps.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <cstddef>
#include <cstdint>

#include "base/lanes/det_math-inl.h"
#include "base/lanes/target.h"
#include "hwy/highway.h"
#include "render/exp_or_zero.h"
#include "render/lanes/march_steps.h"

HWY_BEFORE_NAMESPACE();
namespace torvane::step_lanes::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
namespace lk = torvane::lanes::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

// One step point per lane: lane j of x, y and z together is the j-th point of the vector.
struct Point {
    V x, y, z;
};

// pose.toLocal(p) divided by scale, as scaledLocal does it.
Point scaledLocal(D d, const Point& p, const Pose3D& pose, const Vec3& scale) {
    const auto set = [d](double v) { return hn::Set(d, v); };
    const V dx = hn::Sub(p.x, set(pose.origin.x));
    const V dy = hn::Sub(p.y, set(pose.origin.y));
    const V dz = hn::Sub(p.z, set(pose.origin.z));
    const auto along = [&](const Vec3& axis) {
        // The products are summed x, y, then z without fused operations; another grouping or a
        // fused multiply-add could round differently from the scalar code.
        return hn::Add(hn::Add(hn::Mul(dx, set(axis.x)), hn::Mul(dy, set(axis.y))), hn::Mul(dz, set(axis.z)));
    };
    // A true division per axis: multiplying by a reciprocal would round twice and could change the
    // last bit.
    return {hn::Div(along(pose.axisX), set(scale.x)), hn::Div(along(pose.axisY), set(scale.y)),
            hn::Div(along(pose.axisZ), set(scale.z))};
}

}  // namespace

// Writes whole vectors with aligned stores, so the arrays of s need vector alignment and room up
// to the next multiple of the lane count. The entries past count hold the steps that would follow,
// not copies of the last one.
void placeSteps(const StepFrames& f, double p0, double h, int j0, int count, MarchScratch& s) {
    const D d;
    // 32-bit integers with as many lanes as D, so one vector of indices widens to exactly one
    // vector of doubles.
    const hn::Rebind<std::int32_t, D> di;
    const std::size_t lanes = hn::Lanes(d);
    const auto set = [d](double v) { return hn::Set(d, v); };
    HWY_ALIGN std::int32_t first[hn::MaxLanes(d)];
    for (std::size_t j = 0; j < lanes; ++j) first[j] = static_cast<std::int32_t>(j);
    const auto offsets = hn::Load(di, first);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); i += lanes) {
        // p0 + (j0 + j + 0.5) h, j0 + j as an integer converted exactly.
        const V index = hn::PromoteTo(d, hn::Add(offsets, hn::Set(di, j0 + static_cast<std::int32_t>(i))));
        // Each t comes from its own index instead of a running sum, so rounding does not build up
        // along the ray. With 4 lanes, p0 = 2, h = 0.5, j0 = 8 and i = 4, the indices 12 to 15
        // give t = 8.25, 8.75, 9.25 and 9.75.
        const V t = hn::Add(set(p0), hn::Mul(hn::Add(index, set(0.5)), set(h)));
        const Point p{hn::Add(set(f.ray.origin.x), hn::Mul(t, set(f.ray.direction.x))),
                      hn::Add(set(f.ray.origin.y), hn::Mul(t, set(f.ray.direction.y))),
                      hn::Add(set(f.ray.origin.z), hn::Mul(t, set(f.ray.direction.z)))};
        hn::Store(p.x, d, s.world.x.data() + i);
        hn::Store(p.y, d, s.world.y.data() + i);
        hn::Store(p.z, d, s.world.z.data() + i);
        // The flags hold for the whole interval, so a plain branch does and no lane mask is
        // needed. When one is false, its local arrays keep their old contents.
        if (f.inFlame) {
            const Point l = scaledLocal(d, p, f.pose, f.flameScale);
            hn::Store(l.x, d, s.flameLocal.x.data() + i);
            hn::Store(l.y, d, s.flameLocal.y.data() + i);
            hn::Store(l.z, d, s.flameLocal.z.data() + i);
        }
        if (f.inSmoke) {
            const Point l = scaledLocal(d, p, f.emitterPose, f.smokeScale);
            hn::Store(l.x, d, s.smokeLocal.x.data() + i);
            hn::Store(l.y, d, s.smokeLocal.y.data() + i);
            hn::Store(l.z, d, s.smokeLocal.z.data() + i);
        }
    }
}

// Reads the flame-local points that placeSteps leaves in s, so it must follow a call with inFlame
// set and at least this count; that call also filled the padding lanes read here.
void blueBase(int count, MarchScratch& s) {
    const D d;
    const std::size_t lanes = hn::Lanes(d);
    const auto set = [d](double v) { return hn::Set(d, v); };
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); i += lanes) {
        const V bx = hn::Sub(hn::Load(d, s.flameLocal.x.data() + i), set(0.012));
        const V ly = hn::Load(d, s.flameLocal.y.data() + i);
        const V lz = hn::Load(d, s.flameLocal.z.data() + i);
        // The falloff is tighter along x than across it. At x = 0.032, y = 0.02, z = 0, bx is 0.02
        // and the terms are 4e-4 / 8e-5 = 5 and 4e-4 / 2e-4 = 2, so a is -7.
        const V a = hn::Neg(hn::Add(hn::Div(hn::Mul(bx, bx), set(8e-5)),
                                    hn::Div(hn::Add(hn::Mul(ly, ly), hn::Mul(lz, lz)), set(2e-4))));
        // expOrZero: below -746 the exponential is +0 anyway.
        const auto tail = hn::Lt(a, set(-746.0));
        // On the axis the cut lies about 0.244 from x = 0.012, since 0.244^2 / 8e-5 is close to
        // 746. A vector wholly past it skips exp; a mixed one computes every lane and zeroes those
        // past it.
        const V e = hn::AllTrue(d, tail) ? hn::Zero(d) : hn::IfThenZeroElse(tail, lk::exp(d, a));
        hn::Store(e, d, s.blue.data() + i);
    }
}

}  // namespace torvane::step_lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace torvane::step_lanes {

namespace scalar {

void placeSteps(const StepFrames& f, double p0, double h, int j0, int count, MarchScratch& s) {
    for (int j = 0; j < count; ++j) {
        const auto i = static_cast<std::size_t>(j);
        // j0 + j is added as an integer before the 0.5, as in the lanes, so both forms round t
        // alike.
        const Vec3 p = f.ray.at(p0 + (j0 + j + 0.5) * h);
        s.world.x[i] = p.x;
        s.world.y[i] = p.y;
        s.world.z[i] = p.z;
        if (f.inFlame) {
            const Vec3 l = scaledLocal(p, f.pose, f.flameScale);
            s.flameLocal.x[i] = l.x;
            s.flameLocal.y[i] = l.y;
            s.flameLocal.z[i] = l.z;
        }
        if (f.inSmoke) {
            const Vec3 l = scaledLocal(p, f.emitterPose, f.smokeScale);
            s.smokeLocal.x[i] = l.x;
            s.smokeLocal.y[i] = l.y;
            s.smokeLocal.z[i] = l.z;
        }
    }
}

void blueBase(int count, MarchScratch& s) {
    for (int j = 0; j < count; ++j) {
        const auto i = static_cast<std::size_t>(j);
        const double bx = s.flameLocal.x[i] - 0.012;
        const double ly = s.flameLocal.y[i];
        const double lz = s.flameLocal.z[i];
        // The grouping matches the lane form term for term; regrouping one side alone could break
        // the equality of bits.
        s.blue[i] = expOrZero(-(bx * bx / 8e-5 + (ly * ly + lz * lz) / 2e-4));
    }
}

}  // namespace scalar

void blueBase(int count, MarchScratch& s) {
    static constexpr decltype(&scalar::blueBase) table[lanes::targetCount] = {&scalar::blueBase, &N_SSE4::blueBase,
                                                                              &N_AVX2::blueBase, &N_AVX3::blueBase};
    lanes::pick(table)(count, s);
}

void placeSteps(const StepFrames& f, double p0, double h, int j0, int count, MarchScratch& s) {
    // Each entry must have the scalar function's exact signature, as the element type is taken
    // from it, and the order is that of lanes::Target.
    static constexpr decltype(&scalar::placeSteps) table[lanes::targetCount] = {
        &scalar::placeSteps, &N_SSE4::placeSteps, &N_AVX2::placeSteps, &N_AVX3::placeSteps};
    lanes::pick(table)(f, p0, h, j0, count, s);
}

}  // namespace torvane::step_lanes
#endif  // HWY_ONCE
