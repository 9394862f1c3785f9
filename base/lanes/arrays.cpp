// The array entry points of base/lanes/arrays.h, once per target.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further target, so the path must go
// on naming this file. The part between HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE is compiled
// each time into that target's own namespace. The HWY_ONCE part is compiled a single time and
// holds the scalar loops and the functions that choose a target.
#define HWY_TARGET_INCLUDE "base/lanes/arrays.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "base/det_math.h"
#include "base/lanes/arrays.h"
#include "base/lanes/det_math-inl.h"
#include "base/lanes/noise-inl.h"
#include "base/lanes/target.h"
#include "base/noise.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace torvane::lanes::HWY_NAMESPACE {
namespace {

// Whole vectors, then the tail padded with copies of the last argument.
template <class D, class T, std::size_t K, class Kernel>
HWY_INLINE void overArrays(D d, const T* const (&in)[K], double* out, std::size_t n, Kernel kernel) {
    // With 4 lanes and n = 10, whole vectors start at 0 and 4, and the tail starts at i = 8 with
    // two real elements.
    const std::size_t lanes = hn::Lanes(d);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        const T* at[K];
        // The K argument pointers advance together, so lane j of every argument belongs to element
        // i + j.
        for (std::size_t k = 0; k < K; ++k) at[k] = in[k] + i;
        hn::StoreU(kernel(at), d, out + i);
    }
    // This also covers n = 0, where n - 1 below would wrap around and index far outside the input.
    if (i == n) return;
    // MaxLanes is a compile-time bound fit for an array size; only the first `lanes` entries are
    // filled and read.
    HWY_ALIGN T pad[K][hn::MaxLanes(d)];
    HWY_ALIGN double result[hn::MaxLanes(d)];
    const T* at[K];
    for (std::size_t k = 0; k < K; ++k) {
        // Filler lanes run through the kernel too, so they need a value. Repeating the last
        // argument means a filler lane takes a kernel's scalar detour only if the last real lane
        // does. For the 10-element case the pad is in[8], in[9], in[9], in[9].
        for (std::size_t j = 0; j < lanes; ++j) pad[k][j] = in[k][i + j < n ? i + j : n - 1];
        at[k] = pad[k];
    }
    // A full vector stored straight to out + i would write past out[n - 1], so it lands in a local
    // buffer first.
    hn::Store(kernel(at), d, result);
    for (std::size_t j = 0; i + j < n; ++j) out[i + j] = result[j];
}

}  // namespace

void sin(const double* x, double* out, std::size_t n) {
    const hn::ScalableTag<double> d;
    // The tag and vector arguments select the kernel template of the same name, not this array
    // function.
    overArrays(d, {x}, out, n, [&](const double* const (&a)[1]) { return lanes::HWY_NAMESPACE::sin(d, hn::LoadU(d, a[0])); });
}

void cos(const double* x, double* out, std::size_t n) {
    const hn::ScalableTag<double> d;
    overArrays(d, {x}, out, n, [&](const double* const (&a)[1]) { return lanes::HWY_NAMESPACE::cos(d, hn::LoadU(d, a[0])); });
}

void sinOrCos(const double* x, const double* takeCos, double* out, std::size_t n) {
    const hn::ScalableTag<double> d;
    overArrays(d, {x, takeCos}, out, n, [&](const double* const (&a)[2]) {
        // Both 0.0 and -0.0 choose the sine. Flags may differ within a vector, since they become a
        // per-lane mask.
        return lanes::HWY_NAMESPACE::sinOrCos(d, hn::LoadU(d, a[0]), hn::Ne(hn::LoadU(d, a[1]), hn::Zero(d)));
    });
}

void exp(const double* x, double* out, std::size_t n) {
    const hn::ScalableTag<double> d;
    // Lanes with |x| in [512, 1024) are recomputed by the scalar code inside the kernel; their
    // neighbours keep the lane result.
    overArrays(d, {x}, out, n, [&](const double* const (&a)[1]) { return lanes::HWY_NAMESPACE::exp(d, hn::LoadU(d, a[0])); });
}

void pow(const double* x, const double* y, double* out, std::size_t n) {
    const hn::ScalableTag<double> d;
    overArrays(d, {x, y}, out, n, [&](const double* const (&a)[2]) {
        // a[0] is the base and a[1] the exponent, following {x, y}; a swap would still compile.
        return lanes::HWY_NAMESPACE::pow(d, hn::LoadU(d, a[0]), hn::LoadU(d, a[1]));
    });
}

void unitHash(const std::uint32_t* n, double* out, std::size_t count) {
    const hn::ScalableTag<double> d;
    // One 32-bit integer per double lane, so each load consumes as many inputs as the store writes
    // outputs. A full-width integer vector would hold twice as many.
    const Index<decltype(d)> du;
    overArrays(d, {n}, out, count, [&](const std::uint32_t* const (&a)[1]) {
        return lanes::HWY_NAMESPACE::unitHash(d, hn::LoadU(du, a[0]));
    });
}

