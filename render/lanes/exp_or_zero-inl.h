// expOrZero (render/exp_or_zero.h) in lanes, with its bits: below -746 the
// exponential is +0 anyway, and a vector wholly there skips it. Included
// once per target through Highway's re-include mechanism.
#if defined(TORVANE_RENDER_LANES_EXP_OR_ZERO_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TORVANE_RENDER_LANES_EXP_OR_ZERO_INL_H_
#undef TORVANE_RENDER_LANES_EXP_OR_ZERO_INL_H_
#else
#define TORVANE_RENDER_LANES_EXP_OR_ZERO_INL_H_
#endif

#include "base/lanes/det_math-inl.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace torvane::render_lanes::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class D>
HWY_INLINE hn::Vec<D> expOrZero(D d, hn::Vec<D> a) {
    const auto tail = hn::Lt(a, hn::Set(d, -746.0));
    if (hn::AllTrue(d, tail)) return hn::Zero(d);
    return hn::IfThenZeroElse(tail, torvane::lanes::HWY_NAMESPACE::exp(d, a));
}

}  // namespace torvane::render_lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // TORVANE_RENDER_LANES_EXP_OR_ZERO_INL_H_
