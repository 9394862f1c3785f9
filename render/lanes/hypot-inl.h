// math::hypot (base/det_math.h) in lanes, with its bits, and the lane form of
// hypotExceeds (render/hypot_exceeds.h). The lanes take the scalar code's
// main path (finite, nonzero, no rescaling, exponents at most 60 apart); the
// rest go to the scalar function. Included once per target through
// Highway's re-include mechanism.
#if defined(TORVANE_RENDER_LANES_HYPOT_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TORVANE_RENDER_LANES_HYPOT_INL_H_
#undef TORVANE_RENDER_LANES_HYPOT_INL_H_
#else
#define TORVANE_RENDER_LANES_HYPOT_INL_H_
#endif

#include <bit>
#include <cstddef>
#include <cstdint>

#include "base/det_math.h"
#include "base/lanes/det_math-inl.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace torvane::render_lanes::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class D>
HWY_INLINE hn::Vec<D> hypot(D d, hn::Vec<D> x, hn::Vec<D> y) {
    namespace md = torvane::lanes::HWY_NAMESPACE::math_detail;
    const hn::RebindToSigned<D> di;
    const hn::Vec<D> ax0 = hn::Abs(x);
    const hn::Vec<D> ay0 = hn::Abs(y);
    const auto swap = hn::Lt(ax0, ay0);
    const hn::Vec<D> ax = hn::IfThenElse(swap, ay0, ax0);
    const hn::Vec<D> ay = hn::IfThenElse(swap, ax0, ay0);
    // Biased exponents as integers; both operands are non-negative here.
    const auto exponentGap = hn::Sub(hn::ShiftRight<52>(hn::BitCast(di, ax)), hn::ShiftRight<52>(hn::BitCast(di, ay)));
    // Negated so that NaN, infinite, zero and rescaled operands all leave the main path.
    const auto main = hn::And(hn::And(hn::Ge(ay, hn::Set(d, 0x1p-450)), hn::Lt(ax, hn::Set(d, 0x1p451))),
                              hn::RebindMask(d, hn::Not(hn::Gt(exponentGap, hn::Set(di, 60)))));
    const md::Dd<D> xx = md::twoProd(d, ax, ax);
    const md::Dd<D> yy = md::twoProd(d, ay, ay);
    const md::Dd<D> sum = md::fastTwoSum(d, xx.hi, yy.hi);
    const hn::Vec<D> lo = hn::Add(hn::Add(sum.lo, xx.lo), yy.lo);
    const hn::Vec<D> r = hn::Sqrt(sum.hi);
    const md::Dd<D> rr = md::twoSquare(d, r);
    const hn::Vec<D> c = hn::Div(hn::Add(hn::Sub(hn::Sub(sum.hi, rr.hi), rr.lo), lo), hn::Mul(hn::Set(d, 2.0), r));
    const hn::Vec<D> result = hn::Add(r, c);
    return md::withScalarLanes(d, hn::Not(main), result, x, y, [](double a, double b) { return math::hypot(a, b); });
}

// hypotExceeds(a, b, limit) of the lanes in `asked`; the other lanes are false.
template <class D>
HWY_INLINE hn::Mask<D> hypotExceeds(D d, hn::Mask<D> asked, hn::Vec<D> a, hn::Vec<D> b, hn::Vec<D> limit) {
    const auto inRange = hn::And(hn::Ge(limit, hn::Set(d, 1e-100)), hn::Le(limit, hn::Set(d, 1e100)));
    const hn::Vec<D> r2 = hn::Add(hn::Mul(a, a), hn::Mul(b, b));
    const hn::Vec<D> l2 = hn::Mul(limit, limit);
    const auto above = hn::And(inRange, hn::Gt(r2, hn::Mul(l2, hn::Set(d, 1.0 + 1e-12))));
    const auto below = hn::And(inRange, hn::Lt(r2, hn::Mul(l2, hn::Set(d, 1.0 - 1e-12))));
    const auto rare = hn::AndNot(hn::Or(above, below), asked);
    if (HWY_LIKELY(hn::AllFalse(d, rare))) return hn::And(asked, above);
    // Inside the rounding band, or where squares could leave the normal range: hypot decides.
    HWY_ALIGN double as[hn::MaxLanes(d)], bs[hn::MaxLanes(d)], ls[hn::MaxLanes(d)], rs[hn::MaxLanes(d)],
        flags[hn::MaxLanes(d)];
    hn::Store(a, d, as);
    hn::Store(b, d, bs);
    hn::Store(limit, d, ls);
    hn::Store(hn::VecFromMask(d, rare), d, rs);
    hn::Store(hn::VecFromMask(d, above), d, flags);
    for (std::size_t i = 0; i < hn::Lanes(d); ++i) {
        if (std::bit_cast<std::uint64_t>(rs[i]) == 0) continue;
        flags[i] = std::bit_cast<double>(math::hypot(as[i], bs[i]) > ls[i] ? ~std::uint64_t{0} : std::uint64_t{0});
    }
    return hn::And(asked, hn::MaskFromVec(hn::Load(d, flags)));
}

}  // namespace torvane::render_lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // TORVANE_RENDER_LANES_HYPOT_INL_H_
