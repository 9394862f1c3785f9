// Lane versions of math::exp, sin, cos and pow (base/det_math.h): each lane
// does the scalar code's IEEE operations in the scalar order (no fused
// operations), so it has the scalar bits. Table lookups are gathers,
// branches are masks, and the lanes of a rare path (huge or special
// arguments, results near the ends of the range) are handed to the scalar
// function itself. Included once per target through Highway's re-include
// mechanism.
#if defined(TORVANE_BASE_LANES_DET_MATH_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TORVANE_BASE_LANES_DET_MATH_INL_H_
#undef TORVANE_BASE_LANES_DET_MATH_INL_H_
#else
#define TORVANE_BASE_LANES_DET_MATH_INL_H_
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/det_math.h"
#include "base/det_math_coefficients.h"
#include "base/det_math_tables.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace torvane::lanes::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

namespace math_detail {

namespace t = math::detail;

template <class D>
using Bits = hn::RebindToUnsigned<D>;

template <class D>
struct Dd {
    hn::Vec<D> hi;
    hn::Vec<D> lo;
};

template <class D>
HWY_INLINE hn::Vec<D> asDouble(D d, hn::Vec<Bits<D>> b) {
    return hn::BitCast(d, b);
}
template <class D>
HWY_INLINE hn::Vec<Bits<D>> asBits(D, hn::Vec<D> x) {
    return hn::BitCast(Bits<D>(), x);
}
template <class D>
HWY_INLINE hn::Vec<D> constant(D d, double c) {
    return hn::Set(d, c);
}

// The lanes where `rare` is set get scalar(x) (or scalar(x, y)) instead.
template <class D, class F>
HWY_NOINLINE hn::Vec<D> scalarLanes(D d, hn::Mask<D> rare, hn::Vec<D> result, hn::Vec<D> x, hn::Vec<D> y, F scalar) {
    HWY_ALIGN double xs[hn::MaxLanes(d)], ys[hn::MaxLanes(d)], rs[hn::MaxLanes(d)], ms[hn::MaxLanes(d)];
    hn::Store(x, d, xs);
    hn::Store(y, d, ys);
    hn::Store(result, d, rs);
    hn::Store(hn::VecFromMask(d, rare), d, ms);
    for (std::size_t i = 0; i < hn::Lanes(d); ++i)
        if (std::bit_cast<std::uint64_t>(ms[i]) != 0) rs[i] = scalar(xs[i], ys[i]);
    return hn::Load(d, rs);
}

template <class D, class F>
HWY_INLINE hn::Vec<D> withScalarLanes(D d, hn::Mask<D> rare, hn::Vec<D> result, hn::Vec<D> x, hn::Vec<D> y, F scalar) {
    if (HWY_LIKELY(hn::AllFalse(d, rare))) return result;
    return scalarLanes(d, rare, result, x, y, scalar);
}

template <class D>
HWY_INLINE Dd<D> twoSum(D, hn::Vec<D> a, hn::Vec<D> b) {
    const hn::Vec<D> s = hn::Add(a, b);
    const hn::Vec<D> bb = hn::Sub(s, a);
    return {s, hn::Add(hn::Sub(a, hn::Sub(s, bb)), hn::Sub(b, bb))};
}

template <class D>
HWY_INLINE Dd<D> fastTwoSum(D, hn::Vec<D> a, hn::Vec<D> b) {
    const hn::Vec<D> s = hn::Add(a, b);
    return {s, hn::Sub(b, hn::Sub(s, a))};
}

template <class D>
HWY_INLINE Dd<D> split(D d, hn::Vec<D> a) {
    const hn::Vec<D> c = hn::Mul(constant(d, 134217729.0), a);
    const hn::Vec<D> hi = hn::Sub(c, hn::Sub(c, a));
    return {hi, hn::Sub(a, hi)};
}

template <class D>
HWY_INLINE Dd<D> twoSquare(D d, hn::Vec<D> a) {
    const hn::Vec<D> p = hn::Mul(a, a);
    const Dd<D> as = split(d, a);
    const hn::Vec<D> e =
        hn::Add(hn::Add(hn::Sub(hn::Mul(as.hi, as.hi), p), hn::Mul(hn::Mul(constant(d, 2.0), as.hi), as.lo)),
                hn::Mul(as.lo, as.lo));
    return {p, e};
}

template <class D>
HWY_INLINE Dd<D> twoProd(D d, hn::Vec<D> a, hn::Vec<D> b) {
    const hn::Vec<D> p = hn::Mul(a, b);
    const Dd<D> as = split(d, a);
    const Dd<D> bs = split(d, b);
    const hn::Vec<D> e =
        hn::Add(hn::Add(hn::Add(hn::Sub(hn::Mul(as.hi, bs.hi), p), hn::Mul(as.hi, bs.lo)), hn::Mul(as.lo, bs.hi)),
                hn::Mul(as.lo, bs.lo));
    return {p, e};
}

// c[0] + z (c[1] + z (... + z c[n-1])), innermost first as the scalar code
// writes it.
template <class D, std::size_t N>
HWY_INLINE hn::Vec<D> horner(D d, hn::Vec<D> z, const double (&c)[N]) {
    hn::Vec<D> r = constant(d, c[N - 1]);
    for (std::size_t k = N - 1; k-- > 0;) r = hn::Add(constant(d, c[k]), hn::Mul(z, r));
    return r;
}

// A table entry per lane: table[index + offset] as a double.
template <class D, class T>
HWY_INLINE hn::Vec<D> lookUp(D d, const T* table, std::size_t offset, hn::Vec<Bits<D>> index) {
    const hn::RebindToSigned<D> di;
    if constexpr (std::is_same_v<T, double>) {
        return hn::GatherIndex(d, table + offset, hn::BitCast(di, index));
    } else {
        return hn::BitCast(d, hn::GatherIndex(Bits<D>(), table + offset, hn::BitCast(di, index)));
    }
}

}  // namespace math_detail

