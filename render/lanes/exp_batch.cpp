// The march's per-step exponentials over arrays, once per target.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once per target it builds, so this has to be the
// file's own path from the include root; HWY_ONCE then keeps the scalar loops and the dispatch to
// a single pass.
#define HWY_TARGET_INCLUDE "render/lanes/exp_batch.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <cstddef>

#include "base/det_math.h"
#include "base/lanes/det_math-inl.h"
#include "base/lanes/target.h"
#include "hwy/highway.h"
#include "render/exp_or_zero.h"
#include "render/lanes/exp_batch.h"

HWY_BEFORE_NAMESPACE();
namespace torvane::exp_lanes::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
namespace lk = torvane::lanes::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;

// Whole vectors, then the tail padded with copies of the last argument.
template <class Kernel>
void overArray(const double* a, double* out, int count, Kernel kernel) {
    const D d;
    const std::size_t lanes = hn::Lanes(d);
    const auto n = static_cast<std::size_t>(count);
    std::size_t i = 0;
    // Each vector is loaded before its slots are stored, which is what lets out be a. The
    // unaligned forms ask no alignment of the caller's arrays.
    for (; i + lanes <= n; i += lanes) hn::StoreU(kernel(d, hn::LoadU(d, a + i)), d, out + i);
    // An empty array leaves here too, before the padding would read a[n - 1].
    if (i == n) return;
    HWY_ALIGN double pad[hn::MaxLanes(d)];
    // With 4 lanes and n = 6, i stops at 4 and pad holds a[4], a[5], a[5], a[5]; only the first
    // two results are copied out, so nothing at out[n] or beyond is written.
    for (std::size_t j = 0; j < lanes; ++j) pad[j] = a[i + j < n ? i + j : n - 1];
    hn::Store(kernel(d, hn::Load(d, pad)), d, pad);
    for (std::size_t j = 0; i + j < n; ++j) out[i + j] = pad[j];
}

}  // namespace

void exps(const double* a, double* out, int n) {
    overArray(a, out, n, [](D d, hn::Vec<D> v) { return lk::exp(d, v); });
}

void expsOrZero(const double* a, double* out, int n) {
    overArray(a, out, n, [](D d, hn::Vec<D> v) {
        // NaN compares false here, so it goes through exp rather than becoming zero.
        const auto tail = hn::Lt(v, hn::Set(d, -746.0));
        if (hn::AllTrue(d, tail)) return hn::Zero(d);
        return hn::IfThenZeroElse(tail, lk::exp(d, v));
    });
}

}  // namespace torvane::exp_lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace torvane::exp_lanes {

namespace scalar {

void exps(const double* a, double* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = math::exp(a[i]);
}

void expsOrZero(const double* a, double* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = expOrZero(a[i]);
}

}  // namespace scalar

void exps(const double* a, double* out, int n) {
    // The entries stand in the order of lanes::Target, scalar first.
    static constexpr decltype(&scalar::exps) table[lanes::targetCount] = {&scalar::exps, &N_SSE4::exps, &N_AVX2::exps,
                                                                          &N_AVX3::exps};
    lanes::pick(table)(a, out, n);
}

void expsOrZero(const double* a, double* out, int n) {
    static constexpr decltype(&scalar::expsOrZero) table[lanes::targetCount] = {
        &scalar::expsOrZero, &N_SSE4::expsOrZero, &N_AVX2::expsOrZero, &N_AVX3::expsOrZero};
    lanes::pick(table)(a, out, n);
}

}  // namespace torvane::exp_lanes
#endif  // HWY_ONCE