void noise(const double* x, const double* y, const double* z, std::uint32_t seed, double* out, std::size_t n) {
    const hn::ScalableTag<double> d;
    overArrays(d, {x, y, z}, out, n, [&](const double* const (&a)[3]) {
        // The seed is shared by all elements, so it bypasses the padded arrays and the kernel
        // broadcasts it.
        return lanes::HWY_NAMESPACE::noise(d, hn::LoadU(d, a[0]), hn::LoadU(d, a[1]), hn::LoadU(d, a[2]), seed);
    });
}

void fbm(const double* x, const double* y, const double* z, std::uint32_t seed, double* out, std::size_t n) {
    const hn::ScalableTag<double> d;
    overArrays(d, {x, y, z}, out, n, [&](const double* const (&a)[3]) {
        // Each vector evaluates noise three times, with weights 0.57, 0.28 and 0.15 that add up to
        // 1.
        return lanes::HWY_NAMESPACE::fbm(d, hn::LoadU(d, a[0]), hn::LoadU(d, a[1]), hn::LoadU(d, a[2]), seed);
    });
}

}  // namespace torvane::lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace torvane::lanes {

namespace scalar {

void sin(const double* x, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = math::sin(x[i]);
}

void cos(const double* x, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = math::cos(x[i]);
}

void sinOrCos(const double* x, const double* takeCos, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = takeCos[i] != 0.0 ? math::cos(x[i]) : math::sin(x[i]);
}

void exp(const double* x, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = math::exp(x[i]);
}

void pow(const double* x, const double* y, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = math::pow(x[i], y[i]);
}

void unitHash(const std::uint32_t* n, double* out, std::size_t count) {
    // The qualification is needed: a plain unitHash would find the array function being defined
    // here.
    for (std::size_t i = 0; i < count; ++i) out[i] = torvane::unitHash(n[i]);
}

void noise(const double* x, const double* y, const double* z, std::uint32_t seed, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = torvane::noise(x[i], y[i], z[i], seed);
}

void fbm(const double* x, const double* y, const double* z, std::uint32_t seed, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = torvane::fbm(x[i], y[i], z[i], seed);
}

}  // namespace scalar

// One table per entry point, in Target order.
#define TORVANE_PER_TARGET(name) {&scalar::name, &N_SSE4::name, &N_AVX2::name, &N_AVX3::name}

void sin(const double* x, double* out, std::size_t n) {
    // The element type matters: N_SSE4::sin names both the array function and the kernel template,
    // and this type selects the former. A larger targetCount without a matching macro entry would
    // leave a null pointer at the end, with no compile error.
    static constexpr decltype(&scalar::sin) table[targetCount] = TORVANE_PER_TARGET(sin);
    // The choice is made once per call, not per element.
    pick(table)(x, out, n);
}

void cos(const double* x, double* out, std::size_t n) {
    static constexpr decltype(&scalar::cos) table[targetCount] = TORVANE_PER_TARGET(cos);
    pick(table)(x, out, n);
}

void sinOrCos(const double* x, const double* takeCos, double* out, std::size_t n) {
    static constexpr decltype(&scalar::sinOrCos) table[targetCount] = TORVANE_PER_TARGET(sinOrCos);
    pick(table)(x, takeCos, out, n);
}

void exp(const double* x, double* out, std::size_t n) {
    static constexpr decltype(&scalar::exp) table[targetCount] = TORVANE_PER_TARGET(exp);
    pick(table)(x, out, n);
}

void pow(const double* x, const double* y, double* out, std::size_t n) {
    static constexpr decltype(&scalar::pow) table[targetCount] = TORVANE_PER_TARGET(pow);
    pick(table)(x, y, out, n);
}

void unitHash(const std::uint32_t* n, double* out, std::size_t count) {
    static constexpr decltype(&scalar::unitHash) table[targetCount] = TORVANE_PER_TARGET(unitHash);
    pick(table)(n, out, count);
}

void noise(const double* x, const double* y, const double* z, std::uint32_t seed, double* out, std::size_t n) {
    static constexpr decltype(&scalar::noise) table[targetCount] = TORVANE_PER_TARGET(noise);
    pick(table)(x, y, z, seed, out, n);
}

void fbm(const double* x, const double* y, const double* z, std::uint32_t seed, double* out, std::size_t n) {
    static constexpr decltype(&scalar::fbm) table[targetCount] = TORVANE_PER_TARGET(fbm);
    pick(table)(x, y, z, seed, out, n);
}

#undef TORVANE_PER_TARGET

}  // namespace torvane::lanes
#endif  // HWY_ONCE