// ------------------------------------------------------------------ exp

namespace math_detail {

// The lanes of exp whose argument's magnitude is in [512, 1024), where the
// result may leave the normal range. Towards underflow (falloffs reach it
// often) the scalar code's expScaled steps in the lanes: 2^k raised by
// 2^1022, then one rounding into the subnormals. Towards overflow the scalar
// code itself.
template <class D>
HWY_NOINLINE hn::Vec<D> expNearLimits(D d, hn::Mask<D> nearLimit, hn::Vec<D> result, hn::Vec<D> x, hn::Vec<D> xtail,
                                      hn::Vec<D> tmp, hn::Vec<Bits<D>> sbits) {
    const Bits<D> du;
    const hn::Vec<D> zero = hn::Zero(d);
    const hn::Vec<D> one = constant(d, 1.0);
    const hn::Mask<D> low = hn::And(nearLimit, hn::Lt(x, zero));
    const hn::Vec<D> raised = asDouble(d, hn::Add(sbits, hn::Set(du, std::uint64_t{1022} << 52)));
    const hn::Vec<D> y = hn::Add(raised, hn::Mul(raised, tmp));
    const hn::Vec<D> hi = hn::Add(one, y);
    hn::Vec<D> lo = hn::Add(hn::Sub(raised, y), hn::Mul(raised, tmp));
    lo = hn::Add(hn::Add(hn::Sub(one, hi), y), lo);
    hn::Vec<D> rounded = hn::Sub(hn::Add(hi, lo), one);
    rounded = hn::IfThenElse(hn::Eq(rounded, zero), zero, rounded);  // no -0
    const hn::Vec<D> scaled = hn::Mul(constant(d, 0x1p-1022), hn::IfThenElse(hn::Lt(y, one), rounded, y));
    result = hn::IfThenElse(low, scaled, result);
    return withScalarLanes(d, hn::AndNot(low, nearLimit), result, x, xtail,
                           [](double a, double b) { return t::expWithTail(a, b); });
}

}  // namespace math_detail

