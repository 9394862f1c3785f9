#pragma once
// Lane versions of math::sin, cos and exp: each lane gets the bits of the
// scalar function for its input. The common ranges run in lanes; when any
// lane falls outside them (huge or non-finite arguments, a reduction that
// cancels, exp near 0 or past its table range) every lane takes the scalar
// function instead, which is exact and rare.
#include <cstdint>

#include "base/det_math.h"
#include "base/det_math_kernels.h"
#include "base/lanes.h"

namespace torvane::math::lanes {

using torvane::lanes::bitCast;
using torvane::lanes::Bits;
using torvane::lanes::width;

namespace detail {

using math::detail::TwoPart;

// The scalar functions lane by lane, for the inputs the lanes leave out.
template <class V>
V sinQuarterScalar(V x, Bits<V> quarter) {
    V r{};
    for (int i = 0; i < width<V>; ++i) r[i] = (quarter[i] & 1) ? math::cos(x[i]) : math::sin(x[i]);
    return r;
}

// sin(x + k pi/2) per lane, k = quarter & 3: 0 for sin, 1 for cos.
template <class V>
[[gnu::always_inline]] inline V sinQuarter(V x, Bits<V> quarter) {
    namespace t = math::detail;
    using B = Bits<V>;
    const B xb = bitCast<B>(x);
    const V ax = bitCast<V>(xb & ~(1ull << 63));
    const B j = (xb >> 52) & 0x7ff;
    // The scalar reduction is Cody-Waite's first step below 2^20 pi/2; NaN fails the test too.
    if (torvane::lanes::any(!(ax < 0x1p20 * t::pio2Hi))) return sinQuarterScalar(x, quarter);
    // On |x| <= pi/4 the kernels take x itself, quadrant 0: with fn = 0 the
    // reduction below gives exactly x + 0.
    const auto small = ax <= 0x1.921fb54442d18p-1;
    constexpr double shift = 0x1.8p52;
    const V kd = x * t::invPio2 + shift;
    V fn = kd - shift;
    fn = small ? V{} : fn;
    const B n = small ? B{} : bitCast<B>(kd);  // n mod 4 in the low bits
    const V r = x - fn * t::pio2_1;
    const V w = fn * t::pio2_1t;
    const V y0 = r - w;
    const B ey = (bitCast<B>(y0) >> 52) & 0x7ff;
    // Cancellation asks for the second part of pi/2 (j - ey > 16).
    if (torvane::lanes::any(j > ey + 16)) return sinQuarterScalar(x, quarter);
    const V lo = (r - y0) - w;
    // Both kernels in every lane, the quadrant choosing per lane: a branch on
    // the quadrants' parities would mispredict half the time.
    const V s = t::kernelSin(y0, lo);
    const V c = t::kernelCos(y0, lo);
    const B q = n + quarter;
    V result = (q & 1) != 0 ? c : s;
    result = (q & 2) != 0 ? -result : result;
    // |x| < 2^-27: sin x is x and cos x is 1.
    const auto tiny = ax < 0x1p-27;
    return tiny ? ((quarter & 1) != 0 ? V{} + 1.0 : x) : result;
}

}  // namespace detail

template <class V>
[[gnu::always_inline]] inline V sin(V x) {
    return detail::sinQuarter(x, Bits<V>{});
}

template <class V>
[[gnu::always_inline]] inline V cos(V x) {
    return detail::sinQuarter(x, Bits<V>{} + 1);
}

// Lane i is cos(x[i]) where bit i of cosLanes is set, else sin(x[i]).
template <class V>
[[gnu::always_inline]] inline V sinOrCos(V x, std::uint32_t cosLanes) {
    Bits<V> quarter;
    for (int i = 0; i < width<V>; ++i) quarter[i] = (cosLanes >> i) & 1;
    return detail::sinQuarter(x, quarter);
}

// e^x per lane; 2^-54 <= |x| < 512 in lanes, anything else through math::exp.
template <class V>
[[gnu::always_inline]] inline V exp(V x) {
    namespace t = math::detail;
    using B = Bits<V>;
    const B abstop = (bitCast<B>(x) >> 52) & 0x7ff;
    constexpr std::uint64_t low = 0x3c9;   // top12(2^-54)
    constexpr std::uint64_t high = 0x408;  // top12(512)
    if (torvane::lanes::any(abstop - low >= high - low)) {
        V r{};
        for (int i = 0; i < width<V>; ++i) r[i] = math::exp(x[i]);
        return r;
    }
    constexpr double shift = 0x1.8p52;
    V kd = x * t::invLn2N + shift;
    const B ki = bitCast<B>(kd);
    kd -= shift;
    V r = x - kd * t::ln2HiN - kd * t::ln2LoN;
    r += 0.0;  // the scalar adds its zero tail too: -0 becomes +0
    const B idx = 2 * (ki % (1u << t::expTableBits));
    const B top = ki << (52 - t::expTableBits);
    V tail{};
    B sbits{};
    for (int i = 0; i < width<V>; ++i) {
        tail[i] = t::asDouble(t::expTable[idx[i]]);
        sbits[i] = t::expTable[idx[i] + 1];
    }
    sbits += top;
    const V r2 = r * r;
    const V tmp = tail + r + r2 * (1.0 / 2 + r * (1.0 / 6)) + r2 * r2 * (1.0 / 24 + r * (1.0 / 120));
    const V scale = bitCast<V>(sbits);
    return scale + scale * tmp;
}

}  // namespace torvane::math::lanes
