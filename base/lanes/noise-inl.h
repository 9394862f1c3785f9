// Lane versions of unitHash, noise and fbm (base/noise.h): each lane does the
// scalar code's operations in the scalar order, so it has the scalar bits.
// Included once per target through Highway's re-include mechanism.
#if defined(TORVANE_BASE_LANES_NOISE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TORVANE_BASE_LANES_NOISE_INL_H_
#undef TORVANE_BASE_LANES_NOISE_INL_H_
#else
#define TORVANE_BASE_LANES_NOISE_INL_H_
#endif

#include <cstdint>

#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace torvane::lanes::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// 32-bit integers beside the doubles: one per double lane.
template <class D>
using Index = hn::Rebind<std::uint32_t, D>;

namespace noise_detail {

// unitHash's integer finaliser, masked to its 24 bits, on any vector of 32-bit lanes.
template <class DU>
HWY_INLINE hn::Vec<DU> hashBits(DU du, hn::Vec<DU> h) {
    h = hn::Xor(h, hn::ShiftRight<16>(h));
    h = hn::Mul(h, hn::Set(du, 0x7FEB352Du));
    h = hn::Xor(h, hn::ShiftRight<15>(h));
    h = hn::Mul(h, hn::Set(du, 0x846CA68Bu));
    h = hn::Xor(h, hn::ShiftRight<16>(h));
    return hn::And(h, hn::Set(du, 0xFFFFFFu));
}

// The 24 bits as unitHash's number: they fit a signed 32-bit integer, which
// converts to a double exactly.
template <class D>
HWY_INLINE hn::Vec<D> unitOf(D d, hn::Vec<Index<D>> bits) {
    const hn::Vec<D> v = hn::PromoteTo(d, hn::BitCast(hn::Rebind<std::int32_t, D>(), bits));
    return hn::Div(v, hn::Set(d, 16777215.0));
}

}  // namespace noise_detail

template <class D>
HWY_INLINE hn::Vec<D> unitHash(D d, hn::Vec<Index<D>> n) {
    return noise_detail::unitOf(d, noise_detail::hashBits(Index<D>(), n));
}

// unitHash of two vectors at once, the integer work in one vector of twice
// the width (the 32-bit lanes of a double vector fill only half of one).
template <class D>
HWY_INLINE void unitHashes(D d, hn::Vec<Index<D>> n0, hn::Vec<Index<D>> n1, hn::Vec<D>& h0, hn::Vec<D>& h1) {
#if HWY_TARGET == HWY_SCALAR  // one lane: nothing to pair
    h0 = unitHash(d, n0);
    h1 = unitHash(d, n1);
#else
    const Index<D> du;
    const hn::Twice<Index<D>> dw;
    const hn::Vec<hn::Twice<Index<D>>> bits = noise_detail::hashBits(dw, hn::Combine(dw, n1, n0));
    h0 = noise_detail::unitOf(d, hn::LowerHalf(du, bits));
    h1 = noise_detail::unitOf(d, hn::UpperHalf(du, bits));
#endif
}

namespace noise_detail {

// The floor of a coordinate saturated to the signed 32-bit range (NaN goes
// to the low end), as a double and as the lattice index; the double
// truncation stepped down for negative non-integers.
template <class D>
HWY_INLINE hn::Vec<D> latticeFloor(D d, hn::Vec<D> c) {
    const hn::Rebind<std::int32_t, D> di;
    const hn::Vec<D> lo = hn::Set(d, -2147483648.0);
    const hn::Vec<D> hi = hn::Set(d, 2147483647.0);
    c = hn::IfThenElse(hn::Gt(c, lo), c, lo);
    c = hn::IfThenElse(hn::Lt(c, hi), c, hi);
    const hn::Vec<D> t = hn::PromoteTo(d, hn::DemoteTo(di, c));
    return hn::IfThenElse(hn::Lt(c, t), hn::Sub(t, hn::Set(d, 1.0)), t);
}

template <class D>
HWY_INLINE hn::Vec<Index<D>> latticeIndex(D, hn::Vec<D> floor) {
    const hn::Rebind<std::int32_t, D> di;
    return hn::BitCast(Index<D>(), hn::DemoteTo(di, floor));
}

// Smoothstep weight within the cell, the fraction clamped to [0, 1] (NaN gives 0).
template <class D>
HWY_INLINE hn::Vec<D> blendWeight(D d, hn::Vec<D> c, hn::Vec<D> floor) {
    const hn::Vec<D> zero = hn::Zero(d);
    const hn::Vec<D> one = hn::Set(d, 1.0);
    hn::Vec<D> f = hn::Sub(c, floor);
    f = hn::IfThenElse(hn::Gt(f, zero), f, zero);
    f = hn::IfThenElse(hn::Lt(f, one), f, one);
    return hn::Mul(hn::Mul(f, f), hn::Sub(hn::Set(d, 3.0), hn::Mul(hn::Set(d, 2.0), f)));
}

}  // namespace noise_detail