template <class D>
HWY_INLINE hn::Vec<D> expWithTail(D d, hn::Vec<D> x, hn::Vec<D> xtail) {
    using namespace math_detail;
    const Bits<D> du;
    const hn::Vec<D> ax = hn::Abs(x);
    constexpr double shift = 0x1.8p52;
    hn::Vec<D> kd = hn::Add(hn::Mul(x, constant(d, t::invLn2N)), constant(d, shift));
    const hn::Vec<Bits<D>> ki = asBits(d, kd);
    kd = hn::Sub(kd, constant(d, shift));
    hn::Vec<D> r = hn::Sub(hn::Sub(x, hn::Mul(kd, constant(d, t::ln2HiN))), hn::Mul(kd, constant(d, t::ln2LoN)));
    r = hn::Add(r, xtail);
    const hn::Vec<Bits<D>> idx = hn::ShiftLeft<1>(hn::And(ki, hn::Set(du, (1u << t::expTableBits) - 1)));
    const hn::Vec<Bits<D>> top = hn::ShiftLeft<52 - t::expTableBits>(ki);
    const hn::Vec<D> tail = lookUp(d, t::expTable, 0, idx);
    const hn::Vec<Bits<D>> sbits = hn::Add(asBits(d, lookUp(d, t::expTable, 1, idx)), top);
    const hn::Vec<D> r2 = hn::Mul(r, r);
    const hn::Vec<D> tmp =
        hn::Add(hn::Add(hn::Add(tail, r), hn::Mul(r2, hn::Add(constant(d, 1.0 / 2), hn::Mul(r, constant(d, 1.0 / 6))))),
                hn::Mul(hn::Mul(r2, r2), hn::Add(constant(d, 1.0 / 24), hn::Mul(r, constant(d, 1.0 / 120)))));
    const hn::Vec<D> scale = asDouble(d, sbits);
    hn::Vec<D> result = hn::Add(scale, hn::Mul(scale, tmp));
    // The scalar code's early exits, as selects: |x| < 2^-54; |x| >= 1024,
    // infinities and NaN. Between 512 and 1024 the result may leave the
    // normal range: those lanes take a path of their own.
    const hn::Vec<D> one = constant(d, 1.0);
    result = hn::IfThenElse(hn::Lt(ax, constant(d, 0x1p-54)), hn::Add(one, x), result);
    const hn::Vec<D> huge =
        hn::IfThenElse(hn::IsNaN(x), hn::Add(one, x), hn::IfThenElse(hn::Lt(x, hn::Zero(d)), hn::Zero(d), hn::Inf(d)));
    result = hn::IfThenElse(hn::Not(hn::Lt(ax, constant(d, 1024.0))), huge, result);
    const hn::Mask<D> nearLimit = hn::And(hn::Ge(ax, constant(d, 512.0)), hn::Lt(ax, constant(d, 1024.0)));
    if (HWY_LIKELY(hn::AllFalse(d, nearLimit))) return result;
    return expNearLimits(d, nearLimit, result, x, xtail, tmp, sbits);
}

template <class D>
HWY_INLINE hn::Vec<D> exp(D d, hn::Vec<D> x) {
    return expWithTail(d, x, hn::Zero(d));
}

// ------------------------------------------------------------------ sin, cos

