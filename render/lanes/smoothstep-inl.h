// clamp01 and smoothstep (base/scalar.h) and std::max in lanes, with their
// bits: the clamp keeps a NaN as std::clamp does, the maximum as std::max. Included once per target through
// Highway's re-include mechanism.
#if defined(TORVANE_RENDER_LANES_SMOOTHSTEP_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TORVANE_RENDER_LANES_SMOOTHSTEP_INL_H_
#undef TORVANE_RENDER_LANES_SMOOTHSTEP_INL_H_
#else
#define TORVANE_RENDER_LANES_SMOOTHSTEP_INL_H_
#endif

#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace torvane::render_lanes::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class D>
HWY_INLINE hn::Vec<D> clamp01(D d, hn::Vec<D> t) {
    const hn::Vec<D> zero = hn::Zero(d);
    const hn::Vec<D> one = hn::Set(d, 1.0);
    return hn::IfThenElse(hn::Lt(t, zero), zero, hn::IfThenElse(hn::Lt(one, t), one, t));
}

// std::max(a, b): b where a < b, else a.
template <class V>
HWY_INLINE V maxOf(V a, V b) {
    return hn::IfThenElse(hn::Lt(a, b), b, a);
}

template <class D>
HWY_INLINE hn::Vec<D> smoothstep(D d, hn::Vec<D> t) {
    const hn::Vec<D> c = clamp01(d, t);
    return hn::Mul(hn::Mul(c, c), hn::Sub(hn::Set(d, 3.0), hn::Mul(hn::Set(d, 2.0), c)));
}

}  // namespace torvane::render_lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // TORVANE_RENDER_LANES_SMOOTHSTEP_INL_H_