template <class D>
HWY_INLINE hn::Vec<D> noise(D d, hn::Vec<D> x, hn::Vec<D> y, hn::Vec<D> z, hn::Vec<Index<D>> seed) {
    using namespace noise_detail;
    const Index<D> du;
    const hn::Vec<D> fx = latticeFloor(d, x);
    const hn::Vec<D> fy = latticeFloor(d, y);
    const hn::Vec<D> fz = latticeFloor(d, z);
    const hn::Vec<Index<D>> ix = latticeIndex(d, fx);
    const hn::Vec<Index<D>> iy = latticeIndex(d, fy);
    const hn::Vec<Index<D>> iz = latticeIndex(d, fz);
    const hn::Vec<D> sx = blendWeight(d, x, fx);
    const hn::Vec<D> sy = blendWeight(d, y, fy);
    const hn::Vec<D> sz = blendWeight(d, z, fz);
    const hn::Vec<D> one = hn::Set(d, 1.0);
    const hn::Vec<D> tx = hn::Sub(one, sx);
    const hn::Vec<D> ty = hn::Sub(one, sy);
    const hn::Vec<D> tz = hn::Sub(one, sz);
    const hn::Vec<Index<D>> step = hn::Set(du, 1u);
    const hn::Vec<Index<D>> px = hn::Set(du, 73856093u), py = hn::Set(du, 19349663u), pz = hn::Set(du, 83492791u);
    const hn::Vec<Index<D>> x0 = hn::Mul(ix, px), x1 = hn::Mul(hn::Add(ix, step), px);
    const hn::Vec<Index<D>> y0 = hn::Mul(iy, py), y1 = hn::Mul(hn::Add(iy, step), py);
    const hn::Vec<Index<D>> z0 = hn::Xor(hn::Mul(iz, pz), seed), z1 = hn::Xor(hn::Mul(hn::Add(iz, step), pz), seed);
    // The two corners of each (x, y) edge are hashed together.
    hn::Vec<D> h[8];
    unitHashes(d, hn::Xor(hn::Xor(x0, y0), z0), hn::Xor(hn::Xor(x0, y0), z1), h[0], h[1]);
    unitHashes(d, hn::Xor(hn::Xor(x0, y1), z0), hn::Xor(hn::Xor(x0, y1), z1), h[2], h[3]);
    unitHashes(d, hn::Xor(hn::Xor(x1, y0), z0), hn::Xor(hn::Xor(x1, y0), z1), h[4], h[5]);
    unitHashes(d, hn::Xor(hn::Xor(x1, y1), z0), hn::Xor(hn::Xor(x1, y1), z1), h[6], h[7]);
    const auto corner = [](hn::Vec<D> hash, hn::Vec<D> wx, hn::Vec<D> wy, hn::Vec<D> wz) {
        return hn::Mul(hn::Mul(hn::Mul(hash, wx), wy), wz);
    };
    hn::Vec<D> sum = corner(h[0], tx, ty, tz);
    sum = hn::Add(sum, corner(h[1], tx, ty, sz));
    sum = hn::Add(sum, corner(h[2], tx, sy, tz));
    sum = hn::Add(sum, corner(h[3], tx, sy, sz));
    sum = hn::Add(sum, corner(h[4], sx, ty, tz));
    sum = hn::Add(sum, corner(h[5], sx, ty, sz));
    sum = hn::Add(sum, corner(h[6], sx, sy, tz));
    sum = hn::Add(sum, corner(h[7], sx, sy, sz));
    return sum;
}

template <class D>
HWY_INLINE hn::Vec<D> noise(D d, hn::Vec<D> x, hn::Vec<D> y, hn::Vec<D> z, std::uint32_t seed) {
    return noise(d, x, y, z, hn::Set(Index<D>(), seed));
}

template <class D>
HWY_INLINE hn::Vec<D> fbm(D d, hn::Vec<D> x, hn::Vec<D> y, hn::Vec<D> z, hn::Vec<Index<D>> seed) {
    const Index<D> du;
    const hn::Vec<D> l1 = hn::Set(d, 2.07), l2 = hn::Set(d, 4.13);
    const hn::Vec<D> n0 = noise(d, x, y, z, seed);
    const hn::Vec<D> n1 = noise(d, hn::Mul(l1, x), hn::Mul(l1, y), hn::Mul(l1, z), hn::Add(seed, hn::Set(du, 42u)));
    const hn::Vec<D> n2 = noise(d, hn::Mul(l2, x), hn::Mul(l2, y), hn::Mul(l2, z), hn::Add(seed, hn::Set(du, 89u)));
    return hn::Add(hn::Add(hn::Mul(hn::Set(d, 0.57), n0), hn::Mul(hn::Set(d, 0.28), n1)),
                   hn::Mul(hn::Set(d, 0.15), n2));
}

template <class D>
HWY_INLINE hn::Vec<D> fbm(D d, hn::Vec<D> x, hn::Vec<D> y, hn::Vec<D> z, std::uint32_t seed) {
    return fbm(d, x, y, z, hn::Set(Index<D>(), seed));
}

}  // namespace torvane::lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // TORVANE_BASE_LANES_NOISE_INL_H_