namespace math_detail {

// x = hi + lo with hi holding the leading 16 bits.
template <class D>
HWY_INLINE Dd<D> splitHigh16(D d, hn::Vec<D> x) {
    const hn::Vec<D> hi = asDouble(d, hn::And(asBits(d, x), hn::Set(Bits<D>(), ~((std::uint64_t{1} << 37) - 1))));
    return {hi, hn::Sub(x, hi)};
}

template <class D>
HWY_INLINE hn::Vec<D> kernelSin(D d, hn::Vec<D> x, hn::Vec<D> y) {
    using namespace t::sincos;
    const Dd<D> xs = splitHigh16(d, x);
    const hn::Vec<D> h2 = hn::Mul(xs.hi, xs.hi);
    const hn::Vec<D> h3 = hn::Mul(h2, xs.hi);
    const hn::Vec<D> cubeLo = hn::Mul(xs.lo, hn::Add(hn::Mul(constant(d, 3.0), h2),
                                                     hn::Mul(xs.lo, hn::Add(hn::Mul(constant(d, 3.0), xs.hi), xs.lo))));
    const hn::Vec<D> cHi = hn::Mul(h3, constant(d, S1Hi));
    const hn::Vec<D> cLo = hn::Add(hn::Mul(h3, constant(d, S1Lo)), hn::Mul(cubeLo, constant(d, S1)));
    const hn::Vec<D> z = hn::Mul(x, x);
    const hn::Vec<D> r = horner(d, z, {S2, S3, S4, S5, S6, S7, S8});
    const Dd<D> s = fastTwoSum(d, x, cHi);
    const hn::Vec<D> series = hn::Mul(hn::Mul(hn::Mul(z, x), z), r);
    const hn::Vec<D> ySlope = hn::Mul(y, hn::Sub(constant(d, 1.0), hn::Mul(constant(d, 0.5), z)));
    return hn::Add(s.hi, hn::Add(s.lo, hn::Add(cLo, hn::Add(series, ySlope))));
}

template <class D>
HWY_INLINE hn::Vec<D> kernelCos(D d, hn::Vec<D> x, hn::Vec<D> y) {
    using namespace t::sincos;
    const Dd<D> xs = splitHigh16(d, x);
    const hn::Vec<D> hz = hn::Mul(constant(d, 0.5), hn::Mul(xs.hi, xs.hi));
    const hn::Vec<D> hzLo = hn::Mul(hn::Mul(constant(d, 0.5), xs.lo), hn::Add(hn::Mul(constant(d, 2.0), xs.hi), xs.lo));
    const hn::Vec<D> z = hn::Mul(x, x);
    const hn::Vec<D> r = hn::Mul(z, horner(d, z, {C1, C2, C3, C4, C5, C6, C7, C8}));
    const hn::Vec<D> one = constant(d, 1.0);
    const hn::Vec<D> w = hn::Sub(one, hz);
    return hn::Add(w, hn::Add(hn::Sub(hn::Sub(hn::Sub(one, w), hz), hzLo), hn::Sub(hn::Mul(z, r), hn::Mul(x, y))));
}

// x = n pi/2 + y, |y.hi| <= pi/4, for the lanes the scalar code reduces by
// the first part of pi/2 alone; `rare` marks the rest (huge, infinite or NaN
// x, and the cancellations that take further parts). Lanes with
// |x| <= pi/4 are left unreduced, as in the scalar code.
template <class D>
struct Reduced {
    Dd<D> y;
    hn::Vec<Bits<D>> n;
    hn::Mask<D> rare;
};

template <class D>
HWY_INLINE Reduced<D> reduce(D d, hn::Vec<D> x) {
    const Bits<D> du;
    const hn::RebindToSigned<D> di;
    const hn::Vec<D> ax = hn::Abs(x);
    constexpr double shift = 0x1.8p52;
    const hn::Vec<D> shifted = hn::Add(hn::Mul(x, constant(d, t::invPio2)), constant(d, shift));
    const hn::Vec<D> fn = hn::Sub(shifted, constant(d, shift));
    // n mod 4 is in the low bits of the shifted quotient.
    const hn::Vec<Bits<D>> n = hn::And(asBits(d, shifted), hn::Set(du, 3));
    const hn::Vec<D> r = hn::Sub(x, hn::Mul(fn, constant(d, t::pio2_1)));
    const hn::Vec<D> w = hn::Mul(fn, constant(d, t::pio2_1t));
    const hn::Vec<D> y0 = hn::Sub(r, w);
    const hn::Vec<Bits<D>> exponentX = hn::ShiftRight<52>(asBits(d, ax));
    const hn::Vec<Bits<D>> exponentY =
        hn::ShiftRight<52>(hn::And(asBits(d, y0), hn::Set(du, ~(std::uint64_t{1} << 63))));
    const hn::Mask<D> cancels =
        hn::RebindMask(d, hn::Gt(hn::BitCast(di, hn::Sub(exponentX, exponentY)), hn::Set(di, 16)));
    const hn::Mask<D> inner = hn::Le(ax, constant(d, 0x1.921fb54442d18p-1));  // pi/4
    const hn::Mask<D> medium = hn::Lt(ax, constant(d, 0x1p20 * t::pio2Hi));
    const hn::Mask<Bits<D>> innerBits = hn::RebindMask(du, inner);
    return {{hn::IfThenElse(inner, x, y0), hn::IfThenZeroElse(inner, hn::Sub(hn::Sub(r, y0), w))},
            hn::IfThenZeroElse(innerBits, n),
            hn::Or(hn::Not(medium), hn::AndNot(inner, cancels))};
}

}  // namespace math_detail

// Both at once: one reduction, both kernels (each lane needs both anyway,
// chosen by its quadrant).
template <class D>
HWY_INLINE void sinCos(D d, hn::Vec<D> x, hn::Vec<D>& sine, hn::Vec<D>& cosine) {
    using namespace math_detail;
    const Bits<D> du;
    const Reduced<D> red = reduce(d, x);
    const hn::Vec<D> s = kernelSin(d, red.y.hi, red.y.lo);
    const hn::Vec<D> c = kernelCos(d, red.y.hi, red.y.lo);
    const hn::Mask<D> odd = hn::RebindMask(d, hn::TestBit(red.n, hn::Set(du, 1)));
    const hn::Mask<D> sinNegated = hn::RebindMask(d, hn::TestBit(red.n, hn::Set(du, 2)));
    const hn::Mask<D> cosNegated = hn::RebindMask(d, hn::TestBit(hn::Add(red.n, hn::Set(du, 1)), hn::Set(du, 2)));
    const hn::Vec<D> sinQ = hn::IfThenElse(odd, c, s);
    const hn::Vec<D> cosQ = hn::IfThenElse(odd, s, c);
    const hn::Mask<D> tiny = hn::Lt(hn::Abs(x), constant(d, 0x1p-27));
    sine = hn::IfThenElse(tiny, x, hn::IfThenElse(sinNegated, hn::Neg(sinQ), sinQ));
    cosine = hn::IfThenElse(tiny, constant(d, 1.0), hn::IfThenElse(cosNegated, hn::Neg(cosQ), cosQ));
    if (HWY_UNLIKELY(!hn::AllFalse(d, red.rare))) {
        sine = scalarLanes(d, red.rare, sine, x, x, [](double a, double) { return math::sin(a); });
        cosine = scalarLanes(d, red.rare, cosine, x, x, [](double a, double) { return math::cos(a); });
    }
}

// sin or, in the lanes where `cosine` is set, cos: cos takes sin's choice
// of kernel and sign one quadrant on. A vector whose lanes all need the
// same kernel evaluates only that one.
template <class D>
HWY_INLINE hn::Vec<D> sinOrCos(D d, hn::Vec<D> x, hn::Mask<D> cosine) {
    using namespace math_detail;
    const Bits<D> du;
    const Reduced<D> red = reduce(d, x);
    const hn::Vec<Bits<D>> n = hn::Add(red.n, hn::IfThenElseZero(hn::RebindMask(du, cosine), hn::Set(du, 1)));
    const hn::Mask<D> odd = hn::RebindMask(d, hn::TestBit(n, hn::Set(du, 1)));
    hn::Vec<D> q;
    if (hn::AllFalse(d, odd))
        q = kernelSin(d, red.y.hi, red.y.lo);
    else if (hn::AllTrue(d, odd))
        q = kernelCos(d, red.y.hi, red.y.lo);
    else
        q = hn::IfThenElse(odd, kernelCos(d, red.y.hi, red.y.lo), kernelSin(d, red.y.hi, red.y.lo));
    hn::Vec<D> result = hn::IfThenElse(hn::RebindMask(d, hn::TestBit(n, hn::Set(du, 2))), hn::Neg(q), q);
    result =
        hn::IfThenElse(hn::Lt(hn::Abs(x), constant(d, 0x1p-27)), hn::IfThenElse(cosine, constant(d, 1.0), x), result);
    return withScalarLanes(d, red.rare, result, x, hn::VecFromMask(d, cosine), [](double a, double takeCos) {
        return std::bit_cast<std::uint64_t>(takeCos) != 0 ? math::cos(a) : math::sin(a);
    });
}

template <class D>
HWY_INLINE hn::Vec<D> sin(D d, hn::Vec<D> x) {
    return sinOrCos(d, x, hn::MaskFromVec(hn::Zero(d)));
}

template <class D>
HWY_INLINE hn::Vec<D> cos(D d, hn::Vec<D> x) {
    return sinOrCos(d, x, hn::Not(hn::MaskFromVec(hn::Zero(d))));
}

// ------------------------------------------------------------------ pow

namespace math_detail {

// log(x) as hi + lo for normal, finite x > 0.
template <class D>
HWY_INLINE Dd<D> logDd(D d, hn::Vec<D> x) {
    const Bits<D> du;
    const hn::RebindToSigned<D> di;
    const hn::Vec<Bits<D>> ix = asBits(d, x);
    const hn::Vec<Bits<D>> tmp = hn::Sub(ix, hn::Set(du, t::logOffset));
    const hn::Vec<Bits<D>> i = hn::And(hn::ShiftRight<45>(tmp), hn::Set(du, 127));
    // The exponent k is small: 2^52 + 2^51 + k is exact, so k converts by
    // adding it into that double's bits.
    constexpr double shift = 0x1.8p52;
    const hn::Vec<Bits<D>> k = hn::BitCast(du, hn::ShiftRight<52>(hn::BitCast(di, tmp)));
    const hn::Vec<D> kd = hn::Sub(asDouble(d, hn::Add(k, asBits(d, constant(d, shift)))), constant(d, shift));
    const hn::Vec<Bits<D>> iz = hn::Sub(ix, hn::And(tmp, hn::Set(du, std::uint64_t{0xfff} << 52)));
    const hn::Vec<D> z = asDouble(d, iz);
    const hn::Vec<Bits<D>> row = hn::Add(hn::ShiftLeft<1>(i), i);
    const hn::Vec<D> invc = lookUp(d, t::logTable, 0, row);
    const hn::Vec<D> zh = asDouble(d, hn::And(iz, hn::Set(du, ~((std::uint64_t{1} << 27) - 1))));
    const hn::Vec<D> zl = hn::Sub(z, zh);
    const Dd<D> r = twoSum(d, hn::Sub(hn::Mul(zh, invc), constant(d, 1.0)), hn::Mul(zl, invc));

    Dd<D> acc = fastTwoSum(d, hn::Mul(kd, constant(d, t::ln2Hi)), lookUp(d, t::logTable, 1, row));
    hn::Vec<D> lo = hn::Add(hn::Add(acc.lo, hn::Mul(kd, constant(d, t::ln2Lo))), lookUp(d, t::logTable, 2, row));
    acc = fastTwoSum(d, acc.hi, r.hi);
    lo = hn::Add(lo, hn::Add(acc.lo, r.lo));
    const Dd<D> r2 = twoSquare(d, r.hi);
    acc = fastTwoSum(d, acc.hi, hn::Mul(constant(d, -0.5), r2.hi));
    lo = hn::Add(lo, hn::Sub(hn::Sub(acc.lo, hn::Mul(constant(d, 0.5), r2.lo)), hn::Mul(r.hi, r.lo)));
    const hn::Vec<D> u = r.hi;
    const hn::Vec<D> p = horner(d, u, {1.0 / 3, -1.0 / 4, 1.0 / 5, -1.0 / 6, 1.0 / 7, -1.0 / 8, 1.0 / 9});
    lo = hn::Add(lo, hn::Mul(hn::Mul(u, r2.hi), p));
    return fastTwoSum(d, acc.hi, lo);
}

}  // namespace math_detail

// The lanes run the scalar code's main path (a normal positive base, a
// finite exponent) and its answers for y = 0, x = 1 and x = +0; every other
// lane (negative, subnormal or infinite bases, infinite or NaN exponents)
// goes to the scalar code.
namespace math_detail {

// pow(x, y) with logDd(x) already taken.
template <class D>
HWY_INLINE hn::Vec<D> powWithLog(D d, hn::Vec<D> x, Dd<D> l, hn::Vec<D> y) {
    const hn::Vec<D> zero = hn::Zero(d);
    const hn::Vec<D> one = constant(d, 1.0);
    const hn::Vec<D> e = hn::Mul(y, l.hi);
    Dd<D> yl = twoProd(d, y, l.hi);
    yl.lo = hn::Add(yl.lo, hn::Mul(y, l.lo));
    const Dd<D> arg = fastTwoSum(d, yl.hi, yl.lo);
    const hn::Mask<D> mainPath =
        hn::And(hn::And(hn::Ge(x, constant(d, 0x1p-1022)), hn::Lt(x, hn::Inf(d))), hn::Lt(hn::Abs(y), hn::Inf(d)));
    // Out of range arguments would only send lanes to the scalar code.
    const hn::Mask<D> inRange = hn::And(mainPath, hn::Not(hn::Gt(hn::Abs(e), constant(d, 1100.0))));
    hn::Vec<D> result = expWithTail(d, hn::IfThenElse(inRange, arg.hi, zero), hn::IfThenElse(inRange, arg.lo, zero));
    result = hn::IfThenElse(hn::Gt(e, constant(d, 1100.0)), hn::Inf(d), result);
    result = hn::IfThenElse(hn::Lt(e, constant(d, -1100.0)), zero, result);
    const hn::Mask<D> positiveZero =
        hn::And(hn::RebindMask(d, hn::Eq(asBits(d, x), hn::Zero(Bits<D>()))), hn::Not(hn::IsNaN(y)));
    result = hn::IfThenElse(positiveZero, hn::IfThenElse(hn::Lt(y, zero), hn::Inf(d), zero), result);
    const hn::Mask<D> isOne = hn::Or(hn::Eq(y, zero), hn::Eq(x, one));
    result = hn::IfThenElse(isOne, one, result);
    const hn::Mask<D> rare = hn::AndNot(hn::Or(isOne, positiveZero), hn::Not(mainPath));
    return withScalarLanes(d, rare, result, x, y, [](double a, double b) { return math::pow(a, b); });
}

}  // namespace math_detail

template <class D>
HWY_INLINE hn::Vec<D> pow(D d, hn::Vec<D> x, hn::Vec<D> y) {
    return math_detail::powWithLog(d, x, math_detail::logDd(d, x), y);
}

// pow(x, y0) and pow(x, y1), the logarithm of x taken once for both.
template <class D>
HWY_INLINE void pows(D d, hn::Vec<D> x, hn::Vec<D> y0, hn::Vec<D> y1, hn::Vec<D>& r0, hn::Vec<D>& r1) {
    const math_detail::Dd<D> l = math_detail::logDd(d, x);
    r0 = math_detail::powWithLog(d, x, l, y0);
    r1 = math_detail::powWithLog(d, x, l, y1);
}

}  // namespace torvane::lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // TORVANE_BASE_LANES_DET_MATH_INL_H_
